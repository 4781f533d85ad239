#pragma once
// A platform that records what the logic asks of it, for unit tests. Windows
// and web views exist as labels; queries answer from fields the test sets.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace sorv::testing {

class FakePlatform final : public Platform {
 public:
  struct Script {
    std::string label;
    std::string source;
  };
  struct Load {
    std::string label;
    std::string url;
  };
  struct Command {
    std::string label;
    WindowCommand command;
  };

  // What the test sets up.
  void add_window(const std::string& label, bool with_webview = true);
  void remove_window(const std::string& label);
  void set_focus(const std::string& label, bool focused);
  void fail_focus_query(bool fail);
  void fail_notifications(bool fail);
  void set_app_data_folder(std::optional<std::filesystem::path> folder);

  // What the logic did.
  std::vector<Script> scripts() const;
  std::vector<Load> loads() const;
  std::vector<DesktopNotification> notifications() const;
  std::vector<std::string> opened_externally() const;
  std::vector<Command> window_commands() const;
  std::vector<std::string> created_windows() const;
  std::optional<WindowOptions> window_options(const std::string& label) const;
  // Forgets what the logic did, so that a long run does not grow without bound.
  void clear_records();

  Status create_window(const std::string& label, WindowOptions options) override;
  bool window_exists(const std::string& label) override;
  bool webview_exists(const std::string& label) override;
  std::vector<std::string> list_webviews() override;
  Status hide_webview(const std::string& label) override;
  std::vector<std::string> hidden_webviews() const;
  Result<bool> window_has_focus(const std::string& label) override;
  Result<bool> window_is_maximized(const std::string& label) override;
  Status send_window_command(const std::string& label, WindowCommand command) override;
  Status run_script(const std::string& label, std::string script) override;
  Status load_url(const std::string& label, const Url& url) override;
  Status show_notification(const DesktopNotification& notification) override;
  Status open_externally(const std::string& address) override;
  Result<std::filesystem::path> resource_path(const std::filesystem::path& relative) override;
  Result<std::filesystem::path> home_folder() override;
  Result<std::filesystem::path> app_data_folder() override;
  std::optional<RgbaImage> load_default_window_icon() override;
  Status start(const AppHandle& app) override;
  void run_event_loop(std::function<void(RunEvent)> on_run_event) override;
  bool on_event_loop_thread() override;
  void restart_application() override;
  int restarts() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> windows_;
  std::set<std::string> webviews_;
  std::set<std::string> focused_;
  bool focus_query_fails_ = false;
  bool notifications_fail_ = false;
  std::optional<std::filesystem::path> app_data_folder_;
  std::vector<Script> scripts_;
  std::vector<Load> loads_;
  std::vector<DesktopNotification> notifications_;
  std::vector<std::string> opened_;
  std::vector<Command> commands_;
  std::vector<std::string> created_;
  std::vector<std::string> hidden_;
  std::map<std::string, WindowOptions> window_options_;
  int restarts_ = 0;
};

// An application on a fake platform, with its states registered as start-up
// registers them.
struct FakeApp {
  FakeApp();
  FakePlatform& platform;
  AppHandle app;
};

}  // namespace sorv::testing
