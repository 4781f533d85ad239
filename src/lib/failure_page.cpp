/*
 * Builds a script that overwrites the page in web view "main" with a title and details, then runs
 * it there. Both texts are embedded as string literals and set through textContent, so markup in
 * an error or in engine output shows as plain text.
 */
#include "lib/failure_page.hpp"

#include "common/json_text.hpp"
#include "platform/threads.hpp"

namespace sorv {

std::string failure_page_script(std::string_view title, std::string_view details) {
  std::string script =
      "(() => { const h = document.createElement('h1'), p = document.createElement('pre'); h.textContent = ";
  script += json_string(title);
  script += "; p.textContent = ";
  script += json_string(details);
  script +=
      "; h.style.cssText = 'font:600 16px system-ui;color:#ff5d7a'; p.style.cssText = "
      "'white-space:pre-wrap;font:12px/1.5 ui-monospace,monospace;color:#8d99ab;max-width:640px'; "
      "document.body.replaceChildren(h, p); document.body.style.cssText = "
      "'margin:0;height:100vh;display:grid;place-content:center;gap:8px;background:#0b1018;color:#dfe7f2;padding:24px'; "
      "})();";
  return script;
}

void show_failure_page(const AppHandle& app, std::string_view title, std::string_view details) {
  Platform& platform = app->platform();
  if (!platform.webview_exists("main")) return;
  (void)platform.run_script("main", failure_page_script(title, details));
}

void notice_start_failure(const AppHandle& app, const std::string& error) {
  // The pause blocks its caller, so setup_app gives this function a thread of its own.
  sleep_thread(0, 800'000'000);
  show_failure_page(app, title_could_not_start, error);
}

}  // namespace sorv
