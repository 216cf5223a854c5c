/*
 * Tests the tray's tooltip text and its built-in picture. The tooltip is compared for exact status
 * strings. The picture is decoded with GdkPixbuf and compared pixel by pixel, so damage to the
 * embedded bytes shows up as a decoding failure or a wrong colour.
 */
#include "kestul/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>

#include "shell/glib/holders.h"

namespace {

struct TooltipCase {
  const char* status;
  const char* tooltip;
};

class Tooltip : public testing::TestWithParam<TooltipCase> {};

TEST_P(Tooltip, NamesOnlyTheThreeStatusesOfAWorkingOrFinishedAgent) {
  EXPECT_EQ(kestul::tray_tooltip(GetParam().status), GetParam().tooltip);
}

// The match is exact: other case, a trailing space or an empty status gives the bare name.
// "working" is display text, not a status, so it does too.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Tooltip,
    testing::Values(TooltipCase{"thinking", "kestul — thinking"},
                    TooltipCase{"tool_use", "kestul — working"},
                    TooltipCase{"done", "kestul — done"}, TooltipCase{"idle", "kestul"},
                    TooltipCase{"awaiting_permission", "kestul"}, TooltipCase{"Done", "kestul"},
                    TooltipCase{"done ", "kestul"}, TooltipCase{"working", "kestul"},
                    TooltipCase{"", "kestul"}));

TEST(TrayPicture, IsA91BytePngOf22By22OpaqueGreyPixels) {
  const std::span<const std::uint8_t> png = kestul::tray_picture();
  EXPECT_EQ(png.size(), 91U);
  const auto loader =
      shell::Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr));
  // Closing tells the loader that the data is complete, so a truncated picture fails here.
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader.get(), nullptr));
  // The picture belongs to the loader and is not released here.
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
  ASSERT_EQ(gdk_pixbuf_get_width(picture), 22);
  ASSERT_EQ(gdk_pixbuf_get_height(picture), 22);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(picture), 4);
  ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(picture), 8);
  // Rows may be padded, so the stride is asked for and not taken as 22 * 4 = 88.
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guint8* pixels = gdk_pixbuf_read_pixels(picture);
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 22; ++x) {
      const guint8* pixel =
          pixels + (static_cast<std::ptrdiff_t>(y) * stride) + (x * std::ptrdiff_t{4});
      const std::array<int, 4> rgba = {pixel[0], pixel[1], pixel[2], pixel[3]};
      ASSERT_EQ(rgba, (std::array<int, 4>{180, 180, 180, 255})) << "pixel " << x << ", " << y;
    }
  }
}

}  // namespace
