/*
 * Feeds a stream to a LineSplitter in chunks, ends it with finish, and compares the lines handed
 * to the callback. The results must not depend on where the chunks were cut, not even within a
 * character.
 */
#include "shell/process/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
};

class LineSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, CutsTheStreamAtLineFeeds) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  auto collect = [&](std::string line) { lines.push_back(std::move(line)); };
  for (const std::string& chunk : GetParam().chunks) {
    splitter.feed(chunk, collect);
  }
  // Hands over a last line that has no line feed: "a\nb" gives "b" only here. After "abc\n"
  // nothing is left, so no empty line is added.
  splitter.finish(collect);
  EXPECT_EQ(lines, GetParam().lines);
}

// Invalid bytes can be judged only once the line is whole: C3 at the end of one chunk and A9 at
// the start of the next make one "é". In "x\xE2\x82" the stream ends before the third byte, so
// both bytes are replaced, one character each.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitterTest,
    testing::Values(SplitCase{"nothing", {}, {}}, SplitCase{"one_line", {"abc\n"}, {"abc"}},
                    SplitCase{"last_line_without_line_feed", {"a\nb"}, {"a", "b"}},
                    SplitCase{"empty_lines_kept", {"\n\nx\n"}, {"", "", "x"}},
                    SplitCase{"line_across_chunks", {"ab", "c", "d\ne", "f\n"}, {"abcd", "ef"}},
                    SplitCase{"line_feed_alone_in_a_chunk", {"ab", "\n", "\n"}, {"ab", ""}},
                    SplitCase{"many_lines_in_one_chunk", {"1\n2\n3\n4"}, {"1", "2", "3", "4"}},
                    SplitCase{"carriage_return_stays", {"a\r\n"}, {"a\r"}},
                    SplitCase{"character_split_between_chunks", {"caf\xC3", "\xA9\n"}, {"café"}},
                    SplitCase{"invalid_byte_replaced",
                              {"a\xFF"
                               "b\n"},
                              {"a\uFFFD"
                               "b"}},
                    SplitCase{"cut_sequence_at_end_replaced", {"x\xE2\x82"}, {"x\uFFFD\uFFFD"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
