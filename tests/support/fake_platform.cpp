/*
 * Lets a test run the application's logic without a desktop: set-up methods fill label sets,
 * failure switches and answer queues, platform calls consult these and append to records, and
 * getters hand the records back. mutex_ guards this state and is not recursive, so nothing here
 * calls another locking method or a callback while holding it. Work meant for the event loop
 * passes through queued(), which reports only acceptance when a job is held, or done(), which
 * waits for the result. Both run work at once until a loop thread is named. FakeApp puts an
 * application on top and ends the loop before its parts are destroyed.
 */
#include "support/fake_platform.hpp"

#include <chrono>
#include <thread>

#include "browser/browsers_state.hpp"
#include "lib/engine_state.hpp"
#include "lib/last_notice.hpp"
#include "updates/updates_state.hpp"

namespace sorv::testing {

// The web view shares the window's label here, whereas create_window takes it from the options.
// Adding a label twice changes nothing, as both collections are sets.
void FakePlatform::add_window(const std::string& label, bool with_webview) {
  std::lock_guard lock(mutex_);
  windows_.insert(label);
  if (with_webview) webviews_.insert(label);
}

// Taking the web view away as well means that a job held for this label is dropped when
// run_held_jobs() reaches it, since queued() looks again.
void FakePlatform::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
  webviews_.erase(label);
  focused_.erase(label);
}

// Focus is kept apart from the windows: several labels may have it at once, and a label without a
// window still fails in window_has_focus.
void FakePlatform::set_focus(const std::string& label, bool focused) {
  std::lock_guard lock(mutex_);
  if (focused) {
    focused_.insert(label);
  } else {
    focused_.erase(label);
  }
}

void FakePlatform::fail_focus_query(bool fail) {
  std::lock_guard lock(mutex_);
  focus_query_fails_ = fail;
}

void FakePlatform::fail_notifications(bool fail) {
  std::lock_guard lock(mutex_);
  notifications_fail_ = fail;
}

void FakePlatform::set_app_data_folder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(mutex_);
  app_data_folder_ = std::move(folder);
}

// Returns a copy made under the lock, so a test can walk through it while worker threads go on
// recording. The other list getters work the same way.
std::vector<FakePlatform::Script> FakePlatform::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::vector<FakePlatform::Load> FakePlatform::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

std::vector<DesktopNotification> FakePlatform::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<std::string> FakePlatform::opened_externally() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<FakePlatform::Command> FakePlatform::window_commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::string> FakePlatform::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_;
}

// Only create_window stores options, so a label known just from add_window gives nullopt.
std::optional<WindowOptions> FakePlatform::window_options(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = window_options_.find(label);
  if (found == window_options_.end()) return std::nullopt;
  return found->second;
}

// Windows, web views, cookies, failure switches and queued answers stay, and so do message boxes,
// checked endpoints, installed updates and the counts of position reads and restarts.
void FakePlatform::clear_records() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  loads_.clear();
  notifications_.clear();
  opened_.clear();
  commands_.clear();
  created_.clear();
  hidden_.clear();
  popups_.clear();
  reloads_.clear();
  closed_.clear();
  cookie_reads_.clear();
  deleted_cookies_.clear();
}

// A text makes later add_child_webview calls fail with it; nullopt lifts this.
void FakePlatform::fail_child_webviews(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  child_failure_ = std::move(error);
}

void FakePlatform::fail_popups(bool fail) {
  std::lock_guard lock(mutex_);
  popups_fail_ = fail;
}

void FakePlatform::fail_bounds_query(bool fail) {
  std::lock_guard lock(mutex_);
  bounds_query_fails_ = fail;
}

// Replaces the whole list for this label; cookies from an earlier call do not remain.
void FakePlatform::set_cookies(const std::string& label, std::vector<Cookie> cookies) {
  std::lock_guard lock(mutex_);
  cookies_[label] = std::move(cookies);
}

void FakePlatform::fail_cookie_reads(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  cookie_read_failure_ = std::move(error);
}

void FakePlatform::refuse_cookie_deletion(std::string name) {
  std::lock_guard lock(mutex_);
  undeletable_cookies_.insert(std::move(name));
}

std::optional<FakePlatform::ChildWebView> FakePlatform::child_webview(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = children_.find(label);
  if (found == children_.end()) return std::nullopt;
  return found->second;
}

std::vector<PopupOptions> FakePlatform::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

std::vector<std::string> FakePlatform::reloads() const {
  std::lock_guard lock(mutex_);
  return reloads_;
}

std::vector<std::string> FakePlatform::closed_webviews() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::vector<std::optional<std::string>> FakePlatform::cookie_reads() const {
  std::lock_guard lock(mutex_);
  return cookie_reads_;
}

std::vector<std::string> FakePlatform::deleted_cookies() const {
  std::lock_guard lock(mutex_);
  return deleted_cookies_;
}

void FakePlatform::hold_jobs() {
  std::lock_guard lock(mutex_);
  // The first caller stays the loop thread. A later call, also the one inside end_event_loop(),
  // does not move it.
  if (!loop_thread_) loop_thread_ = std::this_thread::get_id();
}

// Called without mutex_, because the jobs lock it for themselves.
void FakePlatform::run_held_jobs() { jobs_.run_pending(); }

std::size_t FakePlatform::held_jobs() const { return jobs_.pending(); }

bool FakePlatform::wait_for_held_jobs(std::size_t count) const {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The count is looked at before the clock, so a count already reached returns true without
  // waiting. The steady clock keeps the ten seconds unaffected when the system time is set.
  while (jobs_.pending() < count) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void FakePlatform::end_event_loop() {
  // Names this thread as the loop's if none is named yet. Otherwise carried_off_thread() would
  // stay false, and work from other threads would still run at once instead of being refused.
  hold_jobs();
  jobs_.end();
}

bool FakePlatform::carried_off_thread() const {
  std::lock_guard lock(mutex_);
  // False for all callers until a loop thread is named, then true on every thread but that one.
  return loop_thread_ && *loop_thread_ != std::this_thread::get_id();
}

// On the loop thread, or when none is named, the caller gets the result of now itself. From
// another thread success only means that the job was accepted; what now returns later is
// discarded.
Status FakePlatform::queued(const std::string& label, Target target, std::move_only_function<Status()> now) {
  if (!carried_off_thread()) return now();
  // Holds the lock for the look only: now locks the same mutex, so calling it with the lock held
  // would deadlock. The label is captured by value because a held job may run after the caller has
  // returned.
  auto exists = [this, label, target] {
    std::lock_guard lock(mutex_);
    return (target == Target::window ? windows_ : webviews_).contains(label);
  };
  if (!exists()) return failure(std::string(target == Target::window ? "no window" : "no web view") + " labelled " + label);
  // Dropped on the loop when its target went meanwhile, as on the real one.
  const bool posted = jobs_.post([exists, now = std::move(now)]() mutable {
    if (exists()) (void)now();
  });
  if (!posted) return failure(std::string(event_loop_ended_text));
  return {};
}

Status FakePlatform::reload_webview(const std::string& label) {
  return queued(label, Target::webview, [this, label]() mutable -> Status {
    std::lock_guard lock(mutex_);
    // Looks again under this lock: queued() released its own after checking, so another thread may
    // have removed the web view in between.
    if (!webviews_.contains(label)) return failure("no web view labelled " + label);
    reloads_.push_back(label);
    return {};
  });
}

// Goes through done(), so while jobs are held a caller on another thread waits for the loop thread
// to run them. The scripted failure is tried first, then the missing window, then the label
// already in use.
Status FakePlatform::add_child_webview(const std::string& window_label, WebViewOptions options, Rect bounds) {
  return done<Status>([this, window_label, options = std::move(options), bounds]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (child_failure_) return failure(*child_failure_);
    if (!windows_.contains(window_label)) return failure("no window labelled " + window_label);
    if (webviews_.contains(options.label)) return failure("a web view labelled " + options.label + " exists already");
    webviews_.insert(options.label);
    // Copied out first, because the key is passed by reference and moving options into the record
    // would take the label's text with it.
    std::string label = options.label;
    children_.insert_or_assign(label, ChildWebView{window_label, std::move(options), bounds, true});
    return {};
  });
}

// Bounds exist only for web views made by add_child_webview. One from add_window passes the check
// in queued() and then fails at the lookup.
Status FakePlatform::set_webview_bounds(const std::string& label, Rect bounds) {
  return queued(label, Target::webview, [this, label, bounds]() mutable -> Status {
    std::lock_guard lock(mutex_);
    auto found = children_.find(label);
    if (found == children_.end()) return failure("no web view labelled " + label);
    found->second.bounds = bounds;
    return {};
  });
}

Result<Rect> FakePlatform::get_webview_bounds(const std::string& label) {
  return done<Result<Rect>>([this, label]() mutable -> Result<Rect> {
    std::lock_guard lock(mutex_);
    auto found = children_.find(label);
    // The switch gives the same failure as a missing child, so a caller cannot tell the two apart.
    if (bounds_query_fails_ || found == children_.end()) return failure("no web view labelled " + label);
    return found->second.bounds;
  });
}

Status FakePlatform::show_webview(const std::string& label) {
  return queued(label, Target::webview, [this, label]() mutable -> Status {
    std::lock_guard lock(mutex_);
    auto found = children_.find(label);
    if (found == children_.end()) return failure("no web view labelled " + label);
    found->second.visible = true;
    return {};
  });
}

Status FakePlatform::close_webview(const std::string& label) {
  return queued(label, Target::webview, [this, label]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (!webviews_.contains(label)) return failure("no web view labelled " + label);
    // Both collections drop the label under one lock, so webview_exists and child_webview agree
    // that it has gone.
    webviews_.erase(label);
    children_.erase(label);
    closed_.push_back(label);
    return {};
  });
}

// Runs on the calling thread even while jobs are held.
Result<CreatedWindow> FakePlatform::open_popup_window(PopupOptions options) {
  std::lock_guard lock(mutex_);
  // Recorded before the failure switch is read, so popups() lists refused attempts too.
  popups_.push_back(options);
  if (popups_fail_) return failure("the popup could not be built");
  windows_.insert(options.label);
  webviews_.insert(options.label);
  // The handle points to a dummy integer, so it is not null although there is no real window.
  return CreatedWindow{std::make_shared<int>(0)};
}

Result<std::vector<Cookie>> FakePlatform::read_webview_cookies(const std::string& label,
                                                               const std::optional<Url>& for_address) {
  return done<Result<std::vector<Cookie>>>([this, label, for_address]() mutable -> Result<std::vector<Cookie>> {
    std::lock_guard lock(mutex_);
    // Recorded before the checks below, so a read that fails is listed as well.
    cookie_reads_.push_back(for_address ? std::optional<std::string>(for_address->text()) : std::nullopt);
    if (cookie_read_failure_) return failure(*cookie_read_failure_);
    if (!webviews_.contains(label)) return failure("no web view labelled " + label);
    // A web view whose cookies were never set gets an empty list, which operator[] creates on the
    // spot.
    return cookies_[label];
  });
}

Status FakePlatform::delete_webview_cookie(const std::string& label, const Cookie& cookie) {
  {
    // This lock must end before queued() is called, which takes the mutex again. Deciding here and
    // not in the job lets the caller see a refusal even while jobs are held.
    std::lock_guard lock(mutex_);
    if (!webviews_.contains(label) || undeletable_cookies_.contains(cookie.name)) {
      return failure("the deletion could not be handed over");
    }
  }
  // Copies only the name, since cookie is a reference that may be gone when a held job runs. The
  // list given to set_cookies is not touched, so a later read still returns the cookie.
  return queued(label, Target::webview, [this, name = cookie.name]() -> Status {
    std::lock_guard lock(mutex_);
    deleted_cookies_.push_back(name);
    return {};
  });
}

Status FakePlatform::create_window(const std::string& label, WindowOptions options) {
  return done<Status>([this, label, options = std::move(options)]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (windows_.contains(label)) return failure("a window labelled " + label + " exists already");
    windows_.insert(label);
    // May differ from the window's label; calls on the web view must use this one.
    webviews_.insert(options.webview.label);
    created_.push_back(label);
    window_options_.insert_or_assign(label, std::move(options));
    return {};
  });
}

bool FakePlatform::window_exists(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

bool FakePlatform::webview_exists(const std::string& label) {
  std::lock_guard lock(mutex_);
  return webviews_.contains(label);
}

std::vector<std::string> FakePlatform::list_webviews() {
  std::lock_guard lock(mutex_);
  // The set yields the labels in sorted order, not in order of creation.
  return {webviews_.begin(), webviews_.end()};
}

Status FakePlatform::hide_webview(const std::string& label) {
  return queued(label, Target::webview, [this, label]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (!webviews_.contains(label)) return failure("no web view labelled " + label);
    hidden_.push_back(label);
    // Only child web views carry a visible flag; for others the entry in hidden_ is the sole
    // trace.
    if (auto child = children_.find(label); child != children_.end()) child->second.visible = false;
    return {};
  });
}

std::vector<std::string> FakePlatform::hidden_webviews() const {
  std::lock_guard lock(mutex_);
  return hidden_;
}

Result<bool> FakePlatform::window_has_focus(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (focus_query_fails_ || !windows_.contains(label)) return failure("no window labelled " + label);
  return focused_.contains(label);
}

Result<bool> FakePlatform::window_is_maximized(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(label)) return failure("no window labelled " + label);
  // Window commands are recorded without being carried out, so none of them changes this answer.
  return false;
}

Status FakePlatform::send_window_command(const std::string& label, WindowCommand command) {
  return queued(label, Target::window, [this, label, command = std::move(command)]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return failure("no window labelled " + label);
    commands_.push_back({label, std::move(command)});
    return {};
  });
}

Status FakePlatform::run_script(const std::string& label, std::string script) {
  return queued(label, Target::webview, [this, label, script = std::move(script)]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (!webviews_.contains(label)) return failure("no web view labelled " + label);
    scripts_.push_back({label, std::move(script)});
    return {};
  });
}

Status FakePlatform::load_url(const std::string& label, const Url& url) {
  return queued(label, Target::webview, [this, label, url]() mutable -> Status {
    std::lock_guard lock(mutex_);
    if (!webviews_.contains(label)) return failure("no web view labelled " + label);
    loads_.push_back({label, url.text()});
    return {};
  });
}

Status FakePlatform::show_notification(const DesktopNotification& notification) {
  std::lock_guard lock(mutex_);
  if (notifications_fail_) return failure("no notification service");
  notifications_.push_back(notification);
  return {};
}

void FakePlatform::queue_update_checks(std::vector<Result<std::optional<AvailableUpdate>>> answers) {
  std::lock_guard lock(mutex_);
  // Goes behind answers not used yet, so several calls build up one sequence.
  for (auto& answer : answers) update_checks_.push_back(std::move(answer));
}

void FakePlatform::queue_downloads(std::vector<DownloadScript> downloads) {
  std::lock_guard lock(mutex_);
  for (auto& download : downloads) downloads_.push_back(std::move(download));
}

void FakePlatform::queue_positions(std::vector<std::expected<GeoPosition, GeoFailure>> readings) {
  std::lock_guard lock(mutex_);
  for (auto& reading : readings) positions_.push_back(reading);
}

// The copies include on_answer. A test answers a box by calling it, and as no lock is held then,
// the callback may use the platform again.
std::vector<FakePlatform::ShownMessageBox> FakePlatform::message_boxes() const {
  std::lock_guard lock(mutex_);
  return message_boxes_;
}

std::vector<std::string> FakePlatform::checked_endpoints() const {
  std::lock_guard lock(mutex_);
  return checked_endpoints_;
}

std::vector<AvailableUpdate> FakePlatform::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

int FakePlatform::position_reads() const {
  std::lock_guard lock(mutex_);
  return position_reads_;
}

void FakePlatform::show_message_box(const MessageBox& box, std::function<void(bool affirmative)> on_answer) {
  std::lock_guard lock(mutex_);
  message_boxes_.push_back({box, std::move(on_answer)});
}

Result<std::optional<AvailableUpdate>> FakePlatform::check_for_update(const Url& endpoint) {
  std::lock_guard lock(mutex_);
  // Recorded whatever the answer: with one queued answer and two checks, the first check gets it,
  // the second gets no update, and both endpoints are listed.
  checked_endpoints_.push_back(endpoint.text());
  if (update_checks_.empty()) return std::optional<AvailableUpdate>();
  auto answer = std::move(update_checks_.front());
  update_checks_.pop_front();
  return answer;
}

// Takes the next script off the queue, reports its pieces and gives its outcome. Pieces 3 and 4
// with a total of 7 lead to on_piece(3, 7) and on_piece(4, 7): sizes are passed on as scripted,
// not added up.
Status FakePlatform::download_and_install(const AvailableUpdate& update, DownloadProgress on_piece) {
  DownloadScript script;
  {
    std::lock_guard lock(mutex_);
    if (downloads_.empty()) return failure("no download was scripted");
    script = std::move(downloads_.front());
    downloads_.pop_front();
  }
  // The pieces are reported without the lock, as a real download would.
  for (auto piece : script.pieces) on_piece(piece, script.total);
  // A failed outcome still follows all its pieces but leaves no entry in installed().
  if (script.outcome) {
    std::lock_guard lock(mutex_);
    installed_.push_back(update);
  }
  return script.outcome;
}

std::expected<GeoPosition, GeoFailure> FakePlatform::read_device_position() {
  std::lock_guard lock(mutex_);
  // Counts a reading that finds the queue empty too.
  ++position_reads_;
  if (positions_.empty()) return std::unexpected(GeoFailure::unavailable);
  auto reading = positions_.front();
  positions_.pop_front();
  return reading;
}

Status FakePlatform::open_externally(const std::string& address) {
  std::lock_guard lock(mutex_);
  opened_.push_back(address);
  return {};
}

Result<std::filesystem::path> FakePlatform::resource_path(const std::filesystem::path& relative) {
  // Nothing checks that the path exists. An absolute argument would replace the prefix, as
  // operator/ does in std::filesystem.
  return std::filesystem::path("/nonexistent/resources") / relative;
}

Result<std::filesystem::path> FakePlatform::home_folder() { return std::filesystem::path("/nonexistent/home"); }

Result<std::filesystem::path> FakePlatform::app_data_folder() {
  std::lock_guard lock(mutex_);
  if (!app_data_folder_) return failure("no application-data folder");
  return *app_data_folder_;
}

std::optional<RgbaImage> FakePlatform::load_default_window_icon() { return std::nullopt; }

Status FakePlatform::start(const AppHandle&) { return {}; }

// Does not block as a real loop would. The loop ends between the two events, so work still held is
// dropped before exit is reported.
void FakePlatform::run_event_loop(std::function<void(RunEvent)> on_run_event) {
  on_run_event(RunEvent::ready);
  end_event_loop();
  on_run_event(RunEvent::exit);
}

// Every thread counts as the loop's until hold_jobs() or end_event_loop() names one.
bool FakePlatform::on_event_loop_thread() { return !carried_off_thread(); }

void FakePlatform::restart_application() {
  std::lock_guard lock(mutex_);
  ++restarts_;
}

int FakePlatform::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

// The body runs before the members are destroyed, so the platform, which the application owns, can
// still be reached through the reference.
FakeApp::~FakeApp() {
  // A task that still waits for held jobs would keep the runtime from ending.
  platform.end_event_loop();
}

// platform is declared before app and so is bound first; app then receives the same object in a
// unique_ptr. The reference does not own it and must not be used once the application is gone.
FakeApp::FakeApp(bool updates_enabled)
    : platform(*new FakePlatform),
      app(std::make_shared<App>(std::unique_ptr<Platform>(&platform), std::make_unique<tasks::Runtime>(2))) {
  auto [sender, receiver] = make_wake_channel();
  app->manage<Engine>();
  app->manage<OfficeUrl>();
  app->manage<Updates>(Json{{"state", "idle"}}, std::move(sender), updates_enabled);
  app->manage<Browsers>();
  app->manage<LastNotice>();
  // Moved because a receiver cannot be copied. It is kept alive here since signals sent after its
  // end are dropped; a test that resets it sees send() return false.
  wake_receiver.emplace(std::move(receiver));
}

}  // namespace sorv::testing
