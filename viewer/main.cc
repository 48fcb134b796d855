// zep: draws a data file of kurvex in the terminal or as SVG.
#include "platform/platform.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  prepare_process(&argc, &argv);
  return run_viewer(argc, argv);
}
