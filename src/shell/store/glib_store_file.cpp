#include <gio/gio.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "shell/glib/callbacks.h"
#include "shell/glib/holders.h"
#include "shell/store/store_file.h"

namespace shell {
namespace {

constexpr int kPrivateDirectoryMode = 0700;
constexpr int kPrivateFileMode = 0600;

struct Replacement {
  std::filesystem::path path;
  std::string contents;
};
using OnReplaced = std::function<void(Status)>;

void replace_on_worker(GTask* task, gpointer /*source*/, gpointer data,
                       GCancellable* /*cancellable*/) {
  const auto& replacement = *static_cast<const Replacement*>(data);
  UniqueError error;
  const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                        G_FILE_SET_CONTENTS_DURABLE);
  if (g_file_set_contents_full(replacement.path.c_str(), replacement.contents.data(),
                               static_cast<gssize>(replacement.contents.size()), flags,
                               kPrivateFileMode, out(error)) == FALSE) {
    g_task_return_error(task, error.release());
    return;
  }
  g_task_return_boolean(task, TRUE);
}

void replaced(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<OnReplaced> done(static_cast<OnReplaced*>(data));
  guarded([&] {
    UniqueError error;
    if (g_task_propagate_boolean(G_TASK(result), out(error)) == FALSE) {
      (*done)(Status::failure(error->message));
      return;
    }
    (*done)(success());
  });
}

}  // namespace

Result<std::optional<std::string>> read_file(const std::filesystem::path& path) {
  using Read = Result<std::optional<std::string>>;
  UniqueChars contents;
  gsize length = 0;
  UniqueError error;
  if (g_file_get_contents(path.c_str(), out(contents), &length, out(error)) == FALSE) {
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT) != FALSE) {
      return std::optional<std::string>();
    }
    return Read::failure(error->message);
  }
  return std::optional<std::string>(std::string(contents.get(), length));
}

Status make_private_directory(const std::filesystem::path& directory) {
  if (g_mkdir_with_parents(directory.c_str(), kPrivateDirectoryMode) != 0) {
    return Status::failure("cannot create " + directory.string() + ": " + g_strerror(errno));
  }
  return success();
}

void replace_file_durably(std::filesystem::path path, std::string contents, OnReplaced done) {
  const auto task = Ref<GTask>::adopt(g_task_new(
      nullptr, nullptr, replaced, std::make_unique<OnReplaced>(std::move(done)).release()));
  g_task_set_task_data(
      task.get(),
      std::make_unique<Replacement>(Replacement{std::move(path), std::move(contents)}).release(),
      [](gpointer data) { delete static_cast<Replacement*>(data); });
  g_task_run_in_thread(task.get(), replace_on_worker);
}

}  // namespace shell
