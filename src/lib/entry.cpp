// The program's entry point: takes no options of its own; the arguments go to
// the platform only so that a second start can hand them over.
#include "lib/run.hpp"
#include "platform/gtk/gtk_platform_factory.hpp"

namespace sorv {

[[noreturn]] void program_entry(int argc, char** argv) {
  run(make_gtk_platform(argc, argv));
}

}  // namespace sorv

int main(int argc, char** argv) { sorv::program_entry(argc, argv); }
