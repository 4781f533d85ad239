#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/url.hpp"
#include "platform/app.hpp"
#include "updates/wake_channel.hpp"

namespace sorv {

inline constexpr std::string_view main_window_title = "SORV Office";
inline constexpr Size main_window_size{1360, 860};
inline constexpr Size main_window_min_size{900, 600};

// The setup hook: window "main" on the splash page, the background work, the engine.
Status setup_app(const AppHandle& app, WakeReceiver wake_receiver, std::optional<Url> update_endpoint);

// Any window of the program gained the focus: the last notice may open.
void handle_window_event(const AppHandle& app, const std::string& window_label, WindowEvent event);

// A second start of the program: window "main" comes forward.
void focus_main_window(const AppHandle& app, const std::vector<std::string>& arguments,
                       const std::string& working_folder);

}  // namespace sorv
