/*
 * Decodes an MPEG stream to 16-bit PCM through mpg123's feed mode, where input is handed over in
 * pieces of any size and output is read until the library wants more. Init must succeed before
 * Convert is used. The size estimates assume the lowest bit rate, where one input byte expands to
 * the most PCM.
 */
#include "platform/codec/LMpegAudioDecoder.h"

#include <algorithm>
#include <mutex>

namespace {

// The lowest bit rates (bits per second) of MPEG 1 and of MPEG 2 and 2.5.
constexpr double kLowestBitrateMpeg1 = 32000.0;
constexpr double kLowestBitrateMpeg2 = 8000.0;
constexpr DWORD kLowestMpeg1Rate = 32000;
constexpr DWORD kLongestFrameSamples = 1152;

void InitLibraryOnce()
{
  // The flag makes concurrent first decoders wait until the library is set up.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

} // namespace

LMpegAudioDecoder::~LMpegAudioDecoder()
{
  if (m_handle) {
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
  }
}

bool LMpegAudioDecoder::Init()
{
  InitLibraryOnce();
  int error = MPG123_OK;
  m_handle = mpg123_new(nullptr, &error);
  if (!m_handle)
    return false;
  mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Only the stream's own rate and channel count in 16 bits, which the caller was promised.
  if (mpg123_format_none(m_handle) != MPG123_OK ||
      mpg123_format(m_handle, long(m_rate), m_channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
        MPG123_OK)
    return false;
  return OpenFeed();
}

bool LMpegAudioDecoder::OpenFeed() { return mpg123_open_feed(m_handle) == MPG123_OK; }

bool LMpegAudioDecoder::Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out)
{
  // All input counts as used because mpg123 keeps incomplete frames itself.
  used = length;
  if (length > 0 && mpg123_feed(m_handle, source, length) != MPG123_OK)
    return false;
  // Each pass either delivers output or ends the loop; the bound only guards against a
  // library that would neither.
  for (int pass = 0; pass < 1 << 20; ++pass) {
    const std::size_t start = out.size();
    out.resize(start + kReadChunk);
    std::size_t done = 0;
    const int result = mpg123_read(m_handle, out.data() + start, kReadChunk, &done);
    // Trimmed before the result is checked, so bytes delivered along with a request for more input
    // are kept.
    out.resize(start + done);
    if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0))
      continue;
    if (result == MPG123_NEED_MORE || result == MPG123_DONE || result == MPG123_OK)
      break;
    return false;
  }
  if (end) {
    // Reopening drops any incomplete frame, so the next conversion starts on a clean stream.
    mpg123_close(m_handle);
    return OpenFeed();
  }
  return true;
}

double LMpegAudioDecoder::WorstRatio() const
{
  const double lowest = m_rate >= kLowestMpeg1Rate ? kLowestBitrateMpeg1 : kLowestBitrateMpeg2;
  // PCM bytes per second over MPEG bytes per second: 176400 / 4000 = 44.1 for 44100 Hz stereo.
  return double(m_rate) * m_channels * 2 / (lowest / 8);
}

// Two of the longest frames, 9216 bytes in stereo, for sound still buffered from earlier input.
DWORD LMpegAudioDecoder::FrameSlack() const { return 2 * kLongestFrameSamples * DWORD(m_channels) * 2; }

DWORD LMpegAudioDecoder::MaxOutputFor(DWORD sourceBytes) const
{
  // Worked out as double so that large sizes reach the cap instead of wrapping.
  const double bytes = double(sourceBytes) * WorstRatio() + FrameSlack();
  return bytes >= double(0x7FFFFFFF) ? 0x7FFFFFFF : DWORD(bytes);
}

DWORD LMpegAudioDecoder::MaxInputFor(DWORD destinationBytes) const
{
  if (destinationBytes <= FrameSlack())
    return 0;
  return DWORD(double(destinationBytes - FrameSlack()) / WorstRatio());
}
