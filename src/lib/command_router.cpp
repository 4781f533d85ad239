/*
 * Matches a call's command name and answers the call with the result of the function behind it.
 * The router tries three groups in turn: update commands, browser commands that run before it
 * returns, and browser commands that run as a task. The first two only borrow the call; the third
 * moves it into the task, so it has to come last. Browser commands with arguments go through
 * run_command, and their Result becomes either a resolve or a reject in answer_outcome.
 */
#include "lib/command_router.hpp"

#include <functional>
#include <string_view>

#include "browser/cookie_commands.hpp"
#include "browser/tab_commands.hpp"
#include "lib/command_requests.hpp"
#include "platform/app.hpp"
#include "platform/task_runtime.hpp"
#include "updates/update_state.hpp"

namespace sorv {

namespace {

void answer_with(const CommandCall& call, const Json& value) { call.answer->resolve(value); }

void answer_outcome(const CommandCall& call, const Result<Json>& outcome) {
  if (outcome) {
    call.answer->resolve(*outcome);
  } else {
    call.answer->reject(outcome.error());
  }
}

// A Status carries no value, so success is answered with JSON null.
Result<Json> null_on_success(const Status& status) {
  if (!status) return std::unexpected(status.error());
  return Json(nullptr);
}

// Bounds of x 10, y 20, w 300, h 200 become position {10, 20} and size {300, 200}.
Rect page_rect(const Bounds& bounds) { return Rect{.position = {bounds.x, bounds.y}, .size = {bounds.w, bounds.h}}; }

// Reads the command's arguments with its reader; the first bad one is the
// answer, and the body does not run.
template <class Request, class Body>
Result<Json> run_command(const CommandCall& call, Result<Request> (*read)(const CommandCall&), Body body) {
  auto request = read(call);
  if (!request) return std::unexpected(std::move(request.error()));
  // The request lives in this frame and the body runs before it ends, so bodies may take it, and
  // capture the call, by reference.
  return body(*request);
}

using TaskWork = std::function<Result<Json>(const CommandCall&)>;

// Takes the whole call over: the arguments are read on the task too, so
// that the event loop returns at once.
tasks::Task answer_in_task(CommandCall call, TaskWork work) {
  answer_outcome(call, work(call));
  // Nothing is awaited here; this statement is what makes the function a coroutine, with the call
  // and the work kept in its frame.
  co_return;
}

// Returns false with the call still unanswered when the name is not in this group, so that the
// router can go on to the task commands.
bool route_browser_command(const CommandCall& call) {
  const std::string_view command = call.command;
  const AppHandle& app = call.app;
  if (command == "browser_go") {
    answer_outcome(call, run_command(call, read_browser_go, [&](const BrowserGoRequest& r) {
                     return null_on_success(browser_go(app, r.project, r.to));
                   }));
  } else if (command == "browser_show") {
    // Absent optional arguments are passed on as empty, so browser_show can tell a missing
    // "newTab" from false.
    answer_outcome(call, run_command(call, read_browser_show, [&](const BrowserShowRequest& r) {
                     return browser_show(app, r.project, r.tab, r.new_tab, r.url, page_rect(r.bounds));
                   }));
  } else if (command == "browser_hide") {
    // Takes no arguments, so there is no reader to run and no error to answer.
    browser_hide(app);
    answer_with(call, Json(nullptr));
  } else if (command == "browser_tabs") {
    answer_outcome(call, run_command(call, read_browser_tabs, [&](const BrowserTabsRequest& r) -> Result<Json> {
                     return browser_tabs(app, r.project);
                   }));
  } else if (command == "browser_bounds") {
    answer_outcome(call, run_command(call, read_browser_bounds, [&](const BrowserBoundsRequest& r) {
                     return null_on_success(browser_bounds(app, r.project, page_rect(r.bounds)));
                   }));
  } else if (command == "browser_close_tab") {
    answer_outcome(call,
                   run_command(call, read_browser_close_tab, [&](const BrowserCloseTabRequest& r) -> Result<Json> {
                     return browser_close_tab(app, r.project, r.tab);
                   }));
  } else {
    return false;
  }
  return true;
}

// Reading cookies waits for the event loop, so these run as tasks.
std::optional<TaskWork> browser_task_work(std::string_view command) {
  if (command == "browser_cookies") {
    // Captures nothing and gets the call when it runs, because the router's own call has been
    // moved from by then.
    return [](const CommandCall& call) {
      return run_command(call, read_browser_cookies,
                         [&](const BrowserCookiesRequest& r) { return browser_cookies(call.app, r.project, r.url); });
    };
  }
  if (command == "browser_forget") {
    return [](const CommandCall& call) {
      // The return type is spelled out because the two returns have different types, which a
      // lambda cannot deduce.
      return run_command(call, read_browser_forget, [&](const BrowserForgetRequest& r) -> Result<Json> {
        auto count = browser_forget(call.app, r.project, r.host);
        if (!count) return std::unexpected(std::move(count.error()));
        return Json(*count);
      });
    };
  }
  if (command == "browser_snapshot") {
    return [](const CommandCall& call) {
      return run_command(call, read_browser_snapshot, [&](const BrowserSnapshotRequest& r) {
        return null_on_success(browser_snapshot(call.app, r.project));
      });
    };
  }
  return std::nullopt;
}

}  // namespace

bool command_router(CommandCall call) {
  // A view into the call's own text, so it must not be used once the call has been moved.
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
    // An empty result is not answered here, yet the command still counts as recognised.
    if (auto answer = update_restart(call.app, call.app->state<Updates>())) answer_with(call, *answer);
    return true;
  }
  if (route_browser_command(call)) return true;
  if (auto work = browser_task_work(command)) {
    // Copied first: the order in which function arguments are evaluated is unspecified, so
    // call.app in the next line could be read after the move.
    AppHandle app = call.app;
    start_async_task(app, answer_in_task(std::move(call), std::move(*work)));
    return true;
  }
  return false;
}

}  // namespace sorv
