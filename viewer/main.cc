// zep: draws a data file of kurvex in the terminal or as SVG.
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  return run_viewer(argc, argv);
}
