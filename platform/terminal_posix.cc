// The interactive view's terminal on POSIX: termios for the mode, escape
// sequences for the alternate screen, the cursor and the wrapping, and a
// pipe that the SIGWINCH handler writes to, so that a change of size
// wakes the wait for keys without a race.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include "platform/platform.h"

// Alternate screen on, cursor hidden, wrapping off; and back: wrapping
// on, colours and attributes reset, cursor shown, main screen.
static const char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
static const char LEAVE_SEQUENCE[] = "\x1b[?7h\x1b[0m\x1b[?25h\x1b[?1049l";

static struct termios saved_mode {};
static volatile sig_atomic_t entered = 0;
static int resize_pipe[2] = { -1, -1 };
static struct sigaction saved_resize_action {};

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

static void on_resize(int) {
  int saved_errno = errno;
  char byte = 1;
  // Full: a change is noted already.
  ssize_t ignored = write(resize_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

bool enter_interactive_terminal() {
  if (tcgetattr(STANDARD_INPUT, &saved_mode) != 0 || pipe(resize_pipe) != 0) {
    return false;
  }
  for (int fd : resize_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct termios mode = saved_mode;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP |
                                         BRKINT | PARMRK);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  mode.c_lflag |= ISIG;  // Ctrl-C is still SIGINT
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  // A stopped view would leave the terminal in its mode.
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tcsetattr(STANDARD_INPUT, TCSAFLUSH, &mode) != 0) {
    close(resize_pipe[0]);
    close(resize_pipe[1]);
    resize_pipe[0] = resize_pipe[1] = -1;
    return false;
  }
  struct sigaction action {};
  action.sa_handler = on_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &saved_resize_action);
  entered = 1;
  write_all(ENTER_SEQUENCE, sizeof ENTER_SEQUENCE - 1);
  return true;
}

void leave_interactive_terminal() {
  if (entered == 0) {
    return;
  }
  entered = 0;
  write_all(LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
  tcsetattr(STANDARD_INPUT, TCSAFLUSH, &saved_mode);
  sigaction(SIGWINCH, &saved_resize_action, nullptr);
}

terminal_event wait_for_terminal(char* bytes, int size, int* count) {
  *count = 0;
  for (;;) {
    struct pollfd watched[2] = { { STANDARD_INPUT, POLLIN, 0 },
                                 { resize_pipe[0], POLLIN, 0 } };
    int ready = poll(watched, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return TERMINAL_FAILED;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      char drained[64];
      while (read(resize_pipe[0], drained, sizeof drained) > 0) {
      }
      return TERMINAL_RESIZED;
    }
    if (watched[0].revents != 0) {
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
  struct pollfd watched = { STANDARD_INPUT, POLLIN, 0 };
  int ready = poll(&watched, 1, milliseconds);
  if (ready <= 0 || (watched.revents & POLLIN) == 0) {
    return 0;
  }
  ssize_t got = read(STANDARD_INPUT, bytes, static_cast<std::size_t>(size));
  return got > 0 ? static_cast<int>(got) : 0;
}
