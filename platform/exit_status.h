// The exit statuses of both programs, in one place. Here, at the bottom of
// the module graph, so that every module may name them.
#pragma once

// A complete run (kurvex), a picture drawn (zep).
inline constexpr int STATUS_OK = 0;
// Refused by one of the program's own checks, after its message: the
// status -1, of which the system keeps the low eight bits.
inline constexpr int STATUS_REFUSED = 255;
// kurvex ended by an arithmetic exception (or a SIGFPE from outside),
// after its report.
inline constexpr int STATUS_ABNORMAL = 3;
// An interrupt ends the process by the signal itself (128 + its number to
// a shell), and a pipe whose reader has left by SIGPIPE: no status of the
// program's own.
