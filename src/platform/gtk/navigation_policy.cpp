#include "platform/gtk/navigation_policy.hpp"

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/top_frame_navigations.hpp"
#include "platform/navigation_judgement.hpp"

namespace sorv::gtk {

namespace {

void decide(WebKitPolicyDecision* decision, bool go_on) {
  if (go_on) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

// Whether the main frame's new document may be shown. Only a top frame's load
// that no earlier question judged gets here refused; the page it would
// replace stays. What is let through gets the engine's own handling (its
// media type decides whether it is shown or downloaded).
gboolean decide_response(WebViewRecord& record, WebKitResponsePolicyDecision* response) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  auto address = parse_url(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
  if (address && record.navigation_filter(*address)) return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
  return TRUE;
}

void decide_navigation(WebViewRecord& record, WebKitPolicyDecision* decision, WebKitNavigationAction* action) {
  auto address = parse_url(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (!address) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  const bool announced = take_top_frame_announcement(record, *address);
  NavigationFacts facts{
      .address = *address,
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
      .plainly_made = webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_OTHER,
      .redirect = webkit_navigation_action_is_redirect(action) != FALSE,
      .announced_by_top_frame = announced,
      .top_frame_loading = record.top_frame_loading,
  };
  switch (judge_navigation(facts)) {
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      return;
    case NavigationVerdict::ask_filter:
      decide(decision, record.navigation_filter(*address));
      return;
    case NavigationVerdict::let_load:
      webkit_policy_decision_use(decision);
      return;
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(*record, WEBKIT_RESPONSE_POLICY_DECISION(decision));
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      decide_navigation(*record, decision, webkit_navigation_policy_decision_get_navigation_action(
                                               WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The new-window handling judges the address (new_windows.cpp), once.
      webkit_policy_decision_use(decision);
      return TRUE;
  }
  return FALSE;
}

// The load events of a web view are its main frame's.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* record = static_cast<WebViewRecord*>(data);
  record->top_frame_loading = event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED;
  // A new document: whatever the old one announced is past.
  if (event == WEBKIT_LOAD_COMMITTED) record->announced_top_navigation.reset();
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  static_cast<WebViewRecord*>(data)->top_frame_loading = false;
  return FALSE;
}

}  // namespace

void connect_navigation_policy(WebViewRecord& record) {
  if (!record.navigation_filter) return;
  g_signal_connect(record.view, "decide-policy", G_CALLBACK(on_decide_policy), &record);
  g_signal_connect(record.view, "load-changed", G_CALLBACK(on_load_changed), &record);
  g_signal_connect(record.view, "load-failed", G_CALLBACK(on_load_failed), &record);
}

}  // namespace sorv::gtk
