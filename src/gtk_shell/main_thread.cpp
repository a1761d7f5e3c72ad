/*
 * Runs work on the thread that owns the default main context: at once when already there, else as
 * a heap-held task in a one-shot idle source that run_task calls and free_task deletes.
 */
#include "main_thread.hpp"

#include <glib.h>

namespace inkforge::gtk {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void run_on_main(std::function<void()> task) {
  if (on_main_thread()) {
    task();
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  free_task);
}

}  // namespace inkforge::gtk
