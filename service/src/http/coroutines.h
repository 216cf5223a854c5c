#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/message.hpp>

namespace service {

// The names the service's coroutines go by.
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using asio::awaitable;
using asio::use_awaitable;

// Completes an awaited operation with its error as a value, where a failure is no exception.
constexpr auto kAsTuple = asio::as_tuple(use_awaitable);

}  // namespace service
