#include "lib/engine_start.hpp"

#include "common/text.hpp"
#include "lib/engine_state.hpp"
#include "lib/engine_watch.hpp"

namespace sorv {

namespace {

// How much of the engine's output may wait for the watcher. Beyond it the
// child-process service stops reading, and the engine's writes block on its
// full pipe until the watcher has caught up: a chatty engine is slowed down
// to the watcher's pace instead of growing this program's memory.
constexpr std::size_t waiting_output_limit_bytes = std::size_t{4} << 20;

std::size_t batch_memory(const ProcessEvents& events) { return events.memory_size(); }

}  // namespace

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
  auto events = std::make_shared<EngineEvents>(app->runtime(), waiting_output_limit_bytes, batch_memory);
  auto child = spawn_sidecar(command, ProcessEventSink{
                                          .on_events = [events](ProcessEvents batch) { events->send(std::move(batch)); },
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
