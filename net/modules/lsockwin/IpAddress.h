#pragma once
// IPv4 addresses as text. An address is an unsigned 32-bit number in host order whose highest
// byte is the first dotted number.

#include <cstdint>

#include "system/defines/XAString.h"

// "%d.%d.%d.%d" of the four bytes, highest first.
XAString<char> IpAddressToString(std::uint32_t address);
// The address of a text of exactly four octets separated by '.', else 0 (which is also the value
// of "0.0.0.0"). An empty octet counts as 0.
std::uint32_t StringToIpAddress(const char* text);
// Reads one octet at *text: decimal digits up to '.' or the end of the text, staying below 256.
// On success stores the value, leaves *text on the '.' or the terminator and returns true.
bool ParseIpOctet(const char** text, std::uint32_t* value);
