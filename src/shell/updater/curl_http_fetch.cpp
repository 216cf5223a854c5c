/*
 * Fetches a URL with libcurl, either into memory or into a nameless temporary file. Both public
 * functions go through `transfer`, which blocks until the GET ends and hands each block of the
 * body to a sink; they differ only in their sink and in how they judge the status. A sink ends the
 * transfer by returning false, a stop request by way of the progress callback.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "shell/updater/http_fetch.h"

namespace shell {
namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Sink = std::function<bool(const char* data, std::size_t size)>;

constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than one byte a second for a minute has stalled.
constexpr long kStalledSeconds = 60;

size_t write_to_sink(char* data, size_t size, size_t count, void* sink) {
  // libcurl takes a count other than the one it offered as a write error and ends the transfer.
  return (*static_cast<Sink*>(sink))(data, size * count) ? size * count : 0;
}

int check_stop(void* stop, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/, curl_off_t /*ultotal*/,
               curl_off_t /*ulnow*/) {
  // Any value but zero makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which `transfer`
  // reports as a stop.
  return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// Runs one GET, handing the body to `sink`; the answer's status.
Result<long> transfer(const std::string& url, Sink sink, std::stop_token stop) {
  static std::once_flag initialised;
  // Once per process, even when several threads start their first transfer together.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const Easy easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    return Result<long>::failure("libcurl cannot start a transfer");
  }
  std::array<char, CURL_ERROR_SIZE> error{};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are limited too, so a server cannot send the transfer on to another scheme such as
  // file.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
  // Keeps libcurl from using signals for timeouts, which does not go with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_to_sink);
  // libcurl keeps only the pointers to `sink` and `stop`; both are parameters of this function and
  // so last through the transfer.
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  // Without this libcurl leaves the progress callback uncalled, and a stop request would go
  // unnoticed.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_stop);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stop);
  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    return Result<long>::failure("the transfer was stopped");
  }
  // An HTTP error is not a failure here: a 404 ends with CURLE_OK, and its status is returned.
  if (code != CURLE_OK) {
    return Result<long>::failure(url + ": " +
                                 (error[0] != '\0' ? error.data() : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take only part: if 60 of 100 bytes go, the loop comes round for the other 40. An
    // interrupted write is tried again.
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
  Result<long> status = transfer(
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
  Result<long> status = transfer(
      url,
      [&file, &write_error](const char* data, std::size_t size) {
        if (!write_all(file.get(), data, size)) {
          // Kept at once, as later calls may change errno before the transfer returns.
          write_error = errno;
          return false;
        }
        return true;
      },
      std::move(stop));
  // Looked at before the status, since the transfer itself would report only libcurl's general
  // write error.
  if (write_error != 0) {
    return Result<FileDescriptor>::failure("cannot write the download to a temporary file: " +
                                           std::string(g_strerror(write_error)));
  }
  if (!status) {
    return Result<FileDescriptor>::failure(status.error());
  }
  // The body of an error page is in the file by now; it goes when `file` closes.
  if (*status < 200 || *status > 299) {
    return Result<FileDescriptor>::failure(url + ": the server answered HTTP status " +
                                           std::to_string(*status));
  }
  // The file's position is behind the last byte written, so a reader must seek first.
  return file;
}

}  // namespace shell
