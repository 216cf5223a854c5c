/*
 * File access for the store on top of GLib: reading a whole file, making its directory and
 * replacing its contents.
 */
#include <gio/gio.h>

#include <cerrno>

#include "shell/glib/holders.h"
#include "shell/store/store_file.h"

namespace shell {
namespace {

constexpr int kPrivateDirectoryMode = 0700;
constexpr int kPrivateFileMode = 0600;

}  // namespace

Result<std::optional<std::string>> read_file(const std::filesystem::path& path) {
  using Read = Result<std::optional<std::string>>;
  UniqueChars contents;
  gsize length = 0;
  UniqueError error;
  if (g_file_get_contents(path.c_str(), out(contents), &length, out(error)) == FALSE) {
    // A missing file is an ordinary case, reported as success without a value; other errors are
    // failures.
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT) != FALSE) {
      return std::optional<std::string>();
    }
    return Read::failure(error->message);
  }
  // Built with the length, so zero bytes within the contents do not cut the text short.
  return std::optional<std::string>(std::string(contents.get(), length));
}

Status make_private_directory(const std::filesystem::path& directory) {
  // An existing directory counts as success and keeps its mode; the mode applies to directories
  // created here.
  if (g_mkdir_with_parents(directory.c_str(), kPrivateDirectoryMode) != 0) {
    return Status::failure("cannot create " + directory.string() + ": " + g_strerror(errno));
  }
  return success();
}

Status replace_file_durably(const std::filesystem::path& path, std::string_view contents) {
  UniqueError error;
  // Consistent means that a crash leaves the old contents or the new, never a mixture; durable
  // means that the data is flushed to disk before the call returns.
  const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                        G_FILE_SET_CONTENTS_DURABLE);
  if (g_file_set_contents_full(path.c_str(), contents.data(), static_cast<gssize>(contents.size()),
                               flags, kPrivateFileMode, out(error)) == FALSE) {
    return Status::failure(error->message);
  }
  return success();
}

}  // namespace shell
