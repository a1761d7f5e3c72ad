#include "drop_target.hpp"

#include "bridge_protocol.hpp"

namespace inkforge::gtk {
namespace {

// Walks the list of target atoms the drag source offers.
bool offers(GdkDragContext* context, GdkAtom target) {
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == target) return true;
  }
  return false;
}

// An empty path list becomes [].
Json path_array(const std::vector<std::string>& paths) {
  Json array = Json::array();
  for (const std::string& path : paths) array.push_back(path);
  return array;
}

}  // namespace

// Each handler gets `this` as its data, which the destructor uses to disconnect them all.
ExternalDropTarget::ExternalDropTarget(GtkWidget* view, Emit emit)
    : view_(view),
      emit_(std::move(emit)),
      uri_list_(gdk_atom_intern_static_string("text/uri-list")) {
  // Connected before WebKit's own handlers run, so a drag taken here never reaches it.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

ExternalDropTarget::~ExternalDropTarget() {
  // A pending idle leave is removed; left in place, on_leave_settled would run on a destroyed
  // object.
  if (leave_source_ != 0) g_source_remove(leave_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool ExternalDropTarget::offers_files(GdkDragContext* context) const {
  return offers(context, uri_list_);
}

// The last coordinates seen in a motion or a drop.
Json ExternalDropTarget::position() const { return Json{{"x", x_}, {"y", y_}}; }

// Leaves leave_source_ and drop_time_ alone; only the per-drag state goes.
void ExternalDropTarget::reset() {
  active_.reset();
  have_paths_ = entered_ = dropping_ = false;
  paths_.clear();
}

void ExternalDropTarget::begin(GdkDragContext* context, guint time) {
  // Cleared first so paths or flags left from an earlier drag cannot be reported for this one.
  reset();
  active_ = retain(context);
  // The paths arrive in drag-data-received; "drag-enter" waits for them.
  gtk_drag_get_data(view_, context, uri_list_, time);
}

gboolean ExternalDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer data) {
  auto* self = static_cast<ExternalDropTarget*>(data);
  // A drag from inside this process (the page's own) has a source widget.
  if (gtk_drag_get_source_widget(context) != nullptr || !self->offers_files(context)) {
    return FALSE;
  }
  if (self->leave_source_ != 0) {
    // The pointer came back before the leave settled.
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->x_ = x;
  self->y_ = y;
  // The first motion of a new drag only requests the data. Later motions send drag-over, but only
  // once drag-enter has gone out.
  if (!self->ours(context)) {
    self->begin(context, time);
  } else if (self->entered_) {
    self->emit_("window://drag-over", Json{{"position", self->position()}});
  }
  // Copy is preferred whenever the source allows it; otherwise the source's suggested action is
  // used.
  GdkDragAction actions = gdk_drag_context_get_actions(context);
  GdkDragAction action = (actions & GDK_ACTION_COPY) != 0
                             ? GDK_ACTION_COPY
                             : gdk_drag_context_get_suggested_action(context);
  gdk_drag_status(context, action, time);
  return TRUE;
}

void ExternalDropTarget::on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<ExternalDropTarget*>(data);
  if (!self->ours(context)) return;
  // Stopped so WebKit does not see the leave of a drag it never saw.
  g_signal_stop_emission_by_name(view, "drag-leave");
  // GTK sends a leave right before every drop; only a leave that no drop follows is real.
  if (self->leave_source_ == 0) self->leave_source_ = g_idle_add(on_leave_settled, self);
}

gboolean ExternalDropTarget::on_leave_settled(gpointer data) {
  auto* self = static_cast<ExternalDropTarget*>(data);
  // Cleared first, as returning G_SOURCE_REMOVE ends this source.
  self->leave_source_ = 0;
  // A drop that came in before the idle ran has set dropping_, so its state is kept for finishing.
  // drag-leave is only sent if drag-enter was.
  if (!self->dropping_) {
    if (self->entered_) self->emit_("window://drag-leave", nullptr);
    self->reset();
  }
  return G_SOURCE_REMOVE;
}

gboolean ExternalDropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer data) {
  auto* self = static_cast<ExternalDropTarget*>(data);
  // A drop with no motion seen for this context gets the same checks as on_motion, then starts the
  // drag.
  if (!self->ours(context)) {
    if (gtk_drag_get_source_widget(context) != nullptr || !self->offers_files(context)) {
      return FALSE;
    }
    self->begin(context, time);
  }
  self->x_ = x;
  self->y_ = y;
  self->dropping_ = true;
  // Kept so on_data can finish the drop with the drop's own time.
  self->drop_time_ = time;
  if (self->have_paths_) self->finish_drop(time);
  return TRUE;  // handled here: WebKit never loads the dropped file
}

void ExternalDropTarget::on_data(GtkWidget* view, GdkDragContext* context, gint, gint,
                                 GtkSelectionData* selection, guint, guint, gpointer data) {
  auto* self = static_cast<ExternalDropTarget*>(data);
  if (!self->ours(context)) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  // Data arriving again for the same drag is ignored.
  if (self->have_paths_) return;
  const guchar* raw = gtk_selection_data_get_data(selection);
  gint length = gtk_selection_data_get_length(selection);
  std::string text;
  // A null or non-positive length leaves the text empty, which gives no paths; the events still go
  // out with "paths": [].
  if (raw != nullptr && length > 0) text.assign(reinterpret_cast<const char*>(raw), length);
  self->paths_ = paths_from_uri_list(text);
  self->have_paths_ = true;
  // When the drop came first, finishing replaces the drag-enter here; finish_drop sends it first.
  if (self->dropping_) {
    self->finish_drop(self->drop_time_);
    return;
  }
  self->entered_ = true;
  self->emit_("window://drag-enter",
              Json{{"paths", path_array(self->paths_)}, {"position", self->position()}});
}

void ExternalDropTarget::finish_drop(guint time) {
  // Moved out before reset() so the context stays alive until gtk_drag_finish.
  GObjectPtr<GdkDragContext> context = std::move(active_);
  if (!entered_) {
    // Sent if the drop came before the data, so the page always sees drag-enter before drag-drop.
    emit_("window://drag-enter", Json{{"paths", path_array(paths_)}, {"position", position()}});
  }
  emit_("window://drag-drop", Json{{"paths", path_array(paths_)}, {"position", position()}});
  reset();
  // Reports success and does not ask the source to delete its data.
  gtk_drag_finish(context.get(), TRUE, FALSE, time);
}

}  // namespace inkforge::gtk
