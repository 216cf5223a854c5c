#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/core/result.h"
#include "shell/glib/holders.h"
#include "shell/tray/dbus_menu.h"
#include "shell/tray/tray.h"
#include "shell/tray/tray_picture.h"

namespace shell {

// A tray icon as a StatusNotifierItem on the session bus (the freedesktop/KDE tray protocol):
// its properties and the NewToolTip signal on the object, its menu beside it over dbusmenu.
// It registers with the StatusNotifierWatcher, and with every watcher that appears later.
class StatusNotifierItem final : public TrayIcon {
 public:
  // The picture's file goes into `picture_folder`, named `picture_name`.png.
  static Result<std::unique_ptr<StatusNotifierItem>> create(
      const TrayIconDefinition& definition, const std::filesystem::path& picture_folder,
      const std::string& picture_name);
  ~StatusNotifierItem() override;

  [[nodiscard]] const std::string& id() const override { return id_; }
  void set_tooltip(std::string tooltip) override;

 private:
  StatusNotifierItem(Ref<GDBusConnection> bus, const TrayIconDefinition& definition,
                     TrayPicture picture);
  Status export_object();
  void watch_for_watchers();
  void register_with_watcher();
  [[nodiscard]] GVariant* property(const char* name) const;

  Ref<GDBusConnection> bus_;
  Ref<GCancellable> cancellable_;
  std::string id_;
  std::string title_;
  std::string tooltip_;
  TrayPicture picture_;
  DbusMenu menu_;
  guint object_ = 0;
  guint watch_ = 0;
  bool told_no_watcher_ = false;
};

}  // namespace shell
