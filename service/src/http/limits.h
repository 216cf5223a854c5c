#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace service {

// What one request may hold, checked by the parser as the bytes arrive: a head past these is
// refused with 431 before more of it is read.
constexpr std::uint32_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxHeaderFields = 100;

// Bodies of requests other than the agent's are small JSON objects or forms.
constexpr std::size_t kMaxRequestBodyBytes = std::size_t{64} * 1024;

// A connection's deadlines: the whole head of each request (which covers the wait for it on a
// kept-alive connection, and the TLS handshake), and each read of a body and write of an
// answer. A client that is slower than these loses its connection, not anyone else's time.
constexpr std::chrono::seconds kHeadDeadline{10};
constexpr std::chrono::seconds kReadDeadline{30};
constexpr std::chrono::seconds kWriteDeadline{30};

// After refusing a request whose body is still coming, how long the service goes on reading
// and dropping it, so that the client reads the refusal rather than a reset connection.
constexpr std::chrono::seconds kLingerDeadline{1};

}  // namespace service
