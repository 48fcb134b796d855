// Checker for any run of kurvex on any table argument: whatever the
// input, the run must end in one of the documented ways, with output made
// only of the documented line shapes. Shared by the seeded random run and
// the fuzz target; needs no test framework.
#pragma once

#include <optional>
#include <string>

// Returns "" when the outcome is one kurvex may produce for table and the
// data file data_name (messages in UTF-8, as in the C locale), otherwise
// what is wrong.
// err_cut: standard error was captured into a file of limited size and
// may have lost its end.
std::string check_outcome(const std::string& table,
                          const std::string& data_name, int status,
                          const std::string& out, const std::string& err,
                          const std::optional<std::string>& file,
                          bool err_cut = false);
