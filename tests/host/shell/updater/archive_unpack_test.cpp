/*
 * Writes real gzip-compressed tar archives, unpacks them through a file descriptor into a
 * temporary tree and compares what lands on disk. The fixture's unpack method does all three steps
 * for most tests, while the cut-archive test does them by hand because it must damage the file in
 * between. Accepted archives are checked with a snapshot of the whole tree. Refused ones are
 * checked by their error text and by looking for files that escaped the tree.
 */
#include "shell/updater/archive_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "release_kit.h"
#include "shell/updater/file_descriptor.h"

namespace shell {
namespace {

using updater_test::directory;
using updater_test::Entry;
using updater_test::file;
using updater_test::hardlink;
using updater_test::snapshot;
using updater_test::symlink;

// The directory at the top of the archives that holds the tree.
const std::string& top() {
  static const std::string name = "app-1.0.0";
  return name;
}

// `path` inside the archive's tree.
std::string in_tree(const std::string& path) { return top() + "/" + path; }

class ArchiveUnpack : public testing::Test {
 protected:
  // The members are initialised before this body runs, so tree_ already names a path in the
  // temporary directory. The tree starts out existing and empty.
  ArchiveUnpack() { std::filesystem::create_directory(tree_); }

  Status unpack(const std::vector<Entry>& entries, const std::stop_token& stop = {}) {
    updater_test::write_archive(archive_, entries);
    // The descriptor is opened after the archive is complete, so reading starts at offset 0, and
    // it stays open until unpack_archive has returned.
    const FileDescriptor fd(::open(archive_.c_str(), O_RDONLY | O_CLOEXEC));
    return unpack_archive(fd.get(), top(), tree_, stop);
  }

  // This must stay the first member: the two paths below are computed from it, and members are
  // initialised in order of declaration.
  host_test::TempDir dir_;
  std::filesystem::path tree_ = dir_.path() / "tree";
  std::filesystem::path archive_ = dir_.path() / "release.tar.gz";
};

TEST_F(ArchiveUnpack, UnpacksFilesDirectoriesAndLinksInsideTheTree) {
  // Entries come with and without a leading "./", and lib and resources have no directory entry of
  // their own, so unpacking has to create these parents. The ELF bytes are passed with a length of
  // 6 because they contain a zero byte, and the literal is split after \x7f because the E of ELF
  // would otherwise be read as another hex digit.
  const Status unpacked = unpack({
      directory("./" + top() + "/"),
      directory(in_tree("bin/")),
      file("./" + in_tree("bin/program"), "#!/bin/sh\n", 0755),
      file(in_tree("lib/libx.so.1"), std::string("\x7f"
                                                 "ELF\0\1",
                                                 6)),
      symlink(in_tree("lib/libx.so"), "libx.so.1"),
      symlink(in_tree("resources/program"), "../bin/program"),
      symlink(in_tree("itself"), "."),
      symlink(in_tree("later"), "not/there/yet"),
      hardlink(in_tree("lib/same"), in_tree("lib/libx.so.1")),
      file(in_tree("setuid"), "s", 04755),
  });
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  // Gives permissions in the same decimal form as snapshot: 0644 becomes "420" and 0755 becomes
  // "493".
  const auto mode = [](std::filesystem::perms perms) {
    return std::to_string(static_cast<int>(perms));
  };
  using std::filesystem::perms;
  const std::string plain =
      mode(perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  // The entry packed with mode 04755 is expected with this value too, so the set-user-ID bit must
  // be dropped: "493", not "2541".
  const std::string executable = mode(perms::owner_all | perms::group_read | perms::group_exec |
                                      perms::others_read | perms::others_exec);
  EXPECT_EQ(snapshot(tree_), (std::map<std::string, std::string>{
                                 {"bin", "directory " + executable},
                                 {"bin/program", "file " + executable + ": #!/bin/sh\n"},
                                 {"lib", "directory " + executable},
                                 {"lib/libx.so", "link to libx.so.1"},
                                 {"lib/libx.so.1", "file " + plain + ": " +
                                                       std::string("\x7f"
                                                                   "ELF\0\1",
                                                                   6)},
                                 {"lib/same", "file " + plain + ": " +
                                                  std::string("\x7f"
                                                              "ELF\0\1",
                                                              6)},
                                 {"resources", "directory " + executable},
                                 {"resources/program", "link to ../bin/program"},
                                 {"itself", "link to ."},
                                 {"later", "link to not/there/yet"},
                                 {"setuid", "file " + executable + ": s"},
                             }));
  // The snapshot shows equal bytes for a copy and for a hard link, so only the link count proves
  // that both names share one file.
  EXPECT_EQ(std::filesystem::hard_link_count(tree_ / "lib/same"), 2U);
}

// One archive that must fail. The error is looked for as a part of the message, so a case may give
// just the piece that matters.
struct RefusedArchive {
  std::string name;
  std::vector<Entry> entries;
  std::string error;
};

TEST_F(ArchiveUnpack, RefusesWhatWouldReachOutsideTheTree) {
  // This directory is a sibling of the tree, so links such as "../../outside" from bin lead to a
  // place that really exists, and a file written through one would show up here.
  const std::filesystem::path outside = dir_.path() / "outside";
  std::filesystem::create_directory(outside);
  const std::string absolute = (outside / "absolute").string();
  // Link targets must be judged by following other links, not by text alone. With b leading to
  // ".", the target "b/../outside" looks like "outside" within the tree, but b/.. is really the
  // tree's parent, so it reaches the sibling directory. The loop case leaves out which of its two
  // links is named. In the case of a file through a link, the expected error names the file entry,
  // not the link before it.
  for (const RefusedArchive& test : std::vector<RefusedArchive>{
           {"beside the tree's directory",
            {directory(top() + "/"), file("other/escape", "x")},
            "the archive's entry \"other/escape\" lies outside the tree"},
           {"at the top without the tree's directory",
            {file("escape", "x")},
            "the archive's entry \"escape\" lies outside the tree"},
           {"a file in place of the tree's directory",
            {file(top(), "x")},
            "the archive's entry \"" + top() + "\" takes the place of the tree's directory"},
           {"parent",
            {file(in_tree("../escape"), "x")},
            "the archive's entry \"" + in_tree("../escape") + "\" lies outside the tree"},
           {"parent inside a path",
            {file(in_tree("bin/../../escape"), "x")},
            "the archive's entry \"" + in_tree("bin/../../escape") + "\" lies outside the tree"},
           {"parent as a directory",
            {directory("../")},
            "the archive's entry \"../\" lies outside the tree"},
           {"absolute",
            {file(absolute, "x")},
            "the archive's entry \"" + absolute + "\" lies outside the tree"},
           {"link to an absolute place",
            {symlink(in_tree("etc"), "/etc")},
            R"(the archive's link "etc" to "/etc" does not lead to a place inside the tree)"},
           {"link upwards",
            {file(in_tree("bin/program"), "p"), symlink(in_tree("bin/up"), "../../outside")},
            "the archive's link \"bin/up\" to \"../../outside\" does not lead to a place inside "
            "the tree"},
           {"link upwards to nothing yet",
            {symlink(in_tree("up"), "../not-yet")},
            R"(the archive's link "up" to "../not-yet" does not lead to a place inside the tree)"},
           {"link upwards through another link",
            {symlink(in_tree("b"), "."), symlink(in_tree("c"), "b/../outside")},
            "the archive's link \"c\" to \"b/../outside\" does not lead to a place inside the "
            "tree"},
           {"links in a loop",
            {symlink(in_tree("a"), "b"), symlink(in_tree("b"), "a")},
            "does not lead to a place inside the tree"},
           {"file through a link",
            {symlink(in_tree("d"), outside.string()), file(in_tree("d/planted"), "x")},
            "unpacking " + in_tree("d/planted") + ": "},
           {"hard link upwards",
            {hardlink(in_tree("hard"), "../outside/absolute")},
            "the archive's entry \"" + in_tree("hard") +
                R"(" is a hard link to "../outside/absolute", outside the tree)"},
           {"hard link beside the tree's directory",
            {hardlink(in_tree("hard"), "other")},
            "the archive's entry \"" + in_tree("hard") +
                R"(" is a hard link to "other", outside the tree)"},
           {"hard link to an absolute place",
            {hardlink(in_tree("hard"), "/etc/passwd")},
            "the archive's entry \"" + in_tree("hard") +
                R"(" is a hard link to "/etc/passwd", outside the tree)"},
           {"pipe",
            {Entry{in_tree("pipe"), Entry::Kind::fifo, "", 0644}},
            "the archive's entry \"" + in_tree("pipe") + "\" is a device file, pipe or socket"},
           {"device",
            {Entry{in_tree("null"), Entry::Kind::device, "", 0666}},
            "the archive's entry \"" + in_tree("null") + "\" is a device file, pipe or socket"},
       }) {
    const Status unpacked = unpack(test.entries);
    ASSERT_FALSE(unpacked.ok()) << test.name;
    EXPECT_NE(unpacked.error().find(test.error), std::string::npos)
        << test.name << ": " << unpacked.error();
    // The message alone would not show that something was written before the refusal, so the disk
    // is checked as well. From the tree, both "../escape" and "bin/../../escape" resolve to the
    // "escape" path tested next.
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << test.name;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "escape")) << test.name;
    // A refused archive may leave entries behind, so each case gets a fresh tree. Removing the
    // tree deletes symbolic links themselves and does not follow them to the outside directory.
    std::filesystem::remove_all(tree_);
    std::filesystem::create_directory(tree_);
  }
}

TEST_F(ArchiveUnpack, RefusesACutArchive) {
  // The unpack helper would write the archive anew, so this test writes, halves and opens the file
  // itself. Half of the compressed file ends in the middle of the gzip stream, while the header of
  // the entry promises 1048576 bytes.
  updater_test::write_archive(archive_, {file(in_tree("big"), std::string(1 << 20, 'b'))});
  std::filesystem::resize_file(archive_, std::filesystem::file_size(archive_) / 2);
  const FileDescriptor fd(::open(archive_.c_str(), O_RDONLY | O_CLOEXEC));
  const Status unpacked = unpack_archive(fd.get(), top(), tree_, {});
  ASSERT_FALSE(unpacked.ok());
  EXPECT_TRUE(unpacked.error().starts_with("reading the archive: ")) << unpacked.error();
}

TEST_F(ArchiveUnpack, StopsWhenAskedTo) {
  std::stop_source stop;
  // Stopping before the call makes the outcome independent of timing. The archive itself is valid,
  // so the request is the sole reason to fail, and not even the first file may appear.
  stop.request_stop();
  const Status unpacked = unpack({file(in_tree("a"), "a")}, stop.get_token());
  ASSERT_FALSE(unpacked.ok());
  EXPECT_EQ(unpacked.error(), "the update was stopped");
  EXPECT_TRUE(std::filesystem::is_empty(tree_));
}

}  // namespace
}  // namespace shell
