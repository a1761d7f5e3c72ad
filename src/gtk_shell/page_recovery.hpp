#pragma once

// Brings the page back when its web process is gone or has stopped answering: a crash (or
// the system ending it for its memory) loads the page again at once; a page that has left a
// script of ours unanswered for `kUnresponsiveLimit` is ended and loaded again. The page
// itself knows which note it was showing then, and starts without it.

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "gobject_ptr.hpp"

namespace inkforge::gtk {

class PageRecovery {
 public:
  static constexpr std::chrono::seconds kUnresponsiveLimit{10};
  static constexpr std::chrono::seconds kPingInterval{2};

  // Watches `view` (which outlives this object) and loads `page_uri` when it must come back.
  PageRecovery(WebKitWebView* view, std::string page_uri);
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;
  ~PageRecovery();

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_tick(gpointer self);
  static void on_answer(GObject* view, GAsyncResult* result, gpointer self);
  void ping();

  WebKitWebView* view_;
  std::string page_uri_;
  guint ticker_ = 0;
  // Cancelled with this object: an answer that comes later finds nothing to tell.
  GObjectPtr<GCancellable> pending_;
  std::chrono::steady_clock::time_point asked_;
};

}  // namespace inkforge::gtk
