#pragma once

// What the updater's tests make releases with: minisign keys and signatures made by the real
// minisign, archives written by libarchive (also ones that no packing tool would make), the
// release tool, the loopback release server, and snapshots of trees to compare byte for byte.

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/glib/argv.h"
#include "shell/glib/holders.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace updater_test {

using host_test::read_bytes;
using host_test::write_bytes;

// Runs a program to its end; throws with what it wrote unless it exits with status 0.
inline void run_program(const std::vector<std::string>& argv) {
  std::vector<const char*> args = shell::c_argv(argv);
  shell::UniqueChars output;
  shell::UniqueChars errors;
  int status = 0;
  shell::UniqueError error;
  if (g_spawn_sync(nullptr, const_cast<char**>(args.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, shell::out(output), shell::out(errors), &status,
                   shell::out(error)) == FALSE) {
    throw std::runtime_error(argv.front() + ": " + error->message);
  }
  if (g_spawn_check_wait_status(status, nullptr) == FALSE) {
    throw std::runtime_error(argv.front() + " failed: " + output.get() + errors.get());
  }
}

inline std::string base64(const std::string& bytes) {
  const shell::UniqueChars encoded(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return encoded.get();
}

// A minisign key pair without a password, made by minisign.
struct KeyPair {
  std::filesystem::path secret_file;
  std::string public_key;  // the base64 text of the public key file
};

inline KeyPair make_key_pair(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  run_program({"minisign", "-G", "-W", "-f", "-p", dir / "key.pub", "-s", dir / "key.secret"});
  return {dir / "key.secret", base64(read_bytes(dir / "key.pub"))};
}

// Signs `file` with minisign, over its BLAKE2b-512 hash or, when `legacy`, over the file
// itself; the base64 text of the signature file.
inline std::string sign(const KeyPair& key, const std::filesystem::path& file,
                        const std::string& trusted_comment, bool legacy = false) {
  const std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S", "-q",      "-s", key.secret_file, "-m",
                                file,       "-x", signature, "-t", trusted_comment};
  if (legacy) {
    argv.emplace_back("-l");
  }
  run_program(argv);
  return base64(read_bytes(signature));
}

// One entry of an archive written by write_archive.
struct Entry {
  enum class Kind { file, directory, symlink, hardlink, fifo, device };
  std::string path;
  Kind kind = Kind::file;
  std::string data;  // a file's bytes, or a link's target
  mode_t permissions = 0644;
};

inline Entry file(std::string path, std::string data, mode_t permissions = 0644) {
  return {std::move(path), Entry::Kind::file, std::move(data), permissions};
}
inline Entry directory(std::string path) {
  return {std::move(path), Entry::Kind::directory, "", 0755};
}
inline Entry symlink(std::string path, std::string target) {
  return {std::move(path), Entry::Kind::symlink, std::move(target), 0777};
}
inline Entry hardlink(std::string path, std::string target) {
  return {std::move(path), Entry::Kind::hardlink, std::move(target), 0644};
}

// A gzip-compressed tar archive of exactly these entries, in this order.
inline void write_archive(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  const std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                       archive_write_free);
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const Entry& item : entries) {
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                              archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.path.c_str());
    archive_entry_set_perm(entry.get(), item.permissions);
    switch (item.kind) {
      case Entry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
        break;
      case Entry::Kind::directory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case Entry::Kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), item.data.c_str());
        break;
      case Entry::Kind::hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), item.data.c_str());
        break;
      case Entry::Kind::fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
      case Entry::Kind::device:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    if (item.kind == Entry::Kind::file) {
      archive_write_data(writer.get(), item.data.data(), item.data.size());
    }
  }
  archive_write_close(writer.get());
}

// Every entry under `root` by its relative path: its kind, permissions and bytes or target.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).string();
    const auto permissions = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
    if (entry.is_symlink()) {
      entries[path] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[path] = "directory " + permissions;
    } else {
      entries[path] = "file " + permissions + ": " + read_bytes(entry.path());
    }
  }
  return entries;
}

// The loopback release server, serving the folder `root`; ended by its pid with the object.
class ReleaseServer {
 public:
  explicit ReleaseServer(const std::filesystem::path& root)
      : process_({NODE_EXECUTABLE, RELEASE_SERVER, "--root", root.string()}) {
    const std::string line = process_.read_line();
    const std::string prefix = "listening ";
    if (!line.starts_with(prefix)) {
      throw std::runtime_error("the release server did not start: " + line);
    }
    url_ = line.substr(prefix.size());
  }
  [[nodiscard]] const std::string& url() const { return url_; }
  void stop() { process_.kill_and_reap(); }

 private:
  host_test::Helper process_;
  std::string url_;
};

}  // namespace updater_test
