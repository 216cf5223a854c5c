#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "shell/core/result.h"
#include "shell/glib/holders.h"

namespace shell {

// Small text secrets in the desktop's credential store, one item per key, identified by the
// application's service name and the key. Nothing is cached: every call goes to the store.
// The calls block; run them off the main loop.
class SecretStore {
 public:
  // `service` identifies the application's items; `product` names them for the user.
  SecretStore(std::string service, std::string product);

  // The stored text, or none when no item exists for the key.
  [[nodiscard]] Result<std::optional<std::string>> get(const std::string& key) const;
  // Adds the item, or replaces the value of the existing one.
  [[nodiscard]] Status set(const std::string& key, const std::string& value) const;
  // Succeeds also when no item exists for the key.
  [[nodiscard]] Status remove(const std::string& key) const;

  // Ends the calls still waiting for the store (one may wait for a prompt nobody answers) and
  // fails every later one: for the way out, which waits for the calls under way.
  void cancel_pending() const;

 private:
  std::string service_;
  std::string product_;
  Ref<GCancellable> cancellable_;
};

}  // namespace shell
