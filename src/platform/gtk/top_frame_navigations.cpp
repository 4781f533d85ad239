/*
 * Injects a script into a web view's top frame that announces the address of each navigation to
 * another document through a prompt. The dialog handler stores that address in the view's
 * WebViewRecord, where take_top_frame_announcement compares it with the address in question and
 * uses it up. The record holds one announcement at a time, so a later one replaces an earlier one.
 */
#include "platform/gtk/top_frame_navigations.hpp"

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "platform/gtk/gtk_platform.hpp"

namespace sorv::gtk {

namespace {

constexpr std::string_view announcement_prefix = "sorv-top-navigation:";
constexpr const char* listener_world = "sorv-navigation";

// Same-document navigations (fragments, history entries of the page itself)
// are left out: most of them never ask the policy, and an announcement that
// no question takes would be left lying.
constexpr std::string_view listener_script = R"JS((() => {
  const announce = window.prompt.bind(window);
  if (typeof navigation === "undefined") return;
  navigation.addEventListener("navigate", (event) => {
    if (!event.destination.sameDocument) announce(PREFIX + event.destination.url);
  });
})();
)JS";

const std::string& announcement_token() {
  // Made once per process, so the injected script and the dialog handler agree on it. Each of the
  // four numbers gives eight hex digits (255 becomes 000000ff), 32 characters in all; the ninth
  // array element holds the terminator.
  static const std::string token = [] {
    std::random_device random;
    std::string text;
    for (int i = 0; i < 4; ++i) {
      std::array<char, 9> part{};
      std::snprintf(part.data(), part.size(), "%08x", static_cast<unsigned>(random()));
      text += part.data();
    }
    return text;
  }();
  return token;
}

std::string announcement_start() { return std::string(announcement_prefix) + announcement_token() + ":"; }

std::string listener_source() {
  std::string source(listener_script);
  // The quoted text becomes a JavaScript string literal. It needs no escaping as long as the
  // prefix and token contain no quotes or backslashes.
  const std::string quoted = "\"" + announcement_start() + "\"";
  source.replace(source.find("PREFIX"), std::string_view("PREFIX").size(), quoted);
  return source;
}

// The Navigation API is one of the engine's features still under test, off by
// default. Without it no announcement comes, and the policy falls back on
// judging the top frame's documents when their response arrives.
void enable_navigation_api(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "NavigationAPI") {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

// Returning FALSE leaves a dialog that is not an announcement to the web view's usual handling.
// The address is stored as parse_url writes it, the form that later comparisons use; one that does
// not parse clears the previous announcement.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  std::string_view message = webkit_script_dialog_get_message(dialog);
  const std::string start = announcement_start();
  if (!message.starts_with(start)) return FALSE;
  auto* record = static_cast<WebViewRecord*>(data);
  auto address = parse_url(message.substr(start.size()));
  if (address) {
    record->announced_top_navigation = address->text();
  } else {
    record->announced_top_navigation.reset();
  }
  webkit_script_dialog_prompt_set_text(dialog, "");
  return TRUE;
}

}  // namespace

// The record's view must be set already, and the record must stay at its address while the view
// can emit signals, since the handler keeps a pointer to it.
void announce_top_frame_navigations(WebViewRecord& record, WebKitUserContentManager* content) {
  const std::string source = listener_source();
  WebKitUserScript* script =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, listener_world, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  enable_navigation_api(record.view);
  record.announces_top_navigations = true;
  g_signal_connect(record.view, "script-dialog", G_CALLBACK(on_script_dialog), &record);
}

void announce_native_navigation(WebViewRecord& record, const Url& address) {
  if (record.announces_top_navigations) record.announced_top_navigation = address.text();
}

bool take_top_frame_announcement(WebViewRecord& record, const Url& address) {
  // With page A announced, a question about page B returns false and leaves A waiting; a question
  // about A returns true, and a second one about A returns false.
  if (record.announced_top_navigation != address.text()) return false;
  record.announced_top_navigation.reset();
  return true;
}

}  // namespace sorv::gtk
