#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace service {

// Whether the other end of a connection has closed its side, or the connection broke; looked
// at without reading, so that what the other end sent before stays to be read.
bool peer_closed(boost::asio::ip::tcp::socket& socket);

}  // namespace service
