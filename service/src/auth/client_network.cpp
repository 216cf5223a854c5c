/*
 * Reduces a client address to the text it is counted under; whatever does not parse as IPv6 comes
 * back unchanged.
 */
#include "auth/client_network.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace service {

std::string client_network(const std::string& address) {
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
    return address;
  }
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    in_addr v4{};
    std::copy_n(std::next(std::begin(v6.s6_addr), 12), 4, reinterpret_cast<unsigned char*>(&v4));
    return inet_ntop(AF_INET, &v4, text.data(), text.size());
  }
  std::fill(std::next(std::begin(v6.s6_addr), 8), std::end(v6.s6_addr), 0);
  return std::string(inet_ntop(AF_INET6, &v6, text.data(), text.size())) + "/64";
}

}  // namespace service
