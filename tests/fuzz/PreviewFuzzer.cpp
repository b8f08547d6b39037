// The preview stream of a DSP: the messages that arrive on the data connection (keep-alives,
// change notices, channel parameters, images with and without words) read one after another
// from a socket in memory, as the connection's task reads them, until the stream ends or a
// message is refused; then the channel states are collected as the owner does.
//
// Input: control byte: bits 0-5 the receive piece size (1 to 64 bytes, 0 for whole buffers);
// then the stream.

#include "net/LChannelStateList.h"
#include "net/LQuillonConnectionToServer.h"
#include "showfile/LQuillonClientCallback.h"
#include "tests/fuzz/FuzzMemorySocket.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr int kMaxMessages = 4096;

// Looks at every image delivered, as a recording would.
class ImageReader : public LQuillonClientCallback {
public:
  void OnImage(std::int32_t, std::int32_t, const AMem<LDspImage>& image, std::int32_t, std::int32_t) override
  {
    if (image)
      m_words += image->Count();
  }

private:
  std::int64_t m_words { 0 };
};

} // namespace

NZQ_FUZZ_TARGET(preview)
{
  FuzzInput input(data, size);
  const int piece = input.Byte() & 63;
  const FuzzMemorySocket::Bytes stream(input.Rest(), input.Rest() + input.RestSize());
  const LSocket socket = FuzzMemorySocket::Make({ stream }, false, piece == 0 ? 1 << 20 : piece);
  ImageReader reader;
  LQuillonConnectionToServer connection;
  connection.SetServer(0);
  connection.SetCallback(&reader);
  if (!connection.Prepare())
    return 0;
  connection.Archive().AttachSocket(socket);
  for (int i = 0; i < kMaxMessages && connection.ReadCommand(); ++i) {
  }
  LChannelStateList states;
  connection.CollectParams(states);
  (void)connection.TakeByteCount();
  connection.Abort();
  return 0;
}
