#pragma once

#include <string>

namespace service {

// What a client address counts as where one client must not take the share of many: an IPv6
// address its /64 network, which one host can fill at will ("2001:db8::/64"); an IPv4 address,
// also one written as IPv6, itself.
std::string client_network(const std::string& address);

}  // namespace service
