// The interactive view's terminal on POSIX: termios for the mode, escape
// sequences for the alternate screen, the cursor and the wrapping, and a
// pipe that the signal handlers write the signal's number to, so that a
// change of size, a signal that ends the view and a stop wake the wait for
// keys without a race, and the terminal is put back outside any handler.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

// Alternate screen on, cursor hidden, wrapping off; and back: wrapping
// on, colours and attributes reset, cursor shown, main screen.
static const char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
static const char LEAVE_SEQUENCE[] = "\x1b[?7h\x1b[0m\x1b[?25h\x1b[?1049l";

// The signals carried to the loop: those that end the view, those that
// stop it, SIGCONT after a stop and SIGWINCH.
static const int ENDING_SIGNALS[] = { SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                      SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE };
static const int STOP_SIGNALS[] = { SIGTSTP, SIGTTIN, SIGTTOU };
static const int OTHER_SIGNALS[] = { SIGCONT, SIGWINCH };
static constexpr int CARRIED_COUNT = 13;

static struct termios saved_mode {};
static struct termios view_mode {};
static bool mode_saved = false;
static bool in_view_mode = false;  // the view's mode and screen are on
static bool signals_caught = false;
static int signal_pipe[2] = { -1, -1 };
static int carried[CARRIED_COUNT];
static struct sigaction saved_actions[CARRIED_COUNT];
static int carried_count = 0;

bool interactive_terminal_available() {
  return true;
}

static void write_all(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t wrote = write(STANDARD_OUTPUT, bytes, length);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return;
    }
    bytes += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
}

static void on_signal(int signal_number) {
  int saved_errno = errno;
  auto byte = static_cast<unsigned char>(signal_number);
  // Full: the loop has signals enough to read already.
  ssize_t ignored = write(signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

// Catches a signal for the loop, unless whoever started zep ignores it
// (nohup, a background job): it stays ignored.
static void carry(int signal_number, bool even_if_ignored) {
  struct sigaction previous {};
  sigaction(signal_number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN && !even_if_ignored) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, &saved_actions[carried_count]);
  carried[carried_count++] = signal_number;
}

static void catch_signals() {
  for (int signal_number : ENDING_SIGNALS) {
    carry(signal_number, false);
  }
  for (int signal_number : STOP_SIGNALS) {
    carry(signal_number, false);
  }
  for (int signal_number : OTHER_SIGNALS) {
    carry(signal_number, true);
  }
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < carried_count; ++i) {
    sigaddset(&set, carried[i]);
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

static void restore_signals() {
  for (int i = 0; i < carried_count; ++i) {
    sigaction(carried[i], &saved_actions[i], nullptr);
  }
  carried_count = 0;
}

static void put_terminal_back() {
  if (!in_view_mode) {
    return;
  }
  in_view_mode = false;
  write_all(LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
  tcsetattr(STANDARD_INPUT, TCSAFLUSH, &saved_mode);
}

static void leave_at_exit() {
  leave_interactive_terminal();
}

// The view's mode, from the mode the terminal has now.
static bool take_view_mode() {
  if (tcgetattr(STANDARD_INPUT, &saved_mode) != 0) {
    return false;
  }
  mode_saved = true;
  struct termios& mode = view_mode;
  mode = saved_mode;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP |
                                         BRKINT | PARMRK);
  mode.c_lflag &=
      ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(STANDARD_INPUT, TCSAFLUSH, &mode) != 0) {
    return false;
  }
  in_view_mode = true;
  write_all(ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
  return true;
}

// Started in the background ("zep -i FILE &"): there, changing the
// terminal's modes brings SIGTTOU, which the view catches to put the
// terminal back before a stop, so that zep would try again and again,
// at full speed, filling the signals' pipe until a later continuation
// found no room in it. zep stops itself instead, with SIGTTOU's own
// action, as the terminal's rules ask of a background job, until the
// shell brings it to the foreground. Where SIGTTOU is ignored or held,
// the terminal takes the modes from the background anyway; where the
// process group is orphaned, the system does not stop it, and the tries
// are bounded (the terminal then refuses the modes).
static void wait_for_the_foreground() {
  constexpr int MOST_TRIES = 1000;
  for (int tries = 0; tries < MOST_TRIES; ++tries) {
    pid_t foreground = tcgetpgrp(STANDARD_INPUT);
    if (foreground < 0 || foreground == getpgrp()) {
      return;
    }
    struct sigaction action {};
    sigset_t held;
    if (sigaction(SIGTTOU, nullptr, &action) != 0 ||
        action.sa_handler != SIG_DFL ||
        pthread_sigmask(SIG_BLOCK, nullptr, &held) != 0 ||
        sigismember(&held, SIGTTOU) == 1) {
      return;
    }
    raise(SIGTTOU);
  }
}

bool enter_interactive_terminal() {
  struct termios probe {};
  if (tcgetattr(STANDARD_INPUT, &probe) != 0) {
    return false;
  }
  if (!signals_caught) {
    wait_for_the_foreground();
    if (pipe(signal_pipe) != 0) {
      return false;
    }
    for (int fd : signal_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    signals_caught = true;
    catch_signals();
    std::atexit(leave_at_exit);
  }
  if (!take_view_mode()) {
    leave_interactive_terminal();
    return false;
  }
  return true;
}

void leave_interactive_terminal() {
  put_terminal_back();
  restore_signals();
}

// Whether the signal is carried to the loop (not ignored by whoever
// started zep).
static bool is_carried(int signal_number) {
  for (int i = 0; i < carried_count; ++i) {
    if (carried[i] == signal_number) {
      return true;
    }
  }
  return false;
}

int terminal_key_signal(char byte) {
  if (!mode_saved || byte == '\0') {
    return 0;
  }
  auto typed = static_cast<cc_t>(byte);
  int signal_number = 0;
  if (typed == saved_mode.c_cc[VINTR] && typed != _POSIX_VDISABLE) {
    signal_number = SIGINT;
  } else if (typed == saved_mode.c_cc[VQUIT] && typed != _POSIX_VDISABLE) {
    signal_number = SIGQUIT;
  } else if (typed == saved_mode.c_cc[VSUSP] && typed != _POSIX_VDISABLE) {
    signal_number = SIGTSTP;
  }
  // A signal ignored from the start is ignored as a key too.
  return signal_number != 0 && is_carried(signal_number) ? signal_number : 0;
}

bool is_stop_signal(int signal_number) {
  for (int stop : STOP_SIGNALS) {
    if (signal_number == stop) {
      return true;
    }
  }
  return false;
}

void stop_interactive_terminal(int signal_number) {
  put_terminal_back();
  // The signal's own action (a stop), for this one signal.
  struct sigaction own {};
  own.sa_handler = SIG_DFL;
  sigemptyset(&own.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &own, &ours);
  raise(signal_number);
  sigaction(signal_number, &ours, nullptr);
  // Not stopped (an orphaned process group), or continued: SIGCONT's byte
  // brings the view back; one is written here too, for the first case.
  on_signal(SIGCONT);
}

// Reads the signals' bytes: the first one that ends the view wins, then a
// stop, then a continuation, then a change of size.
static terminal_event read_signals(int* count) {
  unsigned char numbers[64];
  bool resized = false;
  bool continued = false;
  int stop = 0;
  int ending = 0;
  ssize_t got = 0;
  while ((got = read(signal_pipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      int n = numbers[i];
      if (n == SIGWINCH) {
        resized = true;
      } else if (n == SIGCONT) {
        continued = true;
        stop = 0;  // a stop before it is over
      } else if (is_stop_signal(n)) {
        stop = stop == 0 ? n : stop;
      } else if (ending == 0) {
        ending = n;
      }
    }
  }
  if (ending != 0) {
    *count = ending;
    return TERMINAL_SIGNALLED;
  }
  if (stop != 0) {
    *count = stop;
    return TERMINAL_STOPPED;
  }
  if (continued) {
    // Back in the foreground: the view's mode again, from the mode the
    // terminal has now (the shell may have changed it meanwhile).
    if (tcgetpgrp(STANDARD_INPUT) != getpgrp()) {
      // Continued in the background: the terminal is the shell's until
      // zep is in the foreground again (a SIGCONT more).
      return resized && in_view_mode ? TERMINAL_RESIZED : TERMINAL_KEYS;
    }
    if (!in_view_mode) {
      take_view_mode();
    } else {
      // Stopped by SIGSTOP, which cannot be caught: the view's mode and
      // screen again, whatever the shell did meanwhile.
      tcsetattr(STANDARD_INPUT, TCSAFLUSH, &view_mode);
      write_all(ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
    }
    return TERMINAL_CONTINUED;
  }
  return resized && in_view_mode ? TERMINAL_RESIZED : TERMINAL_KEYS;
}

terminal_event wait_for_terminal(char* bytes, int size, int* count) {
  *count = 0;
  for (;;) {
    // Out of the view's mode (stopped, continued in the background) the
    // terminal is not read (what is typed is the shell's), only watched
    // for its hang-up.
    struct pollfd watched[2] = {
      { STANDARD_INPUT, static_cast<short>(in_view_mode ? POLLIN : 0), 0 },
      { signal_pipe[0], POLLIN, 0 }
    };
    int ready = poll(watched, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return TERMINAL_FAILED;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      terminal_event event = read_signals(count);
      if (event != TERMINAL_KEYS) {
        return event;
      }
      continue;
    }
    if (!in_view_mode && watched[0].revents != 0) {
      return TERMINAL_ENDED;  // hung up (or closed) while in the background
    }
    if (in_view_mode && watched[0].revents != 0) {
      ssize_t got = read(STANDARD_INPUT, bytes, static_cast<std::size_t>(size));
      if (got > 0) {
        *count = static_cast<int>(got);
        return TERMINAL_KEYS;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      // 0: the terminal's other side is gone; EIO: it hung up.
      return got == 0 || errno == EIO ? TERMINAL_ENDED : TERMINAL_FAILED;
    }
  }
}

int following_key_bytes(char* bytes, int size, int milliseconds) {
  if (size <= 0 || !in_view_mode) {
    return 0;
  }
  struct pollfd watched = { STANDARD_INPUT, POLLIN, 0 };
  int ready = poll(&watched, 1, milliseconds);
  if (ready <= 0 || (watched.revents & POLLIN) == 0) {
    return 0;
  }
  ssize_t got = read(STANDARD_INPUT, bytes, static_cast<std::size_t>(size));
  return got > 0 ? static_cast<int>(got) : 0;
}
