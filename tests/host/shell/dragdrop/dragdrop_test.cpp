/*
 * Checks two conversions that a file drag needs on its way to the page, both as pure functions
 * over tables of cases. A URI list becomes local paths, with comments, other schemes and other
 * hosts left out; a drag step with its paths becomes a JSON payload. Each table row supplies the
 * input and the expected output of a single comparison.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/dragdrop/drag_event.h"
#include "shell/dragdrop/uri_list.h"

namespace shell {
namespace {

using nlohmann::json;
using Paths = std::vector<std::string>;

struct UriListCase {
  // Also becomes the test's name, so it may hold letters, digits and underscores only.
  const char* name;
  std::string list;
  Paths paths;
};

class LocalPathsTest : public testing::TestWithParam<UriListCase> {};

TEST_P(LocalPathsTest, KeepsLocalFilesInListOrder) {
  EXPECT_EQ(local_paths(GetParam().list), GetParam().paths);
}

// In the escape case %C3%A9 is the two UTF-8 bytes of é and %25 a literal percent sign, so
// decoding works on bytes and happens once. Unwanted entries drop out alone: the good line between
// a relative URI and %zz still yields /ok.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPathsTest,
    testing::Values(
        UriListCase{"two_files_crlf",
                    "file:///tmp/a.txt\r\nfile:///home/u/b\r\n",
                    {"/tmp/a.txt", "/home/u/b"}},
        UriListCase{"percent_escapes_decoded",
                    "file:///tmp/my%20caf%C3%A9%25.txt\r\n",
                    {"/tmp/my café%.txt"}},
        UriListCase{"last_line_unterminated", "file:///a\nfile:///b", {"/a", "/b"}},
        UriListCase{
            "comments_and_blank_lines", "# from a file manager\r\n\r\nfile:///a\r\n", {"/a"}},
        UriListCase{"web_and_other_schemes_left_out",
                    "https://example.com/x\r\nfile:///kept\r\nmailto:a@b.c\r\nsmb://h/s\r\n",
                    {"/kept"}},
        UriListCase{"localhost_kept_other_host_left_out",
                    "file://localhost/local\r\nfile://elsewhere.example/remote\r\n",
                    {"/local"}},
        UriListCase{
            "relative_and_malformed_left_out", "file:relative\r\nfile:///ok\r\n%zz\r\n", {"/ok"}},
        UriListCase{"repeats_kept", "file:///a\r\nfile:///b\r\nfile:///a\r\n", {"/a", "/b", "/a"}},
        UriListCase{"empty", "", {}}),
    [](const testing::TestParamInfo<UriListCase>& info) { return std::string(info.param.name); });

TEST(LocalPathsTest, KeepsFilesOnThisMachineByItsName) {
  // The expected host depends on the machine, so it is read at run time.
  const std::string list = std::string("file://") + g_get_host_name() + "/here\r\n";
  EXPECT_EQ(local_paths(list), Paths{"/here"});
}

struct PayloadCase {
  const char* name;
  FileDrag drag;
  json payload;
};

class DragEventPayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(DragEventPayloadTest, NamesTheStepAndCarriesPathsOfEnterAndDrop) {
  EXPECT_EQ(drag_event_payload(GetParam().drag), GetParam().payload);
}

// The over and leave cases are given paths to prove that the payload omits them, while a drop with
// none still has an empty array. The byte 0xFF never occurs in UTF-8, which JSON text must be, so
// that path is missing and its neighbours stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragEventPayloadTest,
    testing::Values(
        PayloadCase{"enter",
                    {FileDrag::Kind::enter, {"/a b", "/c"}},
                    {{"type", "enter"}, {"paths", json::array({"/a b", "/c"})}}},
        PayloadCase{"over", {FileDrag::Kind::over, {"/not/carried"}}, {{"type", "over"}}},
        PayloadCase{"drop",
                    {FileDrag::Kind::drop, {"/x", "/y/z"}},
                    {{"type", "drop"}, {"paths", json::array({"/x", "/y/z"})}}},
        PayloadCase{"drop_of_nothing_local",
                    {FileDrag::Kind::drop, {}},
                    {{"type", "drop"}, {"paths", json::array()}}},
        PayloadCase{"leave", {FileDrag::Kind::leave, {"/not/carried"}}, {{"type", "leave"}}},
        PayloadCase{"path_that_is_not_utf8_left_out",
                    {FileDrag::Kind::drop, {"/ok", "/bad\xFF", "/caf\xC3\xA9"}},
                    {{"type", "drop"}, {"paths", json::array({"/ok", "/café"})}}}),
    [](const testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
