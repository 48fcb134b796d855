// The abnormal ends: the end by an interrupt or by an outside SIGFPE, the
// immediate end with status 3, and the output that survives them.
#pragma once

// Writes "Abnormal program termination" and ends the process with status 3
// at once: no stream is flushed, nothing registered at exit runs. Only
// async-signal-safe calls. Never returns.
[[noreturn]] void terminate_abnormally();

// --- interrupts and the kept output

// From here the interrupts (SIGINT, SIGTERM and SIGHUP, those not ignored
// when the run started; Ctrl-C, Ctrl-Break and closing the console on
// Windows) end the run as the interrupt does, so that the shell sees
// 128 + the signal's number, after the kept output (below) is saved.
void end_on_interrupts();

// A SIGFPE sent from outside: ends the run as an invalid operation does
// (the report, status 3), or, while the kept output's owner is in an
// output section, once it leaves it.
void end_on_outside_sigfpe();

// What ends the run abnormally.
enum end_cause {
  END_BY_EXCEPTION,  // an arithmetic exception, or a SIGFPE from outside
  END_BY_INTERRUPT,
};

// Names the function that saves the output that must survive an abnormal
// end (the data file's pending lines): exactly one end runs it, once,
// before its report, with every interrupt held. Null: nothing is kept, and
// nothing is claimed any more.
void keep_on_abnormal_end(void (*save)(end_cause cause));

// The owner of the kept output changes or writes it only inside an output
// section (they nest). An abnormal end that comes meanwhile waits and is
// carried out when the outermost section is left: leave_output_section()
// then does not return.
void enter_output_section();
void leave_output_section();
// Whether an abnormal end waits for the output section to be left (an
// interrupt cut a blocking write short: leave now).
bool abnormal_end_waiting();
