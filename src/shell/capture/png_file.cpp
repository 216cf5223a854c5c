#include "shell/capture/png_file.h"

#include <glib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

namespace {

// Where the encoder writes, and what went wrong. Plain C data: libpng leaves its functions by
// longjmp on an error, which must not pass over anything with a destructor.
struct Encoding {
  unsigned char* data;
  std::size_t size;
  std::size_t capacity;
  char message[256];  // NOLINT(modernize-avoid-c-arrays): filled from C callbacks
};

void append(png_structp png, png_bytep bytes, std::size_t length) {
  auto* out = static_cast<Encoding*>(png_get_io_ptr(png));
  if (out->size + length > out->capacity) {
    const std::size_t capacity = std::max(out->capacity * 2, out->size + length);
    auto* grown = static_cast<unsigned char*>(std::realloc(out->data, capacity));  // NOLINT
    if (grown == nullptr) {
      png_error(png, "out of memory");
    }
    out->data = grown;
    out->capacity = capacity;
  }
  std::memcpy(out->data + out->size, bytes, length);
  out->size += length;
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  auto* out = static_cast<Encoding*>(png_get_error_ptr(png));
  std::snprintf(out->message, sizeof out->message, "%s", message);  // NOLINT
  png_longjmp(png, 1);
}

void ignore(png_structp /*png*/, png_const_charp /*message*/) {}

// Encodes the picture into `out`; false with out->message on failure.
bool encode(const RgbImage& image, Encoding* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, fail, ignore);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(out->message, sizeof out->message, "out of memory");  // NOLINT
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {  // NOLINT(cert-err52-cpp): libpng's way of failing
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A screenshot is read once, soon after: speed over size. Each pixel against its left
  // neighbour keeps the flat areas and gradients of windows small at zlib's fastest level.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  const std::size_t row_bytes = std::size_t{image.width} * 3;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // libpng takes rows as writable but only reads them.
    png_write_row(png, const_cast<png_bytep>(image.pixels.data() + y * row_bytes));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Status write_png(const RgbImage& image, const std::filesystem::path& file) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * 3) {
    return Status::failure("PNG encoding failed: the picture is empty or incomplete");
  }
  Encoding encoding{};
  const bool encoded = encode(image, &encoding);
  const std::unique_ptr<unsigned char, decltype([](unsigned char* bytes) {
                          std::free(bytes);  // NOLINT: allocated by realloc
                        })>
      data(encoding.data);
  if (!encoded) {
    return Status::failure(std::string("PNG encoding failed: ") + encoding.message);
  }
  UniqueError error;
  // A picture of the screen may show anything: only its owner may read it.
  constexpr int kOwnerOnly = 0600;
  if (g_file_set_contents_full(file.c_str(), reinterpret_cast<const char*>(data.get()),
                               static_cast<gssize>(encoding.size), G_FILE_SET_CONTENTS_CONSISTENT,
                               kOwnerOnly, out(error)) == FALSE) {
    return Status::failure(error->message);
  }
  return success();
}

}  // namespace shell
