#pragma once
// What the program's logic asks of the platform: windows and web views by
// label, the desktop services, folders, and the program's own lifecycle.
//
// Every operation may be called from any thread; the platform carries work
// on windows and web views to the event loop's thread. Each operation below
// says how it returns:
// - "answers at once": from what the platform knows on the calling thread;
// - "done": the work has been carried out when it returns (from another
//   thread it waits for the event loop);
// - "queued": it fails at once when the window or web view does not exist
//   now, and otherwise returns once the work waits for the event loop,
//   which drops it there if the window or web view has gone meanwhile.
// On the event loop's thread "done" and "queued" work runs at once. Once the
// event loop has ended, work for it from other threads is refused with "the
// program is ending", and what still waited for the loop is dropped; a
// caller waiting for an answer gets that failure too, never a wait without
// end. Operations that wait for an answer the event loop must produce
// (bounds, cookies) must not be called on the event loop's own thread.
// Callbacks run on the event loop's thread unless their comment names
// another.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "common/url.hpp"
#include "config/rgba_image.hpp"

namespace sorv {

class App;
using AppHandle = std::shared_ptr<App>;

// The program's own pages: served under the application-local scheme, and
// under the application-local host where a page is reached over http(s).
inline constexpr std::string_view app_local_scheme = "sorv";
inline constexpr std::string_view app_local_host = "sorv.localhost";
inline constexpr std::string_view app_local_origin = "sorv://localhost";
// The command bridge's calls go to this host of the application-local scheme.
inline constexpr std::string_view bridge_host = "bridge";

struct Point {
  double x = 0;
  double y = 0;
};
struct Size {
  double width = 0;
  double height = 0;
};
struct Rect {
  Point position;
  Size size;
};

namespace window_command {
struct Unminimize {};
struct SetFocus {};
struct SetTitle {
  std::string title;
};
struct Minimize {};
struct Close {};
struct ToggleMaximize {};
struct StartDragging {};
struct SetBadgeCount {
  std::optional<std::int64_t> count;
};
}  // namespace window_command

using WindowCommand =
    std::variant<window_command::Unminimize, window_command::SetFocus, window_command::SetTitle,
                 window_command::Minimize, window_command::Close, window_command::ToggleMaximize,
                 window_command::StartDragging, window_command::SetBadgeCount>;

enum class WindowEvent { focus_gained, focus_lost };
enum class RunEvent { ready, exit };
enum class PageLoad { started, finished };

// The web environment (profile and process group) of an existing web view,
// handed on to a window that a page asks for.
struct WebEnvironment {
  std::shared_ptr<void> native;
};

struct NewWindowRequest {
  Url url;
  std::optional<Size> size;
  std::optional<Point> position;
  WebEnvironment opener;
};

// A window built for a page's new-window request; given back to the platform
// as the answer to that request.
struct CreatedWindow {
  std::shared_ptr<void> native;
};
using NewWindowAnswer = std::optional<CreatedWindow>;  // none: refuse

struct WebViewOptions {
  std::string label;
  Url first_url;
  // Run in the top frame only, at document start.
  std::vector<std::string> init_scripts;
  // Decides every navigation of the web view's top frame: true lets it go on.
  // The callbacks here run on the event loop's thread.
  std::function<bool(const Url&)> navigation_filter;
  std::function<void(const std::string& label, const Url&, PageLoad)> on_page_load;
  std::function<void(const std::string& title)> on_title_change;
  std::function<NewWindowAnswer(const NewWindowRequest&)> on_new_window;
  // None: the web engine's default profile. The folder is made when missing;
  // one that cannot be made fails the web view with a display text.
  std::optional<std::filesystem::path> profile_folder;
};

// A top-level window with one web view labelled as the window.
struct WindowOptions {
  std::string title;
  Size inner_size;
  Size min_inner_size;
  WebViewOptions webview;
};

struct PopupOptions {
  std::string label;
  Url first_url;
  std::optional<Point> position;
  Size inner_size;
  WebEnvironment environment;
  std::string title;
  std::function<bool(const Url&)> navigation_filter;
  std::function<void(const std::string& label, const std::string& title)> on_title_change;
};

enum class SameSite { strict, lax, none };

// A cookie's expiry date as a calendar time with its offset from UTC.
struct CookieDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_seconds = 0;
};
struct SessionCookie {};
using CookieExpiry = std::variant<SessionCookie, CookieDate>;

// A cookie as a web view's profile holds it. `native` lets the platform
// delete exactly the cookie it handed out.
struct Cookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::optional<bool> secure;
  std::optional<bool> http_only;
  std::optional<SameSite> same_site;
  std::optional<CookieExpiry> expires;
  std::shared_ptr<void> native;
};

struct DesktopNotification {
  std::string title;
  std::string body;
};

struct MessageBox {
  std::string title;
  std::string text;
  std::string affirmative_label;
  std::string cancel_label;
};

// A newer release that the update endpoint announced.
struct AvailableUpdate {
  std::string version;  // semantic version, without leading "v"
  std::optional<std::string> notes;
  std::string package_url;
  std::string signature;
};

// Each piece of a package download as it arrives: its length, and the total
// size the server announced, if any.
using DownloadProgress = std::function<void(std::uint64_t piece_length, std::optional<std::uint64_t> total)>;

// Where a position reading comes from.
struct GeoPosition {
  double latitude = 0;
  double longitude = 0;
};
enum class GeoFailure { denied, unavailable };

class Platform {
 public:
  virtual ~Platform() = default;

  // Windows and web views.
  // Done.
  virtual Status create_window(const std::string& label, WindowOptions options) = 0;
  // Answer at once.
  virtual bool window_exists(const std::string& label) = 0;
  virtual bool webview_exists(const std::string& label) = 0;
  virtual std::vector<std::string> list_webviews() = 0;
  // Queued.
  virtual Status hide_webview(const std::string& label) = 0;
  // Answer at once, with what the window last reported to the event loop.
  virtual Result<bool> window_has_focus(const std::string& label) = 0;
  virtual Result<bool> window_is_maximized(const std::string& label) = 0;
  // Queued.
  virtual Status send_window_command(const std::string& label, WindowCommand command) = 0;
  // Queued; a script asked for while a page loads waits for the new page.
  virtual Status run_script(const std::string& label, std::string script) = 0;
  // Queued.
  virtual Status load_url(const std::string& label, const Url& url) = 0;
  virtual Status reload_webview(const std::string& label) = 0;

  // Web views inside a window, above its own web view, placed in logical units.
  // Done.
  virtual Status add_child_webview(const std::string& window_label, WebViewOptions options, Rect bounds) = 0;
  // Queued.
  virtual Status set_webview_bounds(const std::string& label, Rect bounds) = 0;
  // Done: waits for the event loop's answer; not on the event loop's thread.
  virtual Result<Rect> get_webview_bounds(const std::string& label) = 0;
  // Queued.
  virtual Status show_webview(const std::string& label) = 0;
  virtual Status close_webview(const std::string& label) = 0;

  // Builds the window a page asked for in a new-window request; called by
  // the request's handler, on the event loop's thread only. Done.
  virtual Result<CreatedWindow> open_popup_window(PopupOptions options) = 0;

  // The cookies of a web view's profile: all of them, or those it would send
  // to an address. Done: waits for the web view's answer, or fails with a
  // text when the web view is gone before its turn on the event loop; not on
  // the event loop's thread.
  virtual Result<std::vector<Cookie>> read_webview_cookies(const std::string& label,
                                                           const std::optional<Url>& for_address) = 0;
  // Queued: the deletion of a cookie as it was read; does not wait for it.
  virtual Status delete_webview_cookie(const std::string& label, const Cookie& cookie) = 0;

  // Desktop services.
  // Done, on the calling thread.
  virtual Status show_notification(const DesktopNotification& notification) = 0;
  // Queued: a dialog attached to no window; returns at once. The answer
  // (true for the affirmative button) goes to on_answer on a thread of the
  // dialog service; a dialog refused because the event loop has ended never
  // answers.
  virtual void show_message_box(const MessageBox& box, std::function<void(bool affirmative)> on_answer) = 0;
  // Hands an address to the desktop's default program for it, not waiting
  // for that program; done once it has been started.
  virtual Status open_externally(const std::string& address) = 0;

  // The updater (registered only when updates run), on the calling thread.
  // check_for_update answers none when there is no newer release.
  // download_and_install fetches and verifies the package, calling on_piece
  // on the calling thread for each piece, then installs it; where installing
  // starts an installer the process ends there, otherwise it returns once
  // installed.
  virtual Result<std::optional<AvailableUpdate>> check_for_update(const Url& endpoint) = 0;
  virtual Status download_and_install(const AvailableUpdate& update, DownloadProgress on_piece) = 0;

  // The device's position, as the desktop's location service gives it; done,
  // on the calling thread, blocking for as long as the service takes.
  virtual std::expected<GeoPosition, GeoFailure> read_device_position() = 0;

  // Folders; answer at once.
  virtual Result<std::filesystem::path> resource_path(const std::filesystem::path& relative) = 0;
  virtual Result<std::filesystem::path> home_folder() = 0;
  virtual Result<std::filesystem::path> app_data_folder() = 0;

  // Lifecycle, driven by start-up on the main thread, which becomes the
  // event loop's thread. start() brings the services up; in a second
  // instance the single-instance guard hands this start's arguments and
  // working folder over and ends the process there. run_event_loop() runs
  // the loop, calling on_run_event on its thread, and returns when the
  // program exits: after the loop has ended (work for it is refused from
  // then on) and the exit event has been handled.
  // The program's icon for its windows, read before the application is built.
  virtual std::optional<RgbaImage> load_default_window_icon() = 0;
  virtual Status start(const AppHandle& app) = 0;
  virtual void run_event_loop(std::function<void(RunEvent)> on_run_event) = 0;
  virtual bool on_event_loop_thread() = 0;
  // Starts the program again with the same arguments; on the event loop's
  // thread at once, from any other thread through the exit event (so that
  // the run-event callback runs first). Does not return on a real platform.
  virtual void restart_application() = 0;
};

}  // namespace sorv
