#include "vault_monitor.hpp"

#include <set>
#include <vector>

namespace inkforge::gtk {
namespace {

// How long changes are gathered before the vault is listed again: a sync tool's burst of
// notes is one listing, and the tree still follows within a fraction of a second.
constexpr guint kSettleMs = 150;

}  // namespace

VaultMonitor::~VaultMonitor() { stop(); }

void VaultMonitor::watch_vault(const std::string& vault) {
  stop();
  tree_.reset(vault);
  follow_folders();
}

void VaultMonitor::stop() {
  if (settle_source_ != 0) {
    g_source_remove(settle_source_);
    settle_source_ = 0;
  }
  for (auto& [path, monitor] : monitors_) {
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
    g_file_monitor_cancel(monitor.get());
  }
  monitors_.clear();
}

// One monitor for each folder of the last listing: new folders are watched, gone ones let go.
void VaultMonitor::follow_folders() {
  std::vector<std::string> wanted = tree_.folders();
  std::set<std::string> keep(wanted.begin(), wanted.end());
  for (auto it = monitors_.begin(); it != monitors_.end();) {
    if (keep.contains(it->first)) {
      ++it;
      continue;
    }
    g_signal_handlers_disconnect_by_data(it->second.get(), this);
    g_file_monitor_cancel(it->second.get());
    it = monitors_.erase(it);
  }
  for (const std::string& folder : wanted) {
    if (monitors_.contains(folder)) continue;
    auto file = adopt(g_file_new_for_path(folder.c_str()));
    GFileMonitor* monitor =
        g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    if (monitor == nullptr) continue;  // the next listing of the page still shows it
    g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), this);
    monitors_.emplace(folder, adopt(monitor));
  }
}

void VaultMonitor::on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event,
                              gpointer data) {
  auto* self = static_cast<VaultMonitor*>(data);
  // A note's text or attributes changing leaves the tree as it is.
  if (event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT ||
      event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
      event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) {
    return;
  }
  if (self->settle_source_ == 0) self->settle_source_ = g_timeout_add(kSettleMs, on_settled, self);
}

gboolean VaultMonitor::on_settled(gpointer data) {
  auto* self = static_cast<VaultMonitor*>(data);
  self->settle_source_ = 0;
  if (self->tree_.relist()) {
    self->emit_(kVaultTreeChangedEvent, Json{{"vaultPath", self->tree_.vault()}});
  }
  self->follow_folders();
  return G_SOURCE_REMOVE;
}

}  // namespace inkforge::gtk
