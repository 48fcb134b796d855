// zep: draws kurvex data files (up to eight in one picture) in the
// terminal or as an SVG picture and exits, or shows them in the
// interactive view (-i) until the user leaves it. Each file is streamed,
// never held, so memory stays the same however long the files are.
#pragma once

// The whole program: reads the command line, draws, returns the status.
int run_viewer(int argc, char** argv);
