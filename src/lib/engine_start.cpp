#include "lib/engine_start.hpp"

#include "common/text.hpp"
#include "lib/engine_state.hpp"
#include "lib/engine_watch.hpp"

namespace sorv {

Status start_engine(const AppHandle& app) {
  Platform& platform = app->platform();
  auto script = platform.resource_path("engine/dist/cli.js");
  if (!script) return failure(script.error());
  auto home = platform.home_folder();
  if (!home) return failure("unknown path");
  auto program = find_sidecar("sorv-node");
  if (!program) return failure(program.error());

  SidecarCommand command{
      .program = *program,
      .arguments = {utf8_lossy(script->string()), "dashboard", "--port", "0"},
      .working_folder = *home,
      .environment = {{"SORV_EXIT_WITH_STDIN", "1"}, {"SORV_DESKTOP", "1"}},
  };
  auto events = std::make_shared<tasks::Channel<ProcessEvent>>(app->runtime());
  auto child = spawn_sidecar(command, ProcessEventSink{
                                          .on_event = [events](ProcessEvent event) { events->send(std::move(event)); },
                                          .on_closed = [events] { events->close(); },
                                      });
  if (!child) return failure(child.error());
  {
    auto stored = app->state<Engine>().child.lock();
    *stored = std::move(*child);
  }
  start_async_task(app, watch_engine(app, events));
  return {};
}

}  // namespace sorv
