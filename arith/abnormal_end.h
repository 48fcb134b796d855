// The abnormal ends: the end by an interrupt or by an outside SIGFPE, the
// immediate end with status 3, and the output that survives them.
#pragma once

// Writes "Abnormal program termination" and ends the process with status 3
// at once: no stream is flushed, nothing registered at exit runs. Only
// async-signal-safe calls. Never returns.
[[noreturn]] void terminate_abnormally();

// --- interrupts and the kept output
//
// A signal's handler only records the end it asks for (the first one
// stands) and returns; the owner of the kept output carries it out at its
// next safe point, where its output is whole. Only while nothing is kept
// (before the data file is open and after it is closed) does the handler
// end the run itself, as there is nothing to finish.

// From here the interrupts (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM and SIGPIPE, those not ignored when the run started;
// Ctrl-C, Ctrl-Break and closing the console on Windows) end the run as
// the interrupt does, so that the shell sees 128 + the signal's number,
// after the kept output (below) is saved.
void end_on_interrupts();

// A SIGFPE sent from outside (the signal's handler calls it): ends the run
// as an invalid operation does (the report, status 3), after the kept
// output is saved.
void end_on_outside_sigfpe();

// What ends the run abnormally.
enum end_cause {
  END_BY_EXCEPTION,  // an arithmetic exception, or a SIGFPE from outside
  END_BY_INTERRUPT,
};

// Names the function that saves the output that must survive an abnormal
// end (the data file's pending lines), and makes the calling thread its
// owner: from here an end that a signal asks for is recorded for the owner
// to carry out, which saves the output once, with every interrupt held,
// before its report. Null: nothing is kept any more; an end recorded
// meanwhile is carried out now. (A run that is over, or in the fuzzer the
// next run in the same process, starts with nothing recorded.)
void keep_on_abnormal_end(void (*save)(end_cause cause));

// Whether a signal recorded an end for the owner to carry out: its safe
// points ask, and then call carry_out_recorded_end().
bool abnormal_end_recorded();
// Carries out the recorded end: the kept output saved, then the report and
// status 3 (an outside SIGFPE) or the end by the interrupt. Never returns.
[[noreturn]] void carry_out_recorded_end();
