// The signals that end a run abnormally, in one place for the POSIX layers
// of the platform: the handlers hold them, and the worker threads block
// them all, so that only the thread that writes the data file takes them.
#pragma once

#include <signal.h>

// The interrupts (every terminating signal a shell, a terminal or a
// supervisor sends, and SIGPIPE) and SIGFPE.
sigset_t abnormal_end_signals();
