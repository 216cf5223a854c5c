// HTTP through libsoup, which WebKit already loads into the process: the update check adds no
// HTTP or TLS stack of its own to every start. Transfers run on the caller's thread (a worker),
// each with a session of its own, since a session belongs to the thread that made it.
#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <stop_token>
#include <utility>

#include "shell/glib/holders.h"
#include "shell/updater/http_fetch.h"

namespace shell {
namespace {

using Sink = std::function<bool(const char* data, std::size_t size)>;

// Connecting, or waiting for the next bytes, for a minute without progress: stalled.
constexpr guint kStalledSeconds = 60;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

bool is_http(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  return (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
         host != nullptr && *host != '\0';
}

Result<long> failed(const std::string& url, const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE) {
    return Result<long>::failure("the transfer was stopped");
  }
  return Result<long>::failure(url + ": " + error->message);
}

// Runs one GET, handing the body to `sink` piece by piece; the answer's status. Redirects are
// followed by the session (over HTTP and HTTPS only: it speaks nothing else).
Result<long> transfer(const std::string& url, const Sink& sink, std::stop_token stop) {
  UniqueError error;
  Unique<GUri, g_uri_unref> uri(
      g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), out(error)));
  if (!uri) {
    return failed(url, error.get());
  }
  if (!is_http(uri.get())) {
    return Result<long>::failure(url + ": only http and https addresses are fetched");
  }
  const auto cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  const std::stop_callback on_stop(std::move(stop),
                                   [&cancellable] { g_cancellable_cancel(cancellable.get()); });
  const auto session =
      Ref<SoupSession>::adopt(soup_session_new_with_options("timeout", kStalledSeconds, nullptr));
  const auto message =
      Ref<SoupMessage>::adopt(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
  const auto body = Ref<GInputStream>::adopt(
      soup_session_send(session.get(), message.get(), cancellable.get(), out(error)));
  if (!body) {
    return failed(url, error.get());
  }
  std::array<char, kChunk> buffer{};
  for (;;) {
    const gssize read = g_input_stream_read(body.get(), buffer.data(), buffer.size(),
                                            cancellable.get(), out(error));
    if (read < 0) {
      return failed(url, error.get());
    }
    if (read == 0) {
      break;
    }
    if (!sink(buffer.data(), static_cast<std::size_t>(read))) {
      return Result<long>::failure(url + ": the body could not be kept");
    }
  }
  return static_cast<long>(soup_message_get_status(message.get()));
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno != EINTR) {
      return false;
    }
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return true;
}

}  // namespace

Result<HttpAnswer> http_get(const std::string& url, std::stop_token stop) {
  HttpAnswer answer;
  const Result<long> status = transfer(
      url,
      [&answer](const char* data, std::size_t size) {
        answer.body.append(data, size);
        return true;
      },
      std::move(stop));
  if (!status) {
    return Result<HttpAnswer>::failure(status.error());
  }
  answer.status = *status;
  return answer;
}

Result<FileDescriptor> http_download(const std::string& url, std::stop_token stop) {
  FileDescriptor file(::open(g_get_tmp_dir(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.get() < 0) {
    return Result<FileDescriptor>::failure(std::string("cannot make a temporary file in ") +
                                           g_get_tmp_dir() + ": " + g_strerror(errno));
  }
  int write_error = 0;
  const Result<long> status = transfer(
      url,
      [&file, &write_error](const char* data, std::size_t size) {
        if (!write_all(file.get(), data, size)) {
          write_error = errno;
          return false;
        }
        return true;
      },
      std::move(stop));
  if (write_error != 0) {
    return Result<FileDescriptor>::failure("cannot write the download to a temporary file: " +
                                           std::string(g_strerror(write_error)));
  }
  if (!status) {
    return Result<FileDescriptor>::failure(status.error());
  }
  if (*status < 200 || *status > 299) {
    return Result<FileDescriptor>::failure(url + ": the server answered HTTP status " +
                                           std::to_string(*status));
  }
  return file;
}

}  // namespace shell
