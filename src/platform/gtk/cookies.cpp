// A web view's cookies: read from its profile's cookie manager on the event
// loop for a waiting caller, deleted without waiting.
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/main_loop.hpp"

namespace sorv::gtk {

namespace {

using CookieRead = EventLoopJobs::Reply<Result<std::vector<Cookie>>>;

// The manager belongs to the view's data manager and is not to be freed here. Views that share a
// profile share it, so reading or deleting through one tab concerns the cookies of the whole
// profile.
WebKitCookieManager* cookie_manager_of(WebKitWebView* view) {
  return webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
}

std::optional<SameSite> same_site_of(SoupCookie* cookie) {
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_STRICT: return SameSite::strict;
    case SOUP_SAME_SITE_POLICY_LAX: return SameSite::lax;
    case SOUP_SAME_SITE_POLICY_NONE: return SameSite::none;
  }
  // Reached only for a policy outside the three above, which is left unset and not guessed.
  return std::nullopt;
}

Cookie cookie_of(SoupCookie* soup) {
  Cookie cookie;
  cookie.name = soup_cookie_get_name(soup);
  cookie.value = soup_cookie_get_value(soup);
  // Domain and path are copied only when present, as a std::string cannot be assigned from null.
  if (const char* domain = soup_cookie_get_domain(soup)) cookie.domain = domain;
  if (const char* path = soup_cookie_get_path(soup)) cookie.path = path;
  cookie.secure = soup_cookie_get_secure(soup) != FALSE;
  cookie.http_only = soup_cookie_get_http_only(soup) != FALSE;
  cookie.same_site = same_site_of(soup);
  // The date belongs to the cookie and is not freed. Its fields are local to its own offset, which
  // GLib gives in microseconds: one hour east is 3600000000, stored as 3600 seconds.
  if (GDateTime* expires = soup_cookie_get_expires(soup)) {
    cookie.expires = CookieDate{g_date_time_get_year(expires),
                                g_date_time_get_month(expires),
                                g_date_time_get_day_of_month(expires),
                                g_date_time_get_hour(expires),
                                g_date_time_get_minute(expires),
                                g_date_time_get_second(expires),
                                static_cast<int>(g_date_time_get_utc_offset(expires) / G_TIME_SPAN_SECOND)};
  } else {
    cookie.expires = SessionCookie{};
  }
  // A copy of its own, because cookies_read frees the list it came from. Copies of the Cookie
  // share it, and delete_webview_cookie needs it to name the cookie to the manager.
  cookie.native = std::shared_ptr<void>(soup_cookie_copy(soup), [](void* copy) {
    soup_cookie_free(static_cast<SoupCookie*>(copy));
  });
  return cookie;
}

// Takes over the reply allocated in read_webview_cookies, so it is freed on the failing path as
// well. for_address must match the call that was started, since each has its own finish function.
void cookies_read(GObject* manager, GAsyncResult* result, gpointer data, bool for_address) {
  std::unique_ptr<CookieRead> read(static_cast<CookieRead*>(data));
  GError* error = nullptr;
  GList* cookies = for_address
                       ? webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)
                       : webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
  if (error != nullptr) {
    read->fail(error->message);
    g_error_free(error);
    return;
  }
  std::vector<Cookie> found;
  for (GList* item = cookies; item != nullptr; item = item->next) found.push_back(cookie_of(static_cast<SoupCookie*>(item->data)));
  // Frees the list and its cookies; found no longer depends on them.
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  read->give(std::move(found));
}

}  // namespace

Result<std::vector<Cookie>> GtkPlatform::read_webview_cookies(const std::string& label,
                                                              const std::optional<Url>& for_address) {
  // The answer arrives through a callback on the event loop, so waiting for it there would block
  // the loop that has to deliver it.
  if (on_main_thread()) return failure("cookies are read off the event loop only");
  auto [reply, waiter] = main_loop_jobs().make_reply<Result<std::vector<Cookie>>>();
  // Held by the job and by its "gone" path alike; whichever runs answers,
  // and a job dropped unrun fails the reader when this goes.
  auto read = std::make_shared<CookieRead>(std::move(reply));
  Status handed = with_webview_record(
      label,
      [read, for_address](WebViewRecord& record) {
        WebKitCookieManager* manager = cookie_manager_of(record.view);
        // The cookie manager answers even when the web view goes meanwhile.
        auto* pending = new CookieRead(std::move(*read));
        if (for_address) {
          webkit_cookie_manager_get_cookies(
              manager, for_address->text().c_str(), nullptr,
              [](GObject* source, GAsyncResult* result, gpointer data) { cookies_read(source, result, data, true); },
              pending);
        } else {
          webkit_cookie_manager_get_all_cookies(
              manager, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer data) { cookies_read(source, result, data, false); },
              pending);
        }
      },
      [read](const std::string& gone) { read->fail(gone); });
  // When the job could not be handed over, no callback will come, so this returns without waiting.
  if (!handed) return failure(handed.error());
  return waiter.wait();
}

Status GtkPlatform::delete_webview_cookie(const std::string& label, const Cookie& cookie) {
  if (!cookie.native) return failure("the cookie was not read from a web view");
  // The capture shares ownership of the native cookie, so it stays valid until the job runs even
  // if the caller's Cookie is gone.
  return with_webview(label, [native = cookie.native](WebKitWebView* view) {
    // Without a callback the outcome of the deletion is not reported to anyone.
    webkit_cookie_manager_delete_cookie(cookie_manager_of(view), static_cast<SoupCookie*>(native.get()), nullptr,
                                        nullptr, nullptr);
  });
}

}  // namespace sorv::gtk
