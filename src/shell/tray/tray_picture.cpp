/*
 * Turns one PNG into the two forms of a tray picture. make_tray_picture decodes the bytes first,
 * so data that is no image fails before anything reaches the disk. It then copies the original PNG
 * into the folder and converts the decoded pixels. A failed copy only leaves the folder and name
 * empty.
 */
#include "shell/tray/tray_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

namespace shell {
namespace {

Result<Ref<GdkPixbuf>> decode(std::span<const std::uint8_t> png) {
  const Ref<GdkPixbufLoader> loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  UniqueError write_error;
  const gboolean written =
      gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), out(write_error));
  UniqueError close_error;  // a loader is closed in any case before it goes
  const gboolean closed = gdk_pixbuf_loader_close(loader.get(), out(close_error));
  if (written == FALSE || closed == FALSE) {
    // When both calls fail, the write error is the earlier cause.
    const GError* cause = write_error ? write_error.get() : close_error.get();
    return Result<Ref<GdkPixbuf>>::failure(std::string("the tray picture is no image: ") +
                                           cause->message);
  }
  // This pixbuf belongs to the loader; the call below makes a new one, which outlives it.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // Every pixel with its alpha, four bytes apiece.
  return Ref<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
}

UniqueVariant argb_pixels(GdkPixbuf* picture) {
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  // Rows may be padded, so the next one starts a stride further on, not width * 4 bytes.
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guint8* rgba = gdk_pixbuf_read_pixels(picture);
  std::vector<guint8> argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = rgba + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guint8* pixel = row + static_cast<std::ptrdiff_t>(x) * 4;
      // Alpha moves to the front: the bytes 10 20 30 FF become FF 10 20 30.
      argb.insert(argb.end(), {pixel[3], pixel[0], pixel[1], pixel[2]});
    }
  }
  // The variant gets its own copy of the bytes, so `argb` may go afterwards.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
  // The builder returns a floating reference; sinking it gives the holder one of its own.
  return UniqueVariant(g_variant_ref_sink(g_variant_builder_end(&list)));
}

// Hosts that find icons by name look in the folder; one that cannot be written leaves them the
// pixels, so it is no failure.
bool write_copy(std::span<const std::uint8_t> png, const std::filesystem::path& file) {
  if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0) {
    return false;
  }
  // GLib writes a temporary file and renames it, so a host does not read half a picture.
  return g_file_set_contents(file.c_str(), reinterpret_cast<const char*>(png.data()),
                             static_cast<gssize>(png.size()), nullptr) != FALSE;
}

}  // namespace

Result<TrayPicture> make_tray_picture(std::span<const std::uint8_t> png,
                                      const std::filesystem::path& folder,
                                      const std::string& name) {
  Result<Ref<GdkPixbuf>> picture = decode(png);
  if (!picture) {
    return Result<TrayPicture>::failure(picture.error());
  }
  const bool written = write_copy(png, folder / (name + ".png"));
  return TrayPicture{
      .folder = written ? folder.string() : std::string(),
      .name = written ? name : std::string(),
      .pixels = argb_pixels(picture->get()),
  };
}

}  // namespace shell
