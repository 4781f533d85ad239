#pragma once
// The platform on GTK 3 and WebKitGTK 4.1: one GtkApplication, its windows
// and web views, all touched on the main loop's thread only. A registry of
// labels, under its own lock, answers the questions of other threads.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.hpp"
#include "platform/app.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/updater/updater.hpp"
#include "platform/window_state_file.hpp"

namespace sorv::gtk {

class GtkPlatform;

// What a web view is to the program: the web view of a window of its own
// (window "main"), a child web view inside a window (a tab), or the web view
// of a popup window that a page asked for.
enum class WebViewRole { window, child, popup };

struct WebViewRecord {
  GtkPlatform* platform = nullptr;
  std::string label;
  std::string window_label;
  WebViewRole role = WebViewRole::child;
  WebKitWebView* view = nullptr;
  std::function<bool(const Url&)> navigation_filter;
  std::function<void(const std::string& label, const Url&, PageLoad)> on_page_load;
  std::function<void(const std::string& title)> on_title_change;
  std::function<NewWindowAnswer(const NewWindowRequest&)> on_new_window;
  // What the page's window.open call in progress asked for (new_windows.hpp).
  std::optional<double> asked_window_width;
  std::optional<double> asked_window_height;
  std::optional<Point> asked_window_position;
  // The navigation policy's view of the top frame (navigation_policy.cpp,
  // top_frame_navigations.hpp).
  bool announces_top_navigations = false;
  std::optional<std::string> announced_top_navigation;
  bool top_frame_loading = false;
  // A script asked for while a page is loading would run in the page that is
  // going away; it waits here until the load has finished.
  bool loading = false;
  std::vector<std::string> waiting_scripts;
};

struct WindowRecord {
  GtkPlatform* platform = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  GtkFixed* child_layer = nullptr;  // where child web views of the window go
  std::atomic<bool> focused = false;
  std::atomic<bool> maximized = false;
  // The state the window-state file gets for this window.
  SavedWindowState state;
};

// Navigates a web view from the program's side.
void start_load(WebViewRecord& record, const Url& url);

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(int argc, char** argv);
  ~GtkPlatform() override;

  Status create_window(const std::string& label, WindowOptions options) override;
  bool window_exists(const std::string& label) override;
  bool webview_exists(const std::string& label) override;
  std::vector<std::string> list_webviews() override;
  Status hide_webview(const std::string& label) override;
  Result<bool> window_has_focus(const std::string& label) override;
  Result<bool> window_is_maximized(const std::string& label) override;
  Status send_window_command(const std::string& label, WindowCommand command) override;
  Status run_script(const std::string& label, std::string script) override;
  Status load_url(const std::string& label, const Url& url) override;
  Status reload_webview(const std::string& label) override;
  Status add_child_webview(const std::string& window_label, WebViewOptions options, Rect bounds) override;
  Status set_webview_bounds(const std::string& label, Rect bounds) override;
  Result<Rect> get_webview_bounds(const std::string& label) override;
  Status show_webview(const std::string& label) override;
  Status close_webview(const std::string& label) override;
  Result<CreatedWindow> open_popup_window(PopupOptions options) override;
  Result<std::vector<Cookie>> read_webview_cookies(const std::string& label,
                                                   const std::optional<Url>& for_address) override;
  Status delete_webview_cookie(const std::string& label, const Cookie& cookie) override;

  Status show_notification(const DesktopNotification& notification) override;
  void show_message_box(const MessageBox& box, std::function<void(bool affirmative)> on_answer) override;
  Result<std::optional<AvailableUpdate>> check_for_update(const Url& endpoint) override;
  Status download_and_install(const AvailableUpdate& update, DownloadProgress on_piece) override;
  std::expected<GeoPosition, GeoFailure> read_device_position() override;
  Status open_externally(const std::string& address) override;

  Result<std::filesystem::path> resource_path(const std::filesystem::path& relative) override;
  Result<std::filesystem::path> home_folder() override;
  Result<std::filesystem::path> app_data_folder() override;

  std::optional<RgbaImage> load_default_window_icon() override;
  Status start(const AppHandle& app) override;
  void run_event_loop(std::function<void(RunEvent)> on_run_event) override;
  bool on_event_loop_thread() override;
  void restart_application() override;

  // Called from the toolkit's signal handlers, on the main loop's thread.
  void window_focus_changed(WindowRecord& window, bool focused);
  void window_state_changed(WindowRecord& window);
  void window_destroyed(WindowRecord& window);
  void webview_destroyed(WebViewRecord& webview);
  void page_loaded(const std::string& label);

  // The command bridge's side of the platform (bridge.cpp, window_operations.cpp).
  const WebViewRecord* record_of(WebKitWebView* view);
  bool admits(const std::string& command, const std::string& webview_label, const std::string& window_label,
              const std::string& origin);
  void window_operation(const std::string& window_label, const std::string& operation, const Json& arguments,
                        const std::shared_ptr<Answer>& answer);
  void dispatch_command(CommandCall call);
  void apply_window_command(WindowRecord& record, const WindowCommand& command);
  void emit_badge_count(std::optional<std::int64_t> count);
  void command_line(GApplicationCommandLine* command_line);
  void second_start(std::vector<std::string> arguments, std::string working_folder);
  const AppContext& context() const;

 private:
  WebKitWebContext* main_web_context();
  // Fails with a display text when the folder cannot be made.
  Result<WebKitWebContext*> profile_web_context(const std::filesystem::path& folder);
  WindowRecord& add_window_record(const std::string& label, GtkWindow* window, GtkFixed* child_layer);
  WebViewRecord& make_webview(WebKitWebContext* context, WebViewOptions& options, const std::string& window_label,
                              WebViewRole role, WebKitWebView* related = nullptr);
  void restore_window_state(WindowRecord& window);
  void save_window_states();
  void start_services();
  void start_updater(const std::string& public_key);
  void start_successor();

  template <class Record, class Job, class Gone>
  Status with_record(std::map<std::string, std::unique_ptr<Record>>& records, const std::string& label,
                     std::string_view kind, Job job, Gone on_gone);
  template <class Job, class Gone = void (*)(const std::string&)>
  auto with_webview_record(const std::string& label, Job job, Gone on_gone = [](const std::string&) {}) -> Status;
  template <class Job>
  auto with_webview(const std::string& label, Job job) -> Status;
  template <class Job>
  auto with_window(const std::string& label, Job job) -> Status;

  int argc_;
  char** argv_;
  std::weak_ptr<App> app_;
  GtkApplication* gtk_app_ = nullptr;
  WebKitWebContext* main_context_ = nullptr;
  std::map<std::filesystem::path, WebKitWebContext*> profile_contexts_;
  bool setup_done_ = false;
  std::atomic<bool> restart_requested_ = false;
  std::function<void(RunEvent)> on_run_event_;

  std::optional<std::filesystem::path> window_state_file_;
  SavedWindowStates saved_states_;
  bool notifications_ready_ = false;
  std::optional<updater::UpdaterSettings> updater_settings_;
  std::mutex notification_mutex_;

  std::mutex registry_mutex_;
  std::map<std::string, std::unique_ptr<WindowRecord>> windows_;
  std::map<std::string, std::unique_ptr<WebViewRecord>> webviews_;
};

// Queues job for the event loop, to run there with the record labelled
// label (a web view's or a window's); returns when queued. When the record
// does not exist now this fails at once; when it is gone by the time the job
// would run, on_gone runs on the event loop instead, with the same text.
// Once the event loop has ended it fails at once and nothing runs.
template <class Record, class Job, class Gone>
Status GtkPlatform::with_record(std::map<std::string, std::unique_ptr<Record>>& records, const std::string& label,
                                std::string_view kind, Job job, Gone on_gone) {
  std::string missing = "no " + std::string(kind) + " labelled " + label;
  {
    std::lock_guard lock(registry_mutex_);
    if (!records.contains(label)) return failure(std::move(missing));
  }
  const bool queued = on_main_loop([this, &records, label, missing = std::move(missing), job = std::move(job),
                                    on_gone = std::move(on_gone)]() mutable {
    Record* record = nullptr;
    {
      std::lock_guard lock(registry_mutex_);
      auto found = records.find(label);
      if (found != records.end()) record = found->second.get();
    }
    if (record == nullptr) {
      on_gone(missing);
      return;
    }
    job(*record);
  });
  if (!queued) return failure(std::string(event_loop_ended_text));
  return {};
}

template <class Job, class Gone>
auto GtkPlatform::with_webview_record(const std::string& label, Job job, Gone on_gone) -> Status {
  return with_record(webviews_, label, "web view", std::move(job), std::move(on_gone));
}

template <class Job>
auto GtkPlatform::with_webview(const std::string& label, Job job) -> Status {
  return with_webview_record(label, [job = std::move(job)](WebViewRecord& record) mutable { job(record.view); });
}

template <class Job>
auto GtkPlatform::with_window(const std::string& label, Job job) -> Status {
  return with_record(windows_, label, "window", std::move(job), [](const std::string&) {});
}

}  // namespace sorv::gtk
