/*
 * Converts IPv4 addresses between dotted text and a host-order number, most significant octet
 * first.
 */
#include "net/modules/lsockwin/IpAddress.h"

namespace {

constexpr std::uint32_t kOctetLimit = 256;
constexpr int kOctets = 4;

} // namespace

XAString<char> IpAddressToString(std::uint32_t address)
{
  return XAString<char>::Format("%d.%d.%d.%d", int((address >> 24) & 0xFF), int((address >> 16) & 0xFF),
    int((address >> 8) & 0xFF), int(address & 0xFF));
}

bool ParseIpOctet(const char** text, std::uint32_t* value)
{
  const char* p = *text;
  std::uint32_t v = 0;
  while (*p != '.' && *p != '\0') {
    if (*p < '0' || *p > '9')
      return false;
    v = v * 10 + std::uint32_t(*p - '0');
    // Checked at each digit, so v never exceeds 255 * 10 + 9 = 2559 and a long run of digits
    // cannot overflow it.
    if (v >= kOctetLimit)
      return false;
    ++p;
  }
  *value = v;
  *text = p;
  return true;
}

std::uint32_t StringToIpAddress(const char* text)
{
  if (!text)
    return 0;
  std::uint32_t address = 0;
  const char* p = text;
  for (int i = 0; i < kOctets; ++i) {
    std::uint32_t octet = 0;
    if (!ParseIpOctet(&p, &octet))
      return 0;
    address = (address << 8) | octet;
    if (i < kOctets - 1) {
      if (*p != '.')
        return 0;
      ++p;
    }
  }
  // Text after the fourth octet, as in "1.2.3.4.5", makes the whole result 0.
  return *p == '\0' ? address : 0;
}
