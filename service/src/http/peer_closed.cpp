/*
 * Polls the socket with a zero timeout, so the answer comes at once; a poll that fails counts as
 * not closed.
 */
#include "http/peer_closed.h"

#include <poll.h>

namespace service {

bool peer_closed(boost::asio::ip::tcp::socket& socket) {
  pollfd polled{.fd = socket.native_handle(), .events = POLLRDHUP, .revents = 0};
  return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace service
