// kurvex: tabulates a function of X into a data file.
#include "arith/abnormal_end.h"
#include "arith/arith.h"
#include "driver/driver.h"
#include "messages/messages.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  prepare_process(&argc, &argv);
  // Then, so that even the literals of the table argument are
  // converted in the run's arithmetic environment.
  enable_arithmetic_exceptions();
  end_on_interrupts();
  // A file size limit then makes a write fail (the write-failure message,
  // the file cut back to its last complete line) instead of ending the
  // process in the middle of a line.
  ignore_file_size_signal();
  select_message_encoding();
  return run_command_line(argc, argv);
}
