#pragma once

// The web view that shows the packaged page: its own data folders (so local storage survives
// a restart), the "inkforge" scheme served from the asset bundle, and a navigation policy
// that keeps it on the packaged origin.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "gobject_ptr.hpp"
#include "manifest.hpp"

namespace inkforge::gtk {

struct WebViewHooks {
  // An address the opener may open was asked for as a navigation or a new window.
  std::function<void(const std::string& url)> open_externally;
  // A new document started loading in the view.
  std::function<void()> load_started;
};

// The context shared by the application's web views; serves `manifest.bundle`.
GObjectPtr<WebKitWebContext> make_web_context(const AppManifest& manifest);

// A new (floating) web view on `context`, with `content` as its content manager.
WebKitWebView* make_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                             const AppManifest& manifest, WebViewHooks* hooks,
                             bool controlled_by_automation = false);

// Lets a WebDriver session drive `view` (created controlled by automation): the session gets
// the application's name and version, and `view` as its first and only browsing context.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, const AppManifest& manifest);

// "inkforge://localhost/" + the window's page.
std::string page_uri(const WindowConfig& window);

}  // namespace inkforge::gtk
