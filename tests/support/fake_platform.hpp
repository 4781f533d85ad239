#pragma once
// A platform that records what the logic asks of it, for unit tests. Windows
// and web views exist as labels; queries answer from fields the test sets.
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.hpp"
#include "platform/event_loop_jobs.hpp"
#include "updates/wake_channel.hpp"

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

  struct ChildWebView {
    std::string window_label;
    WebViewOptions options;
    Rect bounds;
    bool visible = true;
  };

  struct ShownMessageBox {
    MessageBox box;
    std::function<void(bool affirmative)> on_answer;
  };
  // One scripted answer of download_and_install: the pieces it reports,
  // then its outcome.
  struct DownloadScript {
    std::vector<std::uint64_t> pieces;
    std::optional<std::uint64_t> total;
    Status outcome;
  };

  // What the test sets up.
  // Answers of check_for_update, in order; once used up, "no update".
  void queue_update_checks(std::vector<Result<std::optional<AvailableUpdate>>> answers);
  void queue_downloads(std::vector<DownloadScript> downloads);
  // Readings of read_device_position, in order; once used up, "unavailable".
  void queue_positions(std::vector<std::expected<GeoPosition, GeoFailure>> readings);
  void fail_child_webviews(std::optional<std::string> error);
  void fail_popups(bool fail);
  void fail_bounds_query(bool fail);
  void set_cookies(const std::string& label, std::vector<Cookie> cookies);
  void fail_cookie_reads(std::optional<std::string> error);
  // Deletions whose cookie has this name cannot be handed over.
  void refuse_cookie_deletion(std::string name);
  void add_window(const std::string& label, bool with_webview = true);
  void remove_window(const std::string& label);
  void set_focus(const std::string& label, bool focused);
  void fail_focus_query(bool fail);
  void fail_notifications(bool fail);
  void set_app_data_folder(std::optional<std::filesystem::path> folder);

  // Holding jobs back, to let a test play the event loop. From hold_jobs()
  // on, its caller's thread is the event loop's; work that the real
  // platform carries to the event loop and that comes from another thread
  // then waits, in order, until run_held_jobs() (queued work is dropped
  // there if its window or web view has gone, waiting work answers then).
  // end_event_loop() drops what still waits and refuses later work, as the
  // end of the real loop does. Without hold_jobs() work is done at once.
  void hold_jobs();
  void run_held_jobs();
  std::size_t held_jobs() const;
  // Waits, a bounded while, until at least count jobs are held.
  bool wait_for_held_jobs(std::size_t count) const;
  void end_event_loop();

  // What the logic did.
  std::vector<Script> scripts() const;
  std::vector<Load> loads() const;
  std::vector<DesktopNotification> notifications() const;
  std::vector<std::string> opened_externally() const;
  std::vector<Command> window_commands() const;
  std::vector<std::string> created_windows() const;
  std::optional<WindowOptions> window_options(const std::string& label) const;
  std::optional<ChildWebView> child_webview(const std::string& label) const;
  std::vector<PopupOptions> popups() const;
  std::vector<std::string> reloads() const;
  std::vector<std::string> closed_webviews() const;
  std::vector<std::optional<std::string>> cookie_reads() const;  // the address asked for, or none for all
  std::vector<std::string> deleted_cookies() const;
  // Forgets what the logic did, so that a long run does not grow without bound.
  void clear_records();
  std::vector<ShownMessageBox> message_boxes() const;
  std::vector<std::string> checked_endpoints() const;
  std::vector<AvailableUpdate> installed() const;
  int position_reads() const;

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
  int restarts() const;

 private:
  enum class Target { window, webview };
  bool carried_off_thread() const;
  // Work the real platform queues for the event loop: fails at once when
  // its target does not exist, and runs now or as a held job.
  Status queued(const std::string& label, Target target, std::move_only_function<Status()> now);
  // Work the real platform does on the event loop while its caller waits.
  template <class T>
  T done(std::move_only_function<T()> now) {
    if (!carried_off_thread()) return now();
    return jobs_.ask<T>(std::move(now));
  }

  EventLoopJobs jobs_{nullptr};
  std::optional<std::thread::id> loop_thread_;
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
  std::map<std::string, ChildWebView> children_;
  std::optional<std::string> child_failure_;
  bool popups_fail_ = false;
  bool bounds_query_fails_ = false;
  std::vector<PopupOptions> popups_;
  std::vector<std::string> reloads_;
  std::vector<std::string> closed_;
  std::map<std::string, std::vector<Cookie>> cookies_;
  std::optional<std::string> cookie_read_failure_;
  std::set<std::string> undeletable_cookies_;
  std::vector<std::optional<std::string>> cookie_reads_;
  std::vector<std::string> deleted_cookies_;
  std::vector<ShownMessageBox> message_boxes_;
  std::deque<Result<std::optional<AvailableUpdate>>> update_checks_;
  std::deque<DownloadScript> downloads_;
  std::deque<std::expected<GeoPosition, GeoFailure>> positions_;
  std::vector<std::string> checked_endpoints_;
  std::vector<AvailableUpdate> installed_;
  int position_reads_ = 0;
};

// An application on a fake platform, with its states registered as start-up
// registers them.
struct FakeApp {
  explicit FakeApp(bool updates_enabled = false);
  ~FakeApp();
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;
  FakePlatform& platform;
  AppHandle app;
  // The wake channel's receiving end, for a test that runs the update loop.
  std::optional<WakeReceiver> wake_receiver;
};

}  // namespace sorv::testing
