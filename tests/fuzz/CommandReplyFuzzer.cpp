// The replies of the DSP command protocol: requests made on a command connection whose DSP
// answers with the fuzzed bytes (a socket in memory that delivers them, in pieces, and then
// reports the connection closed). Each request reads its reply: an error record, then the
// request's own fields.
//
// The DSP answers each request once it has arrived: reply k is delivered after request k went
// out, since a request drops whatever the DSP sent ahead of it.
//
// Input: control byte: bits 0-5 the receive piece size (1 to 64 bytes, 0 for whole buffers);
// then per request (at most 8): a byte naming it (low 2 bits: command line, time query,
// function call, function call with text), the length of its reply in two bytes (big-endian),
// the reply; the eighth takes all the bytes that remain.

#include "net/LDspDllConnectionToServer.h"
#include "tests/fuzz/FuzzMemorySocket.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {
constexpr int kMaxRequests = 8;
constexpr std::int32_t kCallTimeout = 100;
} // namespace

NZQ_FUZZ_TARGET(commandreply)
{
  FuzzInput input(data, size);
  const int piece = input.Byte() & 63;
  std::vector<std::uint8_t> requests;
  std::vector<FuzzMemorySocket::Bytes> replies;
  while (input.RestSize() > 0 && requests.size() < kMaxRequests) {
    requests.push_back(input.Byte() & 3);
    const std::size_t length = requests.size() < kMaxRequests ? input.Word() : input.RestSize();
    replies.push_back(input.Take(length));
  }
  const LSocket socket = FuzzMemorySocket::Make(replies, true, piece == 0 ? 1 << 20 : piece);
  LDspDllConnectionToServer connection;
  if (!connection.Prepare(AMem<char>()))
    return 0;
  connection.Archive().AttachSocket(socket);
  const XAString<char> name("pl_setvar");
  for (const std::uint8_t request : requests) {
    if (!connection.IsHealthy())
      break;
    std::int32_t result = 0;
    double value = 0.0;
    XAString<char> text;
    switch (request) {
    case 0: connection.SendCommand(XAString<char>("stop"), kCallTimeout); break;
    case 1: connection.QueryTime(&result, kCallTimeout); break;
    case 2: connection.CallFunction(name, 1, 2, 3, 4, &result, &value, nullptr, kCallTimeout); break;
    default: connection.CallFunction(name, 1, 2, 3, 4, &result, &value, &text, kCallTimeout); break;
    }
  }
  return 0;
}
