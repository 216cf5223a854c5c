#pragma once

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "shell/core/result.h"
#include "shell/glib/holders.h"

namespace shell {

// A tray icon's picture in the two forms a tray host takes: a file it finds by name in a
// folder named to it, and the pixels themselves.
struct TrayPicture {
  // Both empty when the file could not be written: the pixels must do.
  std::string folder;
  std::string name;      // the file's name without ".png"
  UniqueVariant pixels;  // a(iiay): width, height, ARGB32 in network byte order
};

// Decodes the PNG and leaves a copy of it in `folder` as `name`.png.
Result<TrayPicture> make_tray_picture(std::span<const std::uint8_t> png,
                                      const std::filesystem::path& folder, const std::string& name);

}  // namespace shell
