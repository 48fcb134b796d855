// Checker for any run of kurvex on any table specification: whatever the
// input, the run must end in one of the documented ways, with output made
// only of the documented line shapes. Shared by the seeded random run and
// the fuzz target; needs no test framework.
#pragma once

#include <optional>
#include <string>

// Returns "" when the outcome is one kurvex may produce for spec (messages
// in Shift-JIS, data file OUT.DAT), otherwise what is wrong.
std::string check_outcome(const std::string& spec, int status,
                          const std::string& out, const std::string& err,
                          const std::optional<std::string>& file);
