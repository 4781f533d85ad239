#pragma once
// The part of a start that the benchmarks' stand-in programs share with the
// real program: one window with one sandboxed web view, the demo engine
// started from the build folder the way the program starts it, and the office
// address loaded as soon as the engine announces it. Each stand-in only says
// how its web context and its view differ from a bare one, so that the
// benchmarks compare the program against the same start every time.
#include <webkit2/webkit2.h>

namespace sorv::bench {

struct OfficeWindow {
  const char* program_name = "";  // in the usage and error lines
  const char* title = "";
  // Runs once the sandbox is chosen and before the first web view exists,
  // where the program registers its schemes.
  void (*prepare_context)(WebKitWebContext* context) = nullptr;
  // Makes the window's one view; without it a bare view of the context.
  WebKitWebView* (*make_view)(WebKitWebContext* context) = nullptr;
};

// The whole program, called as `<program> <build folder>`: returns the exit
// code for main. SIGTERM or closing the window ends it; closing the engine's
// standard input then ends the engine.
int run_office_window(int argc, char** argv, const OfficeWindow& window);

}  // namespace sorv::bench
