// The web view: its context (ephemeral, app:// scheme, automation), settings, the navigation
// rules and the process-level signals.
#include "shell/host.hpp"
#include "shell/navigation.hpp"

#include <cstdio>
#include <string>

namespace cindral::shell {
namespace {

#ifdef CINDRAL_DEVELOPER_EXTRAS
constexpr gboolean kDeveloperExtras = TRUE;
#else
constexpr gboolean kDeveloperExtras = FALSE;
#endif

void on_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  auto* uri = static_cast<char*>(data);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    std::fprintf(stderr, "cindral: cannot open %s: %s\n", uri, error->message);
    g_error_free(error);
  }
  g_free(uri);
}

// The page stays where it is in every case; only web, mail and telephone addresses leave it.
void open_externally(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && opens_externally(uri)) {
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, on_launched, g_strdup(uri));
  }
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_externally(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open comes here rather than through a new-window decision; no second view is made.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer /*data*/) {
  open_externally(action);
  return nullptr;
}

void on_close(WebKitWebView* /*view*/, gpointer data) {
  gtk_window_close(static_cast<Host*>(data)->window.gtk());
}

void on_process_terminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason,
                           gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;
  }
  report_failure(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                     ? "the web content process exceeded its memory limit"
                     : "the web content process crashed");
  host.exit_status = 1;
  gtk_widget_destroy(GTK_WIDGET(host.window.gtk()));
}

WebKitWebView* on_automation_view(WebKitAutomationSession* /*session*/, gpointer data) {
  return static_cast<Host*>(data)->view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "cindral");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

WebKitWebContext* make_context(Host& host) {
  // Ephemeral: the program keeps nothing on disk, not even the engine's caches.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(context);
  if (host.options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &host);
  }
  return context;
}

WebKitSettings* make_settings(const Options& options) {
  return webkit_settings_new_with_settings(
      "enable-developer-extras", kDeveloperExtras, "javascript-can-open-windows-automatically",
      FALSE, "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      options.hardware_acceleration ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                    : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);
}

} // namespace

void create_web_view(Host& host) {
  WebKitWebContext* context = make_context(host);
  WebKitSettings* settings = make_settings(host.options);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(host, manager);
  host.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager",
      manager, "is-controlled-by-automation", host.options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  // Late pushes of the jobs' progress find no view rather than a destroyed one.
  g_object_add_weak_pointer(G_OBJECT(host.view), reinterpret_cast<gpointer*>(&host.view));
  // The context is kept for the life of the process: the automation session refers to it.

  // Before the first load: until the page paints, the view shows this rather than white.
  webkit_web_view_set_background_color(host.view, &kThemeBackground);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(host.view, "create", G_CALLBACK(on_create), &host);
  g_signal_connect(host.view, "close", G_CALLBACK(on_close), &host);
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(on_process_terminated), &host);
  install_dialogs(host);
  host.window.set_content(GTK_WIDGET(host.view));
  webkit_web_view_load_uri(host.view, std::string(kStartUri).c_str());
}

} // namespace cindral::shell
