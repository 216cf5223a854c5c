#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "shell/core/result.h"

namespace shell {

// An opaque picture, three bytes a pixel (red, green, blue), rows one after the other.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Rows of 32-bit pixels as an X server sends a 24- or 32-bit picture: red in bits 16–23, green
// in 8–15, blue in 0–7, each word in the server's byte order, each row `stride` bytes long.
RgbImage rgb_from_x_pixels(std::span<const std::uint8_t> data, std::uint32_t width,
                           std::uint32_t height, std::size_t stride, bool most_significant_first);

// Writes the picture as a PNG file readable by its owner alone; the file appears whole.
Status write_png(const RgbImage& image, const std::filesystem::path& file);

}  // namespace shell
