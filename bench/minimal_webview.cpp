// The least a WebKitGTK program must do to show the office: one window, one
// web view, the demo engine started the way the real program starts it, and
// the office address loaded once the engine announces it. The start-up
// benchmark runs this beside the real program, so the difference between the
// two is what the shell's own machinery costs.
//
//   minimal_webview <build folder>
//
// The build folder holds sorv-node and engine/dist/cli.js. SIGTERM ends the
// program; closing the engine's standard input then ends the engine.
#include "bench_engine.hpp"

int main(int argc, char** argv) {
  return sorv::bench::run_office_window(argc, argv, {.program_name = "minimal_webview", .title = "minimal webview"});
}
