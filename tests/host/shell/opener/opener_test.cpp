#include <gtest/gtest.h>

#include <string>

#include "shell/opener/url_opener.h"
#include "support/case_name.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

struct UrlCase {
  const char* url;
  bool allowed;
};

class OpenableUrlTest : public testing::TestWithParam<UrlCase> {};

std::string url_case_name(const testing::TestParamInfo<UrlCase>& info) {
  return host_test::case_name(info.param.url, info.index);
}

TEST_P(OpenableUrlTest, FollowsThePattern) {
  EXPECT_EQ(check_openable_url(GetParam().url).ok(), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Allowed, OpenableUrlTest,
    testing::Values(UrlCase{"https://example.com", true},
                    UrlCase{"http://127.0.0.1:8787/auth?redirect=desktop&session_id=x", true},
                    UrlCase{"https://ünicode.example/path", true},
                    UrlCase{"mailto:someone@example.com", true}, UrlCase{"tel:0123456", true},
                    UrlCase{"tel:+491234567", true},  // international numbers
                    UrlCase{"https://ab", true}),
    url_case_name);

INSTANTIATE_TEST_SUITE_P(
    Refused, OpenableUrlTest,
    testing::Values(
        UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
        UrlCase{"data:text/html,<script>", false}, UrlCase{"ftp://example.com", false},
        UrlCase{"kestul://callback", false},
        UrlCase{"HTTPS://EXAMPLE.COM", false},  // the pattern is case-sensitive
        UrlCase{"https:///etc/passwd", false},  // no host word after the slashes
        UrlCase{"https://a", false},            // nothing after the first word character
        UrlCase{"tel:++491234", false}, UrlCase{"tel:+", false},
        UrlCase{" https://example.com", false}, UrlCase{"see https://example.com", false},
        UrlCase{"https://x\nfile:///etc/passwd", false},
        // Control characters and white space anywhere: the pattern checks only
        // the start, the desktop's handler would get the rest.
        UrlCase{"https://ab\nfile:///etc/passwd", false}, UrlCase{"https://example.com/a b", false},
        UrlCase{"https://example.com/\t", false}, UrlCase{"https://example.com/\r", false},
        UrlCase{"https://example.com/\x7f", false},
        UrlCase{"https://example.com/\u0085", false},  // next line, a C1 control
        UrlCase{"https://example.com/\u00a0", false},  // no-break space
        UrlCase{"https://example.com/\u2028", false},  // line separator
        UrlCase{"https://example.com/\xff", false},    // not UTF-8
        UrlCase{"mailto:a@b.c\n", false}, UrlCase{"", false}),
    url_case_name);

// The desktop's default https handler is a recorder that writes the URL it got into a file:
// a desktop entry and a mimeapps.list default in private XDG directories set up by main().
class OpenUrlTest : public testing::Test {
 public:
  static std::filesystem::path& recorded() {
    static std::filesystem::path path;
    return path;
  }
};

TEST_F(OpenUrlTest, OpensAnAllowedUrlWithTheDefaultHandler) {
  const std::string url = "https://example.com/path?q=1&r=two#frag";
  std::optional<Status> opened;
  open_url(url, [&](Status status) { opened = std::move(status); });
  ASSERT_TRUE(host_test::run_until([&] { return opened.has_value(); }));
  ASSERT_TRUE(opened->ok()) << opened->error();
  ASSERT_TRUE(host_test::run_until([&] { return host_test::read_bytes(recorded()) == url + "\n"; }))
      << "the handler recorded: " << host_test::read_bytes(recorded());
}

TEST_F(OpenUrlTest, RefusesBeforeTheDesktopSeesTheUrl) {
  std::optional<Status> opened;
  open_url("file:///etc/passwd", [&](Status status) { opened = std::move(status); });
  // Refused at once, without a turn of the main loop in which a launch could happen.
  ASSERT_TRUE(opened.has_value());
  ASSERT_FALSE(opened->ok());
  EXPECT_NE(opened->error().find("file:///etc/passwd"), std::string::npos) << opened->error();
}

}  // namespace
}  // namespace shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // GIO reads the XDG directories once, so they are set before anything asks it.
  const host_test::TempDir xdg;
  const std::filesystem::path data = xdg.path() / "data";
  const std::filesystem::path config = xdg.path() / "config";
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(config);
  const std::filesystem::path recorder = xdg.path() / "record-url";
  shell::OpenUrlTest::recorded() = xdg.path() / "recorded-url";
  host_test::write_bytes(
      recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + shell::OpenUrlTest::recorded().string() +
                    ".part\" && mv \"" + shell::OpenUrlTest::recorded().string() + ".part\" \"" +
                    shell::OpenUrlTest::recorded().string() + "\"\n");
  std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
  host_test::write_bytes(
      data / "applications" / "kestul-test-recorder.desktop",
      "[Desktop Entry]\nType=Application\nName=URL recorder\nExec=" + recorder.string() +
          " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
  host_test::write_bytes(config / "mimeapps.list",
                         "[Default Applications]\n"
                         "x-scheme-handler/https=kestul-test-recorder.desktop\n");
  g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
  // No system handlers: if the recorder were not found, nothing else may be launched.
  g_setenv("XDG_DATA_DIRS", (xdg.path() / "none").c_str(), TRUE);
  g_setenv("XDG_CONFIG_DIRS", (xdg.path() / "none").c_str(), TRUE);
  return RUN_ALL_TESTS();
}
