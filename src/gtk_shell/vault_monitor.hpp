#pragma once

// The vault's folders watched on GTK: one directory monitor per folder the listing shows,
// kept in step with the listing. Changes are gathered for a short moment, then the vault is
// listed again and the page told when the tree differs. Main thread only; nothing is polled.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/vault_watch.hpp"
#include "gobject_ptr.hpp"
#include "lib/json.hpp"

namespace inkforge::gtk {

class VaultMonitor final : public VaultWatcher {
 public:
  using Emit = std::function<void(std::string_view event, const Json& payload)>;
  explicit VaultMonitor(Emit emit) : emit_(std::move(emit)) {}
  VaultMonitor(const VaultMonitor&) = delete;
  VaultMonitor& operator=(const VaultMonitor&) = delete;
  ~VaultMonitor() override;

  void watch_vault(const std::string& vault) override;

 private:
  static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self);
  static gboolean on_settled(gpointer self);
  void follow_folders();
  void stop();

  Emit emit_;
  VaultTreeWatch tree_;
  std::map<std::string, GObjectPtr<GFileMonitor>> monitors_;
  guint settle_source_ = 0;
};

}  // namespace inkforge::gtk
