#include "page_recovery.hpp"

#include <cstdio>

namespace inkforge::gtk {

PageRecovery::PageRecovery(WebKitWebView* view, std::string page_uri)
    : view_(view), page_uri_(std::move(page_uri)) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  ticker_ = g_timeout_add_seconds(static_cast<guint>(kPingInterval.count()), on_tick, this);
}

PageRecovery::~PageRecovery() {
  if (ticker_ != 0) g_source_remove(ticker_);
  if (pending_) g_cancellable_cancel(pending_.get());
  g_signal_handlers_disconnect_by_data(view_, this);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  if (self->pending_) g_cancellable_cancel(self->pending_.get());
  self->pending_.reset();
  std::fprintf(stderr, "inkforge: the page's process ended (%s); loading the page again\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                    : "it stopped answering");
  webkit_web_view_load_uri(self->view_, self->page_uri_.c_str());
}

// A script of ours goes to the page every few seconds, one at a time; WebKit's own
// unresponsiveness report waits for input that a window nobody touches never gets.
gboolean PageRecovery::on_tick(gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  if (!self->pending_) {
    self->ping();
  } else if (std::chrono::steady_clock::now() - self->asked_ >= kUnresponsiveLimit) {
    webkit_web_view_terminate_web_process(self->view_);  // reported as terminated: loaded again
  }
  return G_SOURCE_CONTINUE;
}

void PageRecovery::ping() {
  pending_ = adopt(g_cancellable_new());
  asked_ = std::chrono::steady_clock::now();
  webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, pending_.get(), on_answer,
                                      this);
}

void PageRecovery::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw);
  GErrorPtr error(raw);
  if (value != nullptr) g_object_unref(value);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // Answered, or refused by a page between documents: either way the page runs.
  static_cast<PageRecovery*>(data)->pending_.reset();
}

}  // namespace inkforge::gtk
