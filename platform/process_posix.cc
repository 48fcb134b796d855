// The process on POSIX: the arguments and streams stand as the system
// gave them.
#include "platform/platform.h"

#include <unistd.h>

void prepare_process(int*, char***) {}

void end_process_now(int status) {
  _exit(status);
}
