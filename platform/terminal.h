// The terminal of zep's interactive view: keys as they are typed, the
// alternate screen, the window's changes of size, and the terminal put
// back as it was however the view ends. POSIX only: on Windows
// interactive_terminal_available() is false and the rest does nothing.
#pragma once

// Whether this system has the interactive view at all.
bool interactive_terminal_available();

// Puts the terminal of standard input and output into the view's mode:
// no echo, no line editing, every byte as it is typed (Ctrl-C still
// interrupts; Ctrl-Z does nothing), the alternate screen, the cursor
// hidden, no wrapping at the right edge; and starts noting the changes of
// the window's size. false, with nothing changed, where standard input
// is no terminal whose mode can be read and set.
bool enter_interactive_terminal();

// Puts back the terminal's mode, the cursor, the wrapping and the main
// screen as they were before enter_interactive_terminal(). Async-signal-
// safe (only write and tcsetattr), so that an interrupt's handler can call
// it; a second call does nothing.
void leave_interactive_terminal();

enum terminal_event : signed char {
  TERMINAL_KEYS,     // bytes typed
  TERMINAL_RESIZED,  // the window changed its size (SIGWINCH)
  TERMINAL_ENDED,    // end of input: the terminal was closed or hung up
  TERMINAL_FAILED    // the terminal cannot be read
};

// Waits for the next typed bytes (at most `size`, *count of them) or a
// change of the window's size, whichever comes first.
terminal_event wait_for_terminal(char* bytes, int size, int* count);

// The bytes that follow within `milliseconds` (the rest of a key's escape
// sequence), at most `size`; 0 when none come.
int following_key_bytes(char* bytes, int size, int milliseconds);
