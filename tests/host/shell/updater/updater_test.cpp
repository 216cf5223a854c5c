/*
 * Drives an Updater end to end against a release server on loopback: check() asks for a manifest,
 * and install() takes the offered release and replaces the installed tree. The fixture keeps an
 * installed 0.0.3 tree, a 0.0.4 tree to pack, a signing key pair and the served folder inside one
 * temporary directory. Most tests first put a manifest and an archive into that folder, through
 * the release tool or by hand, then check or install, then look at the result and the trees on
 * disk. Loops that change the tree put it back between cases.
 */
#include "shell/updater/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "release_kit.h"
#include "shell/glib/holders.h"
#include "shell/updater/file_descriptor.h"

namespace shell {
namespace {

using nlohmann::json;
using updater_test::file;
using updater_test::KeyPair;
using updater_test::make_key_pair;
using updater_test::read_bytes;
using updater_test::snapshot;
using updater_test::write_bytes;

// `path` inside the tree of an archive of release 0.0.4.
std::string in_release(const std::string& path) { return "kestul-0.0.4/" + path; }

// The platform key as a manifest spells it, such as linux-x86_64, taken from uname so that the
// tests follow the machine they run on.
std::string platform() {
  struct utsname system {};
  ::uname(&system);
  return std::string("linux-") + system.machine;
}

// An installed tree at lib/app, a release server on loopback serving the folder served/, and
// the key pair that releases are signed with.
class UpdaterTest : public testing::Test {
 protected:
  // The members, the server among them, are already built when this body runs. libnew.so exists in
  // the new tree alone, so equal snapshots after an install show that added files arrive too.
  UpdaterTest() {
    std::filesystem::create_directories(served_);
    make_tree(tree_, "0.0.3");
    make_tree(new_tree_, "0.0.4");
    write_bytes(new_tree_ / "lib/libnew.so", "new library");
  }

  // Both trees get the same paths, and the version is part of each regular file's text, so the
  // contents tell a 0.0.3 tree from a 0.0.4 one.
  static void make_tree(const std::filesystem::path& root, const std::string& version) {
    std::filesystem::create_directories(root / "lib");
    std::filesystem::create_directories(root / "resources");
    // This is the install marker named in settings(); without it an install is refused.
    write_bytes(root / "installed-tree", "app " + version + "\n");
    write_bytes(root / "program", "program " + version);
    std::filesystem::permissions(root / "program", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    write_bytes(root / "lib/libapp.so", "library " + version);
    write_bytes(root / "resources/sidecar.mjs", "sidecar " + version);
    // The target is relative to resources/, so the link leads to the program of its own tree
    // wherever that tree is moved.
    std::filesystem::create_symlink("../program", root / "resources/program");
  }

  // The placeholders in double braces are left for the updater to fill in. Both markers are names
  // of files directly inside install_dir.
  [[nodiscard]] UpdaterSettings settings() const {
    return {
        .endpoint = server_.url() +
                    "/api/releases/latest?target={{target}}&arch={{arch}}"
                    "&current_version={{current_version}}",
        .current_version = "0.0.3",
        .public_key = key_.public_key,
        .install_dir = tree_,
        .install_marker = "installed-tree",
        .package_marker = "installed-by-package-manager",
        .release_name = "kestul",
    };
  }

  // Turns a refused creation into an exception, so the test fails with the updater's own message
  // instead of going on with a Result that holds no value.
  [[nodiscard]] Updater updater() const {
    Result<Updater> made = Updater::create(settings());
    if (!made) {
      throw std::runtime_error(made.error());
    }
    return std::move(*made);
  }

  // A release of the new tree made by the release tool; the archive's name.
  std::string release(const std::string& version, const KeyPair& key, bool legacy = false) {
    // The tool is given new_tree_ whatever the version is, so a release called 0.0.2 is made from
    // the 0.0.4 files too. It writes into served_, and the URL base makes the archive's address
    // point at the loopback server.
    std::vector<std::string> argv{RELEASE_TOOL,  "--tree", new_tree_,       "--version",
                                  version,       "--key",  key.secret_file, "--url-base",
                                  server_.url(), "--out",  served_};
    if (legacy) {
      argv.emplace_back("--legacy");
    }
    updater_test::run_program(argv);
    return "kestul-" + version + "-" + platform() + ".tar.gz";
  }

  // A release of an archive made here, signed by minisign with `comment`, offered in the
  // manifest form for one platform.
  void release_archive(const std::vector<updater_test::Entry>& entries, const std::string& version,
                       const std::string& comment) {
    // Goes round the release tool so that entries and trusted comment can be chosen freely, even a
    // path that leaves the tree. The archive must be written before it is signed, as the signature
    // is made from the file. Signing with key_ means that a refusal has to come from something
    // other than a foreign key.
    updater_test::write_archive(served_ / "made.tar.gz", entries);
    write_manifest({{"version", version},
                    {"url", server_.url() + "/made.tar.gz"},
                    {"signature", updater_test::sign(key_, served_ / "made.tar.gz", comment)}});
  }

  void write_manifest(const json& manifest) {
    write_bytes(served_ / "latest.json", manifest.dump());
  }

  // Offers the current manifest's release for this platform from another address.
  void move_release_to(const std::string& url) {
    // Needs a manifest in the platforms form, so release() has to run first. The signature stays
    // as it was and the address alone changes.
    json moved = manifest();
    moved["platforms"][platform()]["url"] = url;
    write_manifest(moved);
  }

  // An address on the release server that redirects to `target`.
  [[nodiscard]] std::string redirect_to(const std::string& target) const {
    // The target becomes a query value, so characters such as ':', '/' and '&' must be escaped; a
    // bare '&' would end the value early.
    UniqueChars escaped(g_uri_escape_string(target.c_str(), nullptr, FALSE));
    return server_.url() + "/redirect?to=" + escaped.get();
  }

  [[nodiscard]] json manifest() const { return json::parse(read_bytes(served_ / "latest.json")); }

  // The listing includes the tree itself, and its order is not fixed.
  [[nodiscard]] std::vector<std::string> beside_tree() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree_.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // An error from check() and an empty offer get texts of their own, so a test that expects an
  // install error cannot mistake one of them for it. The empty stop tokens never ask for a stop.
  Status check_and_install() {
    const Updater updater = this->updater();
    Result<std::optional<Release>> offered = updater.check({});
    if (!offered) {
      return Status::failure("check: " + offered.error());
    }
    if (!offered->has_value()) {
      return Status::failure("nothing offered");
    }
    // The first star opens the Result and the second the optional, which is why both were tested
    // above.
    return updater.install(**offered, {});
  }

  // The order of these members matters: the paths are derived from dir_, and the server takes
  // served_. Destruction runs the other way, so the server goes before the directory is removed.
  host_test::TempDir dir_;
  std::filesystem::path served_ = dir_.path() / "served";
  std::filesystem::path tree_ = dir_.path() / "lib/app";
  std::filesystem::path new_tree_ = dir_.path() / "new";
  KeyPair key_ = make_key_pair(dir_.path() / "keys/release");
  updater_test::ReleaseServer server_{served_};
};

TEST_F(UpdaterTest, AskesTheEndpointWithItsPlaceholdersFilledAndTakes204AsNothingNewer) {
  // Nothing has been released at this point, so there is no manifest to serve, and that has to
  // read as success with an empty optional.
  const Result<std::optional<Release>> offered = updater().check({});
  ASSERT_TRUE(offered.ok()) << offered.error();
  EXPECT_FALSE(offered->has_value());
  struct utsname system {};
  ::uname(&system);
  // The whole log is compared, so one check must make exactly one request.
  EXPECT_EQ(read_bytes(served_ / "requests.log"),
            std::string("/api/releases/latest?target=linux&arch=") + system.machine +
                "&current_version=0.0.3\n");
}

TEST_F(UpdaterTest, OffersNothingThatIsNotNewer) {
  // The cases are an equal version, an older one, a pre-release that sorts below 0.0.3, and build
  // metadata, which precedence ignores. All are properly signed releases, so the version is the
  // reason for offering nothing.
  for (const std::string version : {"0.0.3", "0.0.2", "0.0.3-rc.1", "0.0.3+rebuilt"}) {
    release(version, key_);
    const Result<std::optional<Release>> offered = updater().check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    EXPECT_FALSE(offered->has_value()) << version;
  }
}

TEST_F(UpdaterTest, InstallsANewerReleaseSignedEitherWayInPlaceOfTheTree) {
  for (const bool legacy : {true, false}) {
    const std::string archive = release("0.0.4", key_, legacy);
    const Updater updater = this->updater();
    const Result<std::optional<Release>> offered = updater.check({});
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->version, "0.0.4");
    EXPECT_EQ((*offered)->url, server_.url() + "/" + archive);
    // Opened before the install, so the descriptor refers to the old file, much as a running
    // program holds its own executable. It can still read the old text afterwards only if the
    // update puts a new file in place and does not write into the old one.
    const FileDescriptor held(::open((tree_ / "program").c_str(), O_RDONLY | O_CLOEXEC));

    const Status installed = updater.install(**offered, {});
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(snapshot(tree_), snapshot(new_tree_));
    // Compares the mode of the root directory itself, which would differ if the tree were put in
    // place with the tight mode of a temporary directory.
    EXPECT_EQ(std::filesystem::status(tree_).permissions(),
              std::filesystem::status(new_tree_).permissions());
    // The tree is alone in its folder again, so the update left no working directory behind.
    EXPECT_EQ(beside_tree(), std::vector<std::string>{"app"});
    // What the running program holds open stays as it was.
    std::string old(64, '\0');
    // pread returns the number of bytes read, here 13 for "program 0.0.3", and the buffer of 64 is
    // cut to that length before the comparison.
    old.resize(static_cast<std::size_t>(::pread(held.get(), old.data(), old.size(), 0)));
    EXPECT_EQ(old, "program 0.0.3");

    // The second pass needs a 0.0.3 tree to replace; after the first one the new files are in
    // place.
    std::filesystem::remove_all(tree_);
    make_tree(tree_, "0.0.3");
  }
}

TEST_F(UpdaterTest, FollowsARedirectToTheArchive) {
  const std::string archive = release("0.0.4", key_);
  // The manifest now names the redirecting address while the signature is unchanged, so the
  // signature is tied to the archive and not to where it was fetched.
  move_release_to(redirect_to(server_.url() + "/" + archive));
  const Status installed = check_and_install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(snapshot(tree_), snapshot(new_tree_));
}

// The offer function sets up one case by changing the served folder, the tree or both. The error
// is searched for anywhere in the message, since some messages begin with a path or an address.
struct FailedInstall {
  std::string name;
  std::function<void()> offer;
  std::string error;
};

TEST_F(UpdaterTest, FailedInstallsLeaveTheTreeByteForByteAsItWas) {
  const KeyPair other_key = make_key_pair(dir_.path() / "keys/other");
  // These entries are acceptable on their own, so whatever a case adds must cause the refusal. The
  // added entry goes last, and the text "planted" would show up in the tree if earlier files were
  // written there before the bad entry was reached.
  const auto good_entries = std::vector<updater_test::Entry>{
      file(in_release("program"), "planted"), file(in_release("lib/libapp.so"), "planted"),
      file(in_release("installed-tree"), "x")};
  const auto with = [&](updater_test::Entry entry) {
    auto entries = good_entries;
    entries.push_back(std::move(entry));
    return entries;
  };
  for (const FailedInstall& test : std::vector<FailedInstall>{
           {"signed with another key", [&] { release("0.0.4", other_key); },
            "the signature was made with key "},
           {"a corrupted archive",
            [&] {
              const std::string name = release("0.0.4", key_);
              std::fstream archive(served_ / name, std::ios::in | std::ios::out | std::ios::binary);
              // Overwrites the byte at offset 100 after signing. Opening the file for both reading
              // and writing keeps the rest of it; opening for writing alone would empty it.
              archive.seekp(100);
              archive.put('\x55');
            },
            "the signature does not match the archive"},
           {"an older signed archive offered as newer",
            [&] {
              // Archive and signature belong together and are those of 0.0.2; the manifest alone
              // is raised to 0.0.4. The signature does not cover the manifest, so the version in
              // the signed trusted comment is what gives the replay away.
              release("0.0.2", key_);
              json replayed = manifest();
              replayed["version"] = "0.0.4";
              write_manifest(replayed);
            },
            "the signature's trusted comment names version 0.0.2, not the offered 0.0.4"},
           {"a trusted comment that names no version",
            [&] { release_archive(good_entries, "0.0.4", "timestamp:1\tfile:made.tar.gz"); },
            "the signature's trusted comment names no version"},
           {"an entry with ../",
            [&] {
              // Unpacked at lib/app, this path climbs out of resources, app and lib and would land
              // on "escape" in the temporary directory, the place looked at after each case.
              release_archive(with(file(in_release("resources/../../../escape"), "x")), "0.0.4",
                              "version:0.0.4");
            },
            "the archive's entry \"kestul-0.0.4/resources/../../../escape\" lies outside the "
            "tree"},
           {"an entry with an absolute path",
            [&] {
              // Names the same "escape" file directly, without any climbing.
              release_archive(with(file((dir_.path() / "escape").string(), "x")), "0.0.4",
                              "version:0.0.4");
            },
            "lies outside the tree"},
           {"a link that leaves the tree",
            [&] {
              // A relative link target counts from the folder of the link, so three steps up from
              // lib/app/resources again lead to the temporary directory.
              release_archive(
                  with(updater_test::symlink(in_release("resources/up"), "../../../escape")),
                  "0.0.4", "version:0.0.4");
            },
            "the archive's link \"resources/up\" to \"../../../escape\" does not lead to a place "
            "inside the tree"},
           {"a signed file that is no archive",
            [&] {
              // The signature fits these bytes and names the offered version, so the refusal has
              // to come from opening the archive.
              write_bytes(served_ / "made.tar.gz", "not an archive");
              write_manifest({{"version", "0.0.4"},
                              {"url", server_.url() + "/made.tar.gz"},
                              {"signature", updater_test::sign(key_, served_ / "made.tar.gz",
                                                               "version:0.0.4")}});
            },
            "opening the archive: "},
           {"an archive that is not there",
            [&] {
              release("0.0.4", key_);
              move_release_to(server_.url() + "/missing.tar.gz");
            },
            "/missing.tar.gz: the server answered HTTP status 404"},
           {"a redirect away from HTTP",
            [&] {
              // The archive exists at that path and is properly signed, so the scheme of the
              // redirect is what stops the install.
              const std::string archive = release("0.0.4", key_);
              move_release_to(redirect_to("file://" + (served_ / archive).string()));
            },
            "in Location response header"},
           {"an archive whose tree is named for another version",
            [&] {
              // Entries must lie under the release name and the offered version, here
              // kestul-0.0.4.
              release_archive({file("kestul-0.0.5/program", "planted")}, "0.0.4", "version:0.0.4");
            },
            "the archive's entry \"kestul-0.0.5/program\" lies outside the tree"},
           {"a tree that the package manager installed",
            [&] {
              release("0.0.4", key_);
              write_bytes(tree_ / "installed-by-package-manager", "");
            },
            " was installed by the system's package manager, which updates it"},
           {"a build tree",
            [&] {
              release("0.0.4", key_);
              std::filesystem::remove(tree_ / "installed-tree");
            },
            "is not an installed tree (it holds no installed-tree), and only an installed tree is "
            "replaced"},
       }) {
    test.offer();
    // Taken after the offer, because the last two cases change the tree themselves.
    const auto before = snapshot(tree_);
    const Status installed = check_and_install();
    ASSERT_FALSE(installed.ok()) << test.name;
    EXPECT_NE(installed.error().find(test.error), std::string::npos)
        << test.name << ": " << installed.error();
    EXPECT_EQ(snapshot(tree_), before) << test.name;
    EXPECT_EQ(beside_tree(), std::vector<std::string>{"app"}) << test.name;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "escape")) << test.name;

    // A marker added or removed by one case, or a manifest left in the served folder, would decide
    // the outcome of the next, so both folders are built anew.
    std::filesystem::remove_all(tree_);
    make_tree(tree_, "0.0.3");
    std::filesystem::remove_all(served_);
    std::filesystem::create_directories(served_);
  }
}

TEST_F(UpdaterTest, TellsATreeThatThePackageManagerInstalled) {
  EXPECT_FALSE(updater().installed_by_package_manager());
  // The marker is empty: its presence counts, not its content.
  write_bytes(tree_ / "installed-by-package-manager", "");
  EXPECT_TRUE(updater().installed_by_package_manager());
}

TEST_F(UpdaterTest, RemovesWhatAKilledUpdateLeftBesideAnInstalledTreeWhenItChecks) {
  const std::filesystem::path beside = tree_.parent_path();
  const auto leave = [&] {
    // The names are a dot, the tree's name, ".update-" and six characters. Both folders hold a
    // file, so removing them has to reach their contents.
    for (const std::string name : {".app.update-Xy12Zw", ".app.update-Ab34Cd"}) {
      std::filesystem::create_directories(beside / name / "lib");
      write_bytes(beside / name / "lib/libapp.so", "half an update");
    }
    // Not what an update leaves: other names, and a link whatever its name.
    std::filesystem::create_directories(beside / ".app.update-longer1");
    // The ending fits, but the name belongs to a tree other than app.
    std::filesystem::create_directories(beside / ".other.update-Ab34Cd");
    // The link's name fits the pattern, and its target is one of the folders that get removed. It
    // must survive even though it then leads nowhere.
    std::filesystem::create_directory_symlink(beside / ".app.update-Ab34Cd",
                                              beside / ".app.update-Link56");
  };
  leave();
  // Nothing is on offer here, so a plain check is enough to start the removal.
  ASSERT_TRUE(updater().check({}).ok());
  std::vector<std::string> left = beside_tree();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".app.update-Link56", ".app.update-longer1",
                                            ".other.update-Ab34Cd", "app"}));

  // Beside a build tree nothing is removed.
  for (const std::string& name : left) {
    // Clears the survivors before leave() runs again, as creating the link fails while one of that
    // name exists. remove_all takes away the link itself and does not follow it.
    if (name != "app") {
      std::filesystem::remove_all(beside / name);
    }
  }
  std::filesystem::remove(tree_ / "installed-tree");
  leave();
  ASSERT_TRUE(updater().check({}).ok());
  // The six are the tree, the two update folders, the two folders with other names and the link.
  EXPECT_EQ(beside_tree().size(), 6U);
}

TEST_F(UpdaterTest, ReportsAFailedCheck) {
  struct Case {
    std::string name;
    std::function<void()> serve;
    std::string error;
  };
  for (const Case& test : std::vector<Case>{
           {"a status outside the success range",
            [&] { write_bytes(served_ / "latest.status", "500"); },
            "the service answered HTTP status 500"},
           {"a body that is not a manifest", [&] { write_bytes(served_ / "latest.json", "{\"v"); },
            "the release manifest is not JSON: "},
           {"no entry for this platform",
            [&] {
              // The braces build an object with one foreign key, so "platforms" itself is well
              // formed and the lookup for this machine is what fails.
              write_manifest({{"version", "0.0.4"}, {"platforms", {{"plan9-mips", {}}}}});
            },
            "the release manifest has no entry for " + platform()},
       }) {
    test.serve();
    const Result<std::optional<Release>> offered = updater().check({});
    ASSERT_FALSE(offered.ok()) << test.name;
    EXPECT_NE(offered.error().find(test.error), std::string::npos)
        << test.name << ": " << offered.error();
    // A latest.status left behind would decide the next case's answer as well.
    std::filesystem::remove_all(served_);
    std::filesystem::create_directories(served_);
  }
}

TEST_F(UpdaterTest, ReportsAnUnreachableService) {
  const Updater updater = this->updater();
  // Stopped after the updater is made, so the failure belongs to the check and not to the
  // creation.
  server_.stop();
  const Result<std::optional<Release>> offered = updater.check({});
  ASSERT_FALSE(offered.ok());
  EXPECT_TRUE(offered.error().starts_with(server_.url() + "/api/releases/latest?target=linux"))
      << offered.error();
  EXPECT_NE(offered.error().find("127.0.0.1"), std::string::npos) << offered.error();
}

TEST_F(UpdaterTest, StopsWhenAskedTo) {
  release("0.0.4", key_);
  const Updater updater = this->updater();
  // Runs without a stop, so that install() below gets a real offer and could succeed if it ignored
  // the token.
  const Result<std::optional<Release>> offered = updater.check({});
  ASSERT_TRUE(offered.ok() && offered->has_value());
  std::stop_source stop;
  // Requested before either call starts, so the result does not depend on timing.
  stop.request_stop();
  const auto before = snapshot(tree_);
  EXPECT_EQ(updater.check(stop.get_token()).error(), "the transfer was stopped");
  EXPECT_EQ(updater.install(**offered, stop.get_token()).error(), "the transfer was stopped");
  EXPECT_EQ(snapshot(tree_), before);
}

TEST_F(UpdaterTest, RefusesToStartWithoutAKeyOrAVersion) {
  // Each case spoils one field in a fresh copy of working settings, so that field has to be the
  // cause of the error.
  UpdaterSettings bad_key = settings();
  bad_key.public_key = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
  EXPECT_EQ(Updater::create(bad_key).error(),
            "the update key: the public key does not have the 2 lines of a minisign file, the "
            "first an untrusted comment");
  UpdaterSettings no_key = settings();
  no_key.public_key.clear();
  EXPECT_EQ(Updater::create(no_key).error(),
            "this build has no update key, so it never updates itself");
  UpdaterSettings bad_version = settings();
  // A semantic version needs three numbers, and this one has two.
  bad_version.current_version = "0.3";
  EXPECT_EQ(Updater::create(bad_version).error(),
            "the running version \"0.3\" is not a semantic version");
}

}  // namespace
}  // namespace shell
