// The terminal of zep's interactive view: keys as they are typed, the
// alternate screen, the window's changes of size, the signals that end or
// stop the view, and the terminal put back as it was however the view
// ends. POSIX only: on Windows interactive_terminal_available() is false
// and the rest does nothing.
#pragma once

// Whether this system has the interactive view at all.
bool interactive_terminal_available();

// Puts the terminal of standard input and output into the view's mode:
// no echo, no line editing, no signals from the keyboard (the interrupt,
// quit and suspend keys come as bytes: see terminal_key_signal), every
// byte as it is typed, the alternate screen, the cursor hidden, no wrapping at
// the right edge. The first time it also starts noting the window's changes of
// size and the signals that end or stop the view (for wait_for_terminal), and
// has the terminal put back at the process's exit. false, with nothing
// changed, where standard input is no terminal whose mode can be read and
// set.
bool enter_interactive_terminal();

// Puts back the terminal's mode, the cursor, the wrapping and the main
// screen as they were before enter_interactive_terminal(), and the
// signals' own actions; a second call does nothing.
void leave_interactive_terminal();

enum terminal_event : signed char {
  TERMINAL_KEYS,       // bytes typed
  TERMINAL_RESIZED,    // the window changed its size (SIGWINCH)
  TERMINAL_SIGNALLED,  // a signal that ends the view (*count: its number)
  TERMINAL_STOPPED,    // a signal that stops it (*count: its number)
  TERMINAL_CONTINUED,  // continued after a stop: the screen is to be drawn
  TERMINAL_ENDED,      // end of input: the terminal was closed or hung up
  TERMINAL_FAILED      // the terminal cannot be read
};

// Waits for the next typed bytes (at most `size`, *count of them), a
// change of the window's size or a signal, whichever comes first. The
// signals come here through a pipe that their handlers write to, so that
// no handler does more than that.
terminal_event wait_for_terminal(char* bytes, int size, int* count);

// The bytes that follow within `milliseconds` (the rest of a key's escape
// sequence, or keys typed ahead), at most `size`; 0 when none come.
int following_key_bytes(char* bytes, int size, int milliseconds);

// The signal a byte typed would send in the terminal's own mode (its
// interrupt, quit and suspend characters, Ctrl-C, Ctrl-\ and Ctrl-Z as
// a rule), or 0 (also where whoever started zep ignores that signal).
int terminal_key_signal(char byte);

// Whether the signal stops the process (SIGTSTP, SIGTTIN, SIGTTOU).
bool is_stop_signal(int signal_number);

// Puts the terminal back and stops the process as the stop signal would
// (where the process group is orphaned, the system does not stop it, and
// this returns at once); once continued, TERMINAL_CONTINUED comes.
void stop_interactive_terminal(int signal_number);
