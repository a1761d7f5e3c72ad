/*
 * Sets up the WebKit side of the window. It builds a web context with per-program data and cache
 * folders that serves the packaged page from the app scheme out of the manifest's bundle. It makes
 * a view whose navigation policy keeps it on that origin and passes permitted outside links to a
 * hook. It can also enable automation that reuses the one existing view. serve_asset, the policy,
 * load and zoom handlers and the automation callbacks are reached only through signals or the
 * scheme handler. Their data pointers are the manifest and hooks passed in, which must outlive the
 * context and the view.
 */
#include "web_view.hpp"

#include <filesystem>

#include "bridge_protocol.hpp"

namespace inkforge::gtk {
namespace {

// Per-program folder under a base directory, e.g. base "/base" and identifier "app" give
// "/base/app".
std::string app_folder(const char* base, const std::string& identifier) {
  return (std::filesystem::path(base) / identifier).string();
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* manifest = static_cast<const AppManifest*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Requests to this scheme from any other origin are answered as not found, so only the packaged
  // origin is served.
  if (uri == nullptr || !is_packaged_uri(uri)) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such origin: %s",
                                uri != nullptr ? uri : ""));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // Still percent-encoded: resolve_asset decodes it, exactly once.
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = resolve_asset(manifest->bundle, path != nullptr ? path : "");
  if (!asset) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                                path != nullptr ? path : ""));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The asset's bytes move to the heap and the GBytes owns them: the lambda deletes the vector
  // when the last reference to the GBytes goes, which can be after this function returns, while
  // WebKit still reads the stream.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body));
  auto response = adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  // The memory stream holds its own reference to the bytes, so this one can be dropped here.
  g_bytes_unref(body);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  // The header is added only when the manifest sets a policy; otherwise the response carries no
  // extra headers.
  if (const auto& policy = manifest->security.content_security_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct PolicyData {
  const AppManifest* manifest;
  WebViewHooks* hooks;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Ordinary navigations and new-window requests both carry a navigation action, so they share one
  // path; every other decision type is left to WebKit.
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !new_window) {
    return FALSE;  // responses: WebKit's own handling
  }
  const auto* policy = static_cast<const PolicyData*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw_uri != nullptr ? raw_uri : "";

  // decide_navigation weighs the address together with whether the opener's allow list accepts it.
  switch (decide_navigation(uri, policy->manifest->allow_list.opener_allows(uri))) {
    case NavigationVerdict::Allow:
      // The page has one window: a new-window request for its own origin is dropped.
      if (new_window) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      break;
    case NavigationVerdict::OpenExternally: {
      webkit_policy_decision_ignore(decision);
      // A link the user followed, or a new window; a script's redirect or a dropped link
      // does not start another program.
      bool followed = new_window || webkit_navigation_action_get_navigation_type(action) ==
                                        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
      if (followed && policy->hooks->open_externally) policy->hooks->open_externally(uri);
      break;
    }
    case NavigationVerdict::Ignore:
      webkit_policy_decision_ignore(decision);
      break;
  }
  // TRUE tells WebKit that the decision was taken here.
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<WebViewHooks*>(data);
  if (event == WEBKIT_LOAD_STARTED && hooks->load_started) hooks->load_started();
}

// Zoom keys are off: whatever asks for another zoom level (a key, the wheel, a gesture), the
// page stays at 100 %.
void on_zoom_changed(GObject* view, GParamSpec*, gpointer) {
  auto* web_view = WEBKIT_WEB_VIEW(view);
  // Setting the level notifies again, but by then it is already 1.0, so the handler stops after
  // one round.
  if (webkit_web_view_get_zoom_level(web_view) != 1.0) {
    webkit_web_view_set_zoom_level(web_view, 1.0);
  }
}

struct AutomationTarget {
  WebKitWebView* view;  // owned by the window, which outlives the context's sessions
  const AppManifest* manifest;
  bool handed_out = false;
};

// The program has one window: a session gets the existing view once, and no other.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  // A second request, from the same session or another, gets nullptr and so no view.
  if (target->handed_out) return nullptr;
  target->handed_out = true;
  return target->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  const PackageInfo& package = target->manifest->package_info;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->manifest->product_name.c_str());
  webkit_application_info_set_version(info, package.version.major, package.version.minor,
                                      package.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), target);
}

}  // namespace

// The window's url is relative to the packaged origin, e.g. url "index.html" gives kAppOrigin
// followed by "/index.html".
std::string page_uri(const WindowConfig& window) {
  return std::string(kAppOrigin) + "/" + window.url;
}

GObjectPtr<WebKitWebContext> make_web_context(const AppManifest& manifest) {
  std::string data_dir = app_folder(g_get_user_data_dir(), manifest.identifier);
  std::string cache_dir = app_folder(g_get_user_cache_dir(), manifest.identifier);
  auto data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));

  std::string scheme(kAppScheme);
  // The manifest pointer is the handler's data, with no destroy notifier, so the manifest must
  // outlive the context.
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), serve_asset,
                                         const_cast<AppManifest*>(&manifest), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Registered as secure and CORS-enabled, so WebKit treats pages from this scheme as secure and
  // lets them make cross-origin requests to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

WebKitWebView* make_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                             const AppManifest& manifest, WebViewHooks* hooks,
                             bool controlled_by_automation) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
      "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
  // Freed by the destroy notifier when the handler is disconnected, at the latest when the view is
  // finalized; hooks is not owned and must outlive the view.
  auto* policy = new PolicyData{&manifest, hooks};
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), policy,
      [](gpointer data, GClosure*) { delete static_cast<PolicyData*>(data); }, GConnectFlags(0));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), hooks);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  return view;
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view, const AppManifest& manifest) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Freed together with the handler on the context; handed_out starts false, so the first
  // session's request receives the view.
  auto* target = new AutomationTarget{view, &manifest};
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), target,
      [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); },
      GConnectFlags(0));
}

}  // namespace inkforge::gtk
