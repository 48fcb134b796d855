// The interactive view is not offered on Windows: its console could not be
// tested here (wine shows no real console's keys), so zep refuses -i
// there with a message.
#include "platform/terminal.h"

bool interactive_terminal_available() {
  return false;
}

bool enter_interactive_terminal() {
  return false;
}

void leave_interactive_terminal() {}

terminal_event wait_for_terminal(char*, int, int* count) {
  *count = 0;
  return TERMINAL_FAILED;
}

int following_key_bytes(char*, int, int) {
  return 0;
}

int terminal_key_signal(char) {
  return 0;
}

bool is_stop_signal(int) {
  return false;
}

void stop_interactive_terminal(int) {}
