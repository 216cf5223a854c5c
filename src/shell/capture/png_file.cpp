#include "shell/capture/png_file.h"

#include <glib.h>
#include <png.h>

#include <string>

#include "shell/glib/holders.h"

namespace shell {

RgbImage rgb_from_x_pixels(std::span<const std::uint8_t> data, std::uint32_t width,
                           std::uint32_t height, std::size_t stride, bool most_significant_first) {
  RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
  // Byte offsets of red, green and blue within one 32-bit word.
  const std::size_t red = most_significant_first ? 1 : 2;
  const std::size_t green = most_significant_first ? 2 : 1;
  const std::size_t blue = most_significant_first ? 3 : 0;
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.subspan(y * stride, std::size_t{width} * 4).data();
    for (std::uint32_t x = 0; x < width; ++x, row += 4) {
      *out++ = row[red];
      *out++ = row[green];
      *out++ = row[blue];
    }
  }
  return image;
}

Status write_png(const RgbImage& image, const std::filesystem::path& file) {
  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  description.width = image.width;
  description.height = image.height;
  description.format = PNG_FORMAT_RGB;
  // A screenshot is read once, soon after: speed matters more than size.
  description.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(description);
  std::vector<std::uint8_t> encoded(size);
  if (png_image_write_to_memory(&description, encoded.data(), &size, 0, image.pixels.data(), 0,
                                nullptr) == 0) {
    return Status::failure(std::string("PNG encoding failed: ") + description.message);
  }
  UniqueError error;
  // A picture of the screen may show anything: only its owner may read it.
  constexpr int kOwnerOnly = 0600;
  if (g_file_set_contents_full(file.c_str(), reinterpret_cast<const char*>(encoded.data()),
                               static_cast<gssize>(size), G_FILE_SET_CONTENTS_CONSISTENT,
                               kOwnerOnly, out(error)) == FALSE) {
    return Status::failure(error->message);
  }
  return success();
}

}  // namespace shell
