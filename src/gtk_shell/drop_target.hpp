#pragma once

// Files dragged over the web view from other programs. They reach the page as the events
// "window://drag-enter" {paths, position}, "window://drag-over" {position},
// "window://drag-drop" {paths, position} and "window://drag-leave" null, and a drop never
// navigates the view. Drags that start inside the page (the tree's own drag and drop) and
// drags without a URI list are left to WebKit.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gobject_ptr.hpp"
#include "lib/json.hpp"

namespace inkforge::gtk {

class ExternalDropTarget {
 public:
  using Emit = std::function<void(std::string_view event, const Json& payload)>;

  ExternalDropTarget(GtkWidget* view, Emit emit);
  ExternalDropTarget(const ExternalDropTarget&) = delete;
  ExternalDropTarget& operator=(const ExternalDropTarget&) = delete;
  ~ExternalDropTarget();

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                      guint time, gpointer);
  static gboolean on_leave_settled(gpointer);

  bool ours(GdkDragContext* context) const { return context == active_.get(); }
  bool offers_files(GdkDragContext* context) const;
  void begin(GdkDragContext* context, guint time);
  void finish_drop(guint time);
  void reset();
  Json position() const;

  GtkWidget* view_;
  Emit emit_;
  GdkAtom uri_list_;
  GObjectPtr<GdkDragContext> active_;
  bool have_paths_ = false;
  bool entered_ = false;
  bool dropping_ = false;
  guint drop_time_ = 0;
  std::vector<std::string> paths_;
  gint x_ = 0, y_ = 0;
  guint leave_source_ = 0;
};

}  // namespace inkforge::gtk
