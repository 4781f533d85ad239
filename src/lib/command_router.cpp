#include "lib/command_router.hpp"

#include <string_view>

#include "platform/app.hpp"
#include "updates/update_state.hpp"

namespace sorv {

namespace {

void answer_with(const CommandCall& call, const Json& value) { call.answer->resolve(value); }

}  // namespace

bool command_router(CommandCall call) {
  const std::string_view command = call.command;
  if (command == "update_check") {
    answer_with(call, update_check(call.app->state<Updates>()));
    return true;
  }
  if (command == "update_state") {
    answer_with(call, update_state(call.app, call.app->state<Updates>()));
    return true;
  }
  if (command == "update_restart") {
    if (auto answer = update_restart(call.app, call.app->state<Updates>())) answer_with(call, *answer);
    return true;
  }
  return false;
}

}  // namespace sorv
