/*
 * Unpacks a compressed tar entry by entry, with libarchive's reader feeding its disk writer. For
 * each entry, `place` judges the name and type and rewrites the path to lie under the resolved
 * root; only then is the header written, and copy_data moves the contents. Symbolic links are
 * written before their targets are judged, since where one leads can depend on entries still to
 * come, so check_links walks the finished tree last. The first failure ends the work.
 */
#include "shell/updater/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace shell {
namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

// An entry's path inside the tree, the directory `top` of the archive, without "." parts;
// none when it is absolute, climbs out with ".." or lies outside `top`. The tree's own
// directory is the empty path.
std::optional<std::filesystem::path> inside_path(const char* name, const std::string& top) {
  if (name == nullptr) {
    return std::nullopt;
  }
  const std::filesystem::path path(name);
  if (path.is_absolute()) {
    return std::nullopt;
  }
  // Stays unset until `top` has been passed. With `top` "app", "./app/bin/run" gives "bin/run",
  // "app/" gives the empty path, and "other/run" or an empty name gives none.
  std::optional<std::filesystem::path> relative;
  for (const std::filesystem::path& part : path) {
    // Refused even where it would cancel out, as in "app/a/../b": if "a" were a symbolic link, the
    // path would lead elsewhere than its text says.
    if (part == "..") {
      return std::nullopt;
    }
    // A trailing slash, usual for directories in a tar, shows up as an empty last part.
    if (part == "." || part.empty()) {
      continue;
    }
    if (relative) {
      *relative /= part;
    } else if (part == top) {
      relative.emplace();
    } else {
      return std::nullopt;
    }
  }
  return relative;
}

Status refused(const char* name, const std::string& why) {
  return Status::failure("the archive's entry \"" + std::string(name != nullptr ? name : "") +
                         "\" " + why);
}

Status archive_failure(archive* source, const std::string& doing) {
  const char* text = archive_error_string(source);
  return Status::failure(doing + ": " + (text != nullptr ? text : "unknown error"));
}

bool is_kept_type(mode_t type) { return type == AE_IFREG || type == AE_IFDIR || type == AE_IFLNK; }

// Points the entry at its place under `into`; a hard link's target too.
Status place(archive_entry* entry, const std::string& top, const std::filesystem::path& into) {
  const char* name = archive_entry_pathname(entry);
  const std::optional<std::filesystem::path> relative = inside_path(name, top);
  if (!relative) {
    return refused(name, "lies outside the tree");
  }
  // A hard link is judged by its target, which is named from the archive's root like an entry. It
  // needs the same rewriting, or the writer would look for it relative to the working directory:
  // "app/lib/run" becomes "lib/run" under `into`. An empty result would mean linking to the tree's
  // directory itself.
  if (const char* target = archive_entry_hardlink(entry); target != nullptr) {
    const std::optional<std::filesystem::path> linked = inside_path(target, top);
    if (!linked || linked->empty()) {
      return refused(name, "is a hard link to \"" + std::string(target) + "\", outside the tree");
    }
    archive_entry_set_hardlink(entry, (into / *linked).c_str());
  } else if (!is_kept_type(archive_entry_filetype(entry))) {
    return refused(name, "is a device file, pipe or socket");
  }
  archive_entry_set_pathname(entry, (into / *relative).c_str());
  return success();
}

Status copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    // The block comes with its offset in the file, which is handed on so that the gaps of a sparse
    // file stay in place.
    const int read = archive_read_data_block(reader, &block, &size, &offset);
    if (read == ARCHIVE_EOF) {
      return success();
    }
    // libarchive's codes fall with severity: results below ARCHIVE_WARN are failures, while a mere
    // warning lets the unpacking go on.
    if (read < ARCHIVE_WARN) {
      return archive_failure(reader, "reading the archive");
    }
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
      return archive_failure(writer, "writing the archive's files");
    }
  }
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  // Compares whole path components, so "/opt/app2" is not within "/opt/app" although the text
  // begins alike. The root itself counts as within. Both paths must already be resolved.
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

// Every symbolic link, followed through whatever links it passes, must lead to a place inside
// the tree, whether something is there or not.
Status check_links(const std::filesystem::path& root) {
  std::error_code error;
  // The iterator does not descend through links to directories, so the walk stays in the tree. An
  // error ends the loop and is reported after it.
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_symlink()) {
      continue;
    }
    const std::filesystem::path link = it->path();
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error) {
      break;
    }
    // A relative target counts from the link's own directory, and an absolute one replaces it.
    // With the root "/t", the link "/t/bin/run" to "../lib/run" resolves to "/t/lib/run" and
    // passes; one to "/usr/lib" is refused. The weak form accepts a target that does not exist.
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(link.parent_path() / target, error);
    if (error || !is_within(resolved, root)) {
      return Status::failure("the archive's link \"" + link.lexically_relative(root).string() +
                             "\" to \"" + target.string() +
                             "\" does not lead to a place inside the tree");
    }
  }
  if (error) {
    return Status::failure("cannot read the unpacked tree: " + error.message());
  }
  return success();
}

}  // namespace

Status unpack_archive(int fd, const std::string& top, const std::filesystem::path& into,
                      const std::stop_token& stop) {
  std::error_code error;
  // Resolved once, because is_within compares against resolved paths, and because the writer's
  // symbolic link check would otherwise trip over a link in the way to `into`.
  const std::filesystem::path root = std::filesystem::canonical(into, error);
  if (error) {
    return Status::failure("cannot unpack into " + into.string() + ": " + error.message());
  }
  // The descriptor's position may be anywhere, such as at the end after the file was written.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    return Status::failure("cannot read the downloaded archive from its start");
  }
  const Reader reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_fd(reader.get(), fd, kReadBlock) != ARCHIVE_OK) {
    return archive_failure(reader.get(), "opening the archive");
  }
  // Entries reach this writer with absolute paths under `root`, so libarchive's option that
  // refuses absolute paths cannot be added here.
  const Writer writer(archive_write_disk_new(), archive_write_free);
  // Links already unpacked are never followed by later entries; paths are checked above.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_entry* entry = nullptr;
  for (;;) {
    if (stop.stop_requested()) {
      return Status::failure("the update was stopped");
    }
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) {
      break;
    }
    if (next < ARCHIVE_WARN) {
      return archive_failure(reader.get(), "reading the archive");
    }
    const char* raw_name = archive_entry_pathname(entry);
    // Copied for the messages below, since `place` replaces the entry's pathname.
    const std::string name = raw_name != nullptr ? raw_name : "";
    const std::optional<std::filesystem::path> relative = inside_path(raw_name, top);
    // Any other type under this name would put a file or link where the root directory stands.
    if (relative && relative->empty()) {
      if (archive_entry_filetype(entry) == AE_IFDIR && archive_entry_hardlink(entry) == nullptr) {
        continue;  // the tree's own directory, made by the caller
      }
      return refused(raw_name, "takes the place of the tree's directory");
    }
    if (Status placed = place(entry, top, root); !placed) {
      return placed;
    }
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      return archive_failure(writer.get(), "unpacking " + name);
    }
    // Directories and links carry no data to copy.
    if (archive_entry_size(entry) > 0) {
      if (Status copied = copy_data(reader.get(), writer.get()); !copied) {
        return copied;
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return archive_failure(writer.get(), "unpacking " + name);
    }
  }
  // Closing applies what the writer put off, such as directory times, and can fail itself, so it
  // comes before the last check.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
    return archive_failure(writer.get(), "finishing the unpacked tree");
  }
  return check_links(root);
}

}  // namespace shell
