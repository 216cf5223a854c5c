#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace service {

// Answers a request whose body has been read; runs on the threads for blocking work.
using Handler = std::function<void(const Request&, Response&)>;

// Looks at a request's head before its body is read (its credentials, say): returns false when
// it has answered the request, whose body is then never read. Runs on the threads for blocking
// work.
using Admission = std::function<bool(const Request&, Response&)>;

// Reads a request's body when the route that answers it is ready for it.
class BodyReader {
 public:
  BodyReader() = default;
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;
  virtual ~BodyReader() = default;

  // Reads the body into the request; false when it was refused (past the route's limit, or
  // framed otherwise than its head says), and then the response holds the refusal.
  virtual boost::asio::awaitable<bool> read(Request& request, Response& response) = 0;
};

// Answers in its own time: sees the request's head first and reads its body only if it takes
// the request; may leave a deferred answer in the response.
using AsyncHandler = std::function<boost::asio::awaitable<void>(Request&, Response&, BodyReader&)>;

// Which route answers a request: exact paths by method, GET's also answering HEAD, and path
// prefixes that answer every method.
class Router {
 public:
  struct Route {
    const Handler* handler = nullptr;
    const AsyncHandler* async_handler = nullptr;
    // With `handler`, when the route admits requests by their head first.
    const Admission* admission = nullptr;
    // The largest body the route reads.
    std::size_t body_limit = 0;
  };

  void get(std::string path, Handler handler);
  void post(std::string path, Handler handler, Admission admission = nullptr);
  void prefix(std::string path_prefix, std::size_t body_limit, AsyncHandler handler);

  // None (both handlers null) when no route answers.
  [[nodiscard]] Route find(std::string_view method, std::string_view path) const;

 private:
  std::map<std::string, Handler, std::less<>> gets_;
  struct Post {
    Handler handler;
    Admission admission;
  };

  std::map<std::string, Post, std::less<>> posts_;
  std::vector<std::tuple<std::string, std::size_t, AsyncHandler>> prefixes_;
};

}  // namespace service
