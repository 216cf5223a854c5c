/*
 * Encodes small pixel rows as PNGs, hands them to make_tray_picture and checks both results: the
 * pixel variant and the PNG file in the icon folder. png_row builds the input and decoded unpacks
 * the variant, so the tests can compare plain lists of numbers. Bytes that are not an image must
 * give an error, while a folder that cannot be made costs only the file and leaves the pixels
 * usable.
 */
#include "shell/tray/tray_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"

namespace {

using host_test::TempDir;

// A PNG of one row of pixels, each given as red, green, blue and, with `alpha`, alpha.
std::vector<std::uint8_t> png_row(const std::vector<guint8>& samples, bool alpha) {
  const int channels = alpha ? 4 : 3;
  const int width = static_cast<int>(samples.size()) / channels;
  // The pixbuf borrows this buffer through a non-const pointer and, having no destroy callback,
  // does not free it, so the copy must be declared before the picture and outlive it.
  std::vector<guint8> pixels = samples;
  const auto picture = shell::Ref<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, width, 1,
                               width * channels, nullptr, nullptr));
  shell::UniqueChars buffer;
  gsize size = 0;
  EXPECT_TRUE(
      gdk_pixbuf_save_to_buffer(picture.get(), shell::out(buffer), &size, "png", nullptr, nullptr));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.get());
  return {bytes, bytes + size};
}

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<int> argb;
};

Decoded decoded(GVariant* pixels) {
  // Exactly one size is expected in the array, and only child 0 is read.
  EXPECT_EQ(g_variant_n_children(pixels), 1U);
  Decoded result;
  shell::UniqueVariant first(g_variant_get_child_value(pixels, 0));
  GVariant* taken = nullptr;  // a plain pointer: varargs take no holder
  g_variant_get(first.get(), "(ii@ay)", &result.width, &result.height, &taken);
  // The "@ay" format hands out a new reference to the byte array, which this holder releases on
  // return.
  const shell::UniqueVariant bytes(taken);
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
  result.argb.assign(data, data + size);
  return result;
}

struct PixelCase {
  const char* what;
  std::vector<guint8> samples;
  bool alpha;
  std::vector<int> argb;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.what; }

class Pixels : public testing::TestWithParam<PixelCase> {};

TEST_P(Pixels, ComeOutAsArgbInNetworkOrderBesideAFileOfThePng) {
  const PixelCase& c = GetParam();
  const TempDir dir;
  const std::vector<std::uint8_t> png = png_row(c.samples, c.alpha);
  shell::Result<shell::TrayPicture> picture =
      shell::make_tray_picture(png, dir.path() / "icons", "app-main");
  ASSERT_TRUE(picture) << picture.error();
  const Decoded pixels = decoded(picture->pixels.get());
  EXPECT_EQ(pixels.width, static_cast<int>(c.argb.size() / 4));
  EXPECT_EQ(pixels.height, 1);
  EXPECT_EQ(pixels.argb, c.argb);
  EXPECT_EQ(picture->folder, (dir.path() / "icons").string());
  EXPECT_EQ(picture->name, "app-main");
  EXPECT_EQ(host_test::read_bytes(dir.path() / "icons" / "app-main.png"),
            std::string(png.begin(), png.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Pngs, Pixels,
    testing::Values(PixelCase{"with alpha",
                              {10, 20, 30, 40, 50, 60, 70, 255},
                              true,
                              {40, 10, 20, 30, 255, 50, 60, 70}},
                    PixelCase{"without alpha", {10, 20, 30}, false, {255, 10, 20, 30}}),
    [](const testing::TestParamInfo<PixelCase>& info) {
      // The name comes from the alpha flag alone, and gtest needs unique names, so a third case
      // would need another naming rule.
      return std::string(info.param.alpha ? "WithAlpha" : "WithoutAlpha");
    });

TEST(TrayPicture, ThatIsNoImageIsRefused) {
  const TempDir dir;
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  shell::Result<shell::TrayPicture> picture = shell::make_tray_picture(text, dir.path(), "x");
  ASSERT_FALSE(picture);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(picture.error().rfind("the tray picture is no image: ", 0), 0U) << picture.error();
}

TEST(TrayPicture, WithoutAWritableFolderHasOnlyItsPixels) {
  const TempDir dir;
  // A regular file at the folder's path keeps the directory from being created, even for a user
  // whom permission bits would not stop.
  host_test::write_bytes(dir.path() / "taken", "a file where the folder would go");
  shell::Result<shell::TrayPicture> picture =
      shell::make_tray_picture(png_row({1, 2, 3}, false), dir.path() / "taken", "x");
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->folder, "");
  EXPECT_EQ(picture->name, "");
  EXPECT_EQ(decoded(picture->pixels.get()).argb, (std::vector<int>{255, 1, 2, 3}));
}

}  // namespace
