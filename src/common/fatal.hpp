#pragma once
#include <string_view>

namespace sorv {

// Ends the process at once with a message on standard error. Kept for the
// faults the program cannot go on from: programming errors and start-up
// failures the user cannot mend.
[[noreturn]] void fatal(std::string_view message);

}  // namespace sorv
