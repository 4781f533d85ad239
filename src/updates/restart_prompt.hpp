#pragma once
// The offer to restart into an installed update, as a native dialog, made
// only when the page is not showing the update state itself.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace sorv {

inline constexpr std::chrono::seconds default_prompt_delay{5};

// Starts the prompt as a detached task and returns at once.
void spawn_update_prompt(const AppHandle& app, std::string version,
                         std::chrono::nanoseconds delay = default_prompt_delay);

// Waits, then shows the dialog unless the page polled the update state within
// the last 90 s; does not wait for the answer.
tasks::Task prompt_restart(AppHandle app, std::string version, std::chrono::nanoseconds delay);

// The blocking job of the prompt's wait.
void prompt_delay(std::chrono::nanoseconds delay);

MessageBox restart_prompt_box(std::string_view version);

// The dialog's answer: only the affirmative one restarts the program.
void on_restart_answer(const AppHandle& app, bool affirmative);

}  // namespace sorv
