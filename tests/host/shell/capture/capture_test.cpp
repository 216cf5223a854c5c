/*
 * Checks the steps of a screen capture one by one. Facts about a window decide whether it may be
 * captured, and the first match in front-to-back order is taken; a program name is chosen from
 * process, class and title; server pixels become packed RGB; and such an image is written as a PNG
 * and read back through libpng. Windows, names and pixels are plain values built here, so no X
 * server is needed.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/capture/png_file.h"
#include "shell/capture/window_selection.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace {

using shell::WindowFacts;
using Types = std::optional<std::vector<std::string>>;

// The windows of this program.
shell::WindowIds own_windows() { return {21, 22}; }

// An ordinary window of another program, on screen; each case changes one thing.
WindowFacts ordinary() {
  // No type property differs from an empty type list, and both are tried below. Id 7 is outside
  // own_windows, so the ownership rule does not interfere.
  return {.window = 7, .types = std::nullopt, .viewable = true, .hidden = false};
}

struct SelectionCase {
  const char* what;
  WindowFacts window;
  bool capturable;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's text; without it a
// failing case would show as raw bytes.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.what; }

WindowFacts with_types(std::vector<std::string> types) {
  WindowFacts window = ordinary();
  window.types = std::move(types);
  return window;
}

WindowFacts with_id(std::uint32_t id) {
  WindowFacts window = ordinary();
  window.window = id;
  return window;
}

class Selection : public testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, TakesOrdinaryWindowsOfOtherProgramsThatAreOnScreen) {
  EXPECT_EQ(shell::capturable(GetParam().window, own_windows()), GetParam().capturable);
}

// Where a list holds several types, the first known one wins: dock before normal is refused, while
// an unknown name before normal is skipped and normal accepts.
INSTANTIATE_TEST_SUITE_P(
    Windows, Selection,
    testing::Values(
        SelectionCase{"no type counts as normal", ordinary(), true},
        SelectionCase{"normal", with_types({"_NET_WM_WINDOW_TYPE_NORMAL"}), true},
        SelectionCase{"dialog", with_types({"_NET_WM_WINDOW_TYPE_DIALOG"}), true},
        SelectionCase{"dock", with_types({"_NET_WM_WINDOW_TYPE_DOCK"}), false},
        SelectionCase{"desktop", with_types({"_NET_WM_WINDOW_TYPE_DESKTOP"}), false},
        SelectionCase{"dropdown menu", with_types({"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}), false},
        SelectionCase{"popup menu", with_types({"_NET_WM_WINDOW_TYPE_POPUP_MENU"}), false},
        SelectionCase{"tooltip", with_types({"_NET_WM_WINDOW_TYPE_TOOLTIP"}), false},
        SelectionCase{"notification", with_types({"_NET_WM_WINDOW_TYPE_NOTIFICATION"}), false},
        SelectionCase{"utility", with_types({"_NET_WM_WINDOW_TYPE_UTILITY"}), false},
        SelectionCase{"the first type decides",
                      with_types({"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"}),
                      false},
        SelectionCase{"types unknown to EWMH are passed over",
                      with_types({"", "_NET_WM_WINDOW_TYPE_NORMAL"}), true},
        SelectionCase{"only types unknown to EWMH count as normal", with_types({""}), true},
        SelectionCase{"an empty type list counts as normal", with_types({}), true},
        SelectionCase{"our own window", with_id(22), false},
        SelectionCase{"another program's window beside ours", with_id(23), true},
        SelectionCase{"minimised",
                      [] {
                        WindowFacts window = ordinary();
                        window.hidden = true;
                        return window;
                      }(),
                      false},
        SelectionCase{"not viewable",
                      [] {
                        WindowFacts window = ordinary();
                        window.viewable = false;
                        return window;
                      }(),
                      false}),
    [](const auto& info) { return host_test::case_name(info.param.what, info.index); });

// The parameterised suite runs as Windows/Selection, so this plain test can share the name
// Selection without mixing fixtures in one suite.
TEST(Selection, TakesTheFirstCapturableWindowFromTheFront) {
  const WindowFacts ours = with_id(21);
  WindowFacts dock = with_types({"_NET_WM_WINDOW_TYPE_DOCK"});
  dock.window = 2;
  WindowFacts behind = ordinary();
  behind.window = 3;
  WindowFacts further = ordinary();
  further.window = 4;
  // The list runs from front to back. Window 21 is ours and 2 is a dock, so 3 is taken; 4 would do
  // as well but lies further back.
  const std::optional<WindowFacts> found =
      shell::frontmost_capturable({ours, dock, behind, further}, own_windows());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->window, 3U);
  EXPECT_FALSE(shell::frontmost_capturable({ours, dock}, own_windows()).has_value());
  EXPECT_FALSE(shell::frontmost_capturable({}, own_windows()).has_value());
}

struct NameCase {
  const char* what;
  shell::WindowNames names;
  std::optional<std::string> name;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class Naming : public testing::TestWithParam<NameCase> {};

TEST_P(Naming, NamesTheProcessElseTheClassElseTheTitle) {
  EXPECT_EQ(shell::program_name(GetParam().names), GetParam().name);
}

using namespace std::string_literals;

// WM_CLASS holds an instance and a class, each ended by NUL. The s suffix keeps the embedded NULs,
// where a plain literal would be cut at the first one: in "xmessage\0Xmessage\0" the part after
// the first NUL, Xmessage, is the name. An empty string counts as absent for process, class and
// title alike.
INSTANTIATE_TEST_SUITE_P(
    Windows, Naming,
    testing::Values(
        NameCase{"the process first", {"editor", "xmessage\0Xmessage\0"s, "a title"}, "editor"},
        NameCase{"no process: the class part of WM_CLASS",
                 {std::nullopt, "xmessage\0Xmessage\0"s, "a title"},
                 "Xmessage"},
        NameCase{"a class without its closing NUL",
                 {std::nullopt, "xclock\0XClock"s, "clock"},
                 "XClock"},
        NameCase{"no class part: the title", {std::nullopt, "xmessage\0"s, "a title"}, "a title"},
        NameCase{
            "an empty class: the title", {std::nullopt, "xmessage\0\0"s, "a title"}, "a title"},
        NameCase{"no WM_CLASS: the title", {std::nullopt, "", "a title"}, "a title"},
        NameCase{"an empty process name counts as none", {"", "a\0B\0"s, std::nullopt}, "B"},
        NameCase{"nothing to name it by", {std::nullopt, "", ""}, std::nullopt}),
    [](const auto& info) { return host_test::case_name(info.param.what, info.index); });

// Two pixels a row, rows padded to 12 bytes, as an X server may send them.
std::vector<std::uint8_t> x_pixels(bool most_significant_first) {
  // Each word is 0x00RRGGBB. The second has 0xff in its top byte to show that this byte does not
  // reach the result.
  const std::vector<std::uint32_t> words = {0x00102030, 0xff405060, 0x00708090, 0x00a0b0c0};
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (int byte = 0; byte < 4; ++byte) {
      // For 0x00102030 the shifts 0, 8, 16, 24 give 30 20 10 00, and 24, 16, 8, 0 give 00 10 20
      // 30.
      const int shift = most_significant_first ? 24 - 8 * byte : 8 * byte;
      bytes.push_back(static_cast<std::uint8_t>(words[i] >> shift));
    }
    // Two pixels take 8 bytes, so 4 of filler complete the 12-byte row. A converter that ignored
    // the row length would let 0xee into the second row.
    if (i % 2 == 1) {
      bytes.insert(bytes.end(), 4, 0xee);
    }
  }
  return bytes;
}

TEST(XPixels, BecomeRedGreenBlueInEitherByteOrder) {
  const std::vector<std::uint8_t> expected = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                                              0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0};
  for (const bool msb : {false, true}) {
    const std::vector<std::uint8_t> data = x_pixels(msb);
    const shell::RgbImage image = shell::rgb_from_x_pixels(data, 2, 2, 12, msb);
    EXPECT_EQ(image.width, 2U);
    EXPECT_EQ(image.height, 2U);
    EXPECT_EQ(image.pixels, expected) << (msb ? "most" : "least") << " significant byte first";
  }
}

TEST(PngFile, HoldsThePixelsAndOnlyItsOwnerMayReadIt) {
  const host_test::TempDir dir;
  const std::filesystem::path file = dir.path() / "picture.png";
  shell::RgbImage image{3, 2, {}};
  // 18 bytes are 3 by 2 pixels of 3 channels. The largest value is 17 * 14 = 238, so none wraps
  // and all differ, which exposes swapped channels or rows.
  for (std::uint8_t i = 0; i < 18; ++i) {
    image.pixels.push_back(static_cast<std::uint8_t>(i * 14));
  }
  ASSERT_TRUE(shell::write_png(image, file).ok());

  png_image read{};
  // libpng refuses the read unless the version is set first.
  read.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&read, file.c_str()), 0) << read.message;
  EXPECT_EQ(read.width, 3U);
  EXPECT_EQ(read.height, 2U);
  // Set between the two calls: it asks libpng for RGB output, and PNG_IMAGE_SIZE computes the
  // buffer from it, here 3 * 2 * 3 = 18 bytes.
  read.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_NE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr), 0) << read.message;
  EXPECT_EQ(pixels, image.pixels);

  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(status.st_mode & 0777, 0600U);
}

TEST(PngFile, ReportsAFileItCannotWrite) {
  const host_test::TempDir dir;
  // The parent directory is never created, so the file cannot be opened, and the error must
  // contain that part of the path.
  const shell::Status written =
      shell::write_png(shell::RgbImage{1, 1, {1, 2, 3}}, dir.path() / "missing" / "picture.png");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("missing"), std::string::npos) << written.error();
}

}  // namespace
