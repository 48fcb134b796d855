// The data files of one picture, between the slots that open them
// (slots.cc) and the line reader that reads them (reader.cc).
#pragma once

#include <cstdint>

#include "viewer/reading.h"

// What the passes over a slot's file learn of its header line.
struct header_facts {
  // The first line that is neither a comment line nor blank was looked at
  // (known): line is its number when it is the header line, else 0.
  std::uint64_t line = 0;
  bool known = false;
  // The fields drawn (0-based), once the header line named them.
  int x_index = 0;
  int y_index = 1;
  char names[2][HEADER_NAME_MOST + 1] = {};
};

// The descriptor a slot's passes read (-1 when it is not open), and where
// they start in it: 0, or where standard input stood when it is a file.
int slot_descriptor(int slot);
std::int64_t slot_start(int slot);
// The slot's header facts, which the line reader keeps.
header_facts* slot_header(int slot);
