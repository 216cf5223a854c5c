// The tray on Linux desktops: each icon a StatusNotifierItem on the session bus.
#include <glib.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "shell/tray/status_notifier_item.h"
#include "shell/tray/tray.h"

namespace shell {

struct Tray::Impl {
  std::string application_id;
  std::unique_ptr<StatusNotifierItem> icon;
};

Tray::Tray(std::string application_id) : impl_(std::make_unique<Impl>()) {
  impl_->application_id = std::move(application_id);
}

Tray::~Tray() = default;

Status Tray::add(const TrayIconDefinition& definition) {
  // The item lives at the one path the protocol gives an item on a connection.
  if (impl_->icon) {
    return Status::failure("the tray holds one icon, and has it already");
  }
  // Files for the session only: the runtime folder goes when the user logs out. The name is
  // the application's own, so that no icon of the desktop's theme stands in for it.
  const std::filesystem::path folder =
      std::filesystem::path(g_get_user_runtime_dir()) / impl_->application_id / "tray";
  Result<std::unique_ptr<StatusNotifierItem>> icon =
      StatusNotifierItem::create(definition, folder, impl_->application_id + "-" + definition.id);
  if (!icon) {
    return Status::failure(icon.error());
  }
  impl_->icon = std::move(*icon);
  return success();
}

TrayIcon* Tray::find(std::string_view id) const {
  return impl_->icon && impl_->icon->id() == id ? impl_->icon.get() : nullptr;
}

}  // namespace shell
