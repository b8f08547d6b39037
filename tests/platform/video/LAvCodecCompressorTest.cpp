#include "platform/video/LAvCodecCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/video/Vfw.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 12;
constexpr int kKeyRate = 6;

// Top-down 24-bit frames of a moving picture with fine detail, so that the quantiser decides the
// size: gradients, a few hard edges and a fixed texture of pseudo-random dots.
std::vector<std::uint8_t> Frame(int frame)
{
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int((seed >> 16) & 0x3F) - 32;
      const bool box = ((x + frame * 4) / 40 + y / 30) % 2 == 0;
      std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
      p[0] = std::uint8_t(std::clamp((x * 255) / kWidth + noise, 0, 255));
      p[1] = std::uint8_t(std::clamp((y * 255) / kHeight + noise + (box ? 60 : 0), 0, 255));
      p[2] = std::uint8_t(std::clamp(((x + y + frame * 8) & 0xFF) - noise, 0, 255));
    }
  }
  return pixels;
}

// The bytes of all frames compressed at the quality (0..10000).
std::int64_t CompressedBytes(FOURCC handler, DWORD quality)
{
  HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_COMPRESS);
  EXPECT_NE(hic, nullptr);
  if (!hic)
    return -1;
  BITMAPINFOHEADER in {};
  in.biSize = sizeof in;
  in.biWidth = kWidth;
  in.biHeight = -kHeight;
  in.biPlanes = 1;
  in.biBitCount = 24;
  in.biCompression = BI_RGB;
  in.biSizeImage = DWORD(kWidth * kHeight * 3);
  BITMAPINFOHEADER out {};
  EXPECT_EQ(ICSendMessage(hic, ICM_SETQUALITY, quality, 0), ICERR_OK);
  EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(&in), DWORD_PTR(&out)), ICERR_OK);
  ICCOMPRESSFRAMES sequence;
  sequence.lpbiInput = &in;
  sequence.lpbiOutput = &out;
  sequence.lFrameCount = kFrames;
  sequence.lQuality = -1; // the compressor's own quality, set above
  sequence.lKeyRate = kKeyRate;
  sequence.dwRate = 25;
  sequence.dwScale = 1;
  EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_FRAMES_INFO, DWORD_PTR(&sequence), sizeof sequence), ICERR_OK);
  EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_BEGIN, DWORD_PTR(&in), DWORD_PTR(&out)), ICERR_OK);
  std::vector<std::uint8_t> buffer(std::size_t(ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(&in), 0)));
  std::int64_t total = 0;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<std::uint8_t> pixels = Frame(i);
    DWORD flags = 0;
    ICCOMPRESS request;
    request.dwFlags = i % kKeyRate == 0 ? ICCOMPRESS_KEYFRAME : 0;
    request.lpbiOutput = &out;
    request.lpOutput = buffer.data();
    request.lpbiInput = &in;
    request.lpInput = pixels.data();
    request.lpdwFlags = &flags;
    request.lFrameNum = i;
    EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS, DWORD_PTR(&request), sizeof request), ICERR_OK);
    total += out.biSizeImage;
  }
  ICSendMessage(hic, ICM_COMPRESS_END, 0, 0);
  ICClose(hic);
  return total;
}

// The size the command-line encoder gives the same frames with the same codec at a fixed
// quantiser; -1 when it cannot be run.
std::int64_t CommandLineBytes(const char* codec, const char* pixelFormat, const char* format, int qscale)
{
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("nzq_vq_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string raw = (folder / "in.raw").string();
  const std::string encoded = (folder / "out.bin").string();
  {
    std::ofstream file(raw, std::ios::binary);
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<std::uint8_t> pixels = Frame(i);
      file.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    }
  }
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgr24 -s " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" + raw +
                              "' -c:v " + codec + " -pix_fmt " + pixelFormat + " -q:v " + std::to_string(qscale) + " -g " +
                              std::to_string(kKeyRate) + " -bf 0 -threads 1 -f " + format + " '" + encoded + "'";
  std::int64_t size = -1;
  if (std::system(command.c_str()) == 0)
    size = std::int64_t(std::filesystem::file_size(encoded));
  std::filesystem::remove_all(folder);
  return size;
}

} // namespace

// The quality the user chooses sets the quantiser of every frame: the file shrinks as the quality
// falls, and a mid quality gives about what the command-line encoder gives at the matching scale
// (quality q maps onto the quantiser 31 - 30 q / 10000: 5000 is 16).
TEST(LAvCodecCompressor, QualitySetsTheQuantiserOfEveryFrame)
{
  struct Case {
    FOURCC handler;
    const char* codec;
    const char* pixelFormat; // as the compressor converts the frames
    const char* format;      // the command-line encoder's container: a bare stream, no overhead
  };
  const Case cases[] = {
    { make_fourcc('M', 'J', 'P', 'G'), "mjpeg", "yuvj420p", "mjpeg" },
    { make_fourcc('F', 'M', 'P', '4'), "mpeg4", "yuv420p", "m4v" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::int64_t best = CompressedBytes(c.handler, 10000);
    const std::int64_t usual = CompressedBytes(c.handler, 7500);
    const std::int64_t mid = CompressedBytes(c.handler, 5000);
    const std::int64_t low = CompressedBytes(c.handler, 1000);
    EXPECT_GT(best, usual * 3 / 2);
    EXPECT_GT(usual, mid);
    EXPECT_GT(mid, low);
    const std::int64_t reference = CommandLineBytes(c.codec, c.pixelFormat, c.format, 16);
    ASSERT_GT(reference, 0) << "the command-line encoder did not run";
    EXPECT_NEAR(double(mid), double(reference), 0.1 * double(reference)) << mid << " against " << reference;
  }
}

namespace {

struct GivenFrame {
  std::vector<std::uint8_t> bytes;
  DWORD flags { 0 };
};

// Compresses the frames one call each, the way a caller that takes frames late does when late is
// set (ICM_COMPRESS_ALLOW_LATE first, the held frames collected with ICM_COMPRESS_LATE at the
// end). The frames in the order they came; held counts the calls that gave none.
std::vector<GivenFrame> CompressFrames(FOURCC handler, bool late, int& held)
{
  held = 0;
  std::vector<GivenFrame> given;
  HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_COMPRESS);
  EXPECT_NE(hic, nullptr);
  if (!hic)
    return given;
  BITMAPINFOHEADER in {};
  in.biSize = sizeof in;
  in.biWidth = kWidth;
  in.biHeight = -kHeight;
  in.biPlanes = 1;
  in.biBitCount = 24;
  in.biCompression = BI_RGB;
  in.biSizeImage = DWORD(kWidth * kHeight * 3);
  BITMAPINFOHEADER out {};
  EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(&in), DWORD_PTR(&out)), ICERR_OK);
  ICCOMPRESSFRAMES sequence;
  sequence.lpbiInput = &in;
  sequence.lpbiOutput = &out;
  sequence.lFrameCount = kFrames;
  sequence.lQuality = 7500;
  sequence.lKeyRate = kKeyRate;
  sequence.dwRate = 25;
  sequence.dwScale = 1;
  EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_FRAMES_INFO, DWORD_PTR(&sequence), sizeof sequence), ICERR_OK);
  if (late) {
    EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_ALLOW_LATE, 1, 0), ICERR_OK);
  }
  EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_BEGIN, DWORD_PTR(&in), DWORD_PTR(&out)), ICERR_OK);
  std::vector<std::uint8_t> buffer(std::size_t(ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(&in), 0)));
  DWORD flags = 0;
  ICCOMPRESS request;
  request.lpbiOutput = &out;
  request.lpOutput = buffer.data();
  request.lpbiInput = &in;
  request.lpdwFlags = &flags;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<std::uint8_t> pixels = Frame(i);
    request.dwFlags = i % kKeyRate == 0 ? ICCOMPRESS_KEYFRAME : 0;
    request.lpInput = pixels.data();
    request.lFrameNum = i;
    EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS, DWORD_PTR(&request), sizeof request), ICERR_OK);
    if (flags & ICCOMPRESS_HELD)
      ++held;
    else
      given.push_back({ std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + out.biSizeImage), flags });
  }
  if (late) {
    request.lpInput = nullptr;
    for (int left = held + 1; left > 0; --left) {
      const LRESULT r = ICSendMessage(hic, ICM_COMPRESS_LATE, DWORD_PTR(&request), sizeof request);
      if (r != 1) {
        EXPECT_EQ(r, 0);
        break;
      }
      given.push_back({ std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + out.biSizeImage), flags });
    }
  }
  ICSendMessage(hic, ICM_COMPRESS_END, 0, 0);
  ICClose(hic);
  return given;
}

} // namespace

// A caller that takes frames late lets MJPEG and H.264 encode several frames at a time: every
// frame still comes back once, in order, with its key flag; MJPEG frames are the very bytes it
// gives one call at a time. A caller that does not ask gets a frame from every call.
TEST(LAvCodecCompressor, FramesTakenLateComeBackInOrder)
{
  struct Case {
    FOURCC handler;
    bool sameBytes;
  };
  for (const Case c : { Case { make_fourcc('M', 'J', 'P', 'G'), true }, Case { make_fourcc('H', '2', '6', '4'), false } }) {
    ICINFO info;
    if (!ICInfo(ICTYPE_VIDEO, c.handler, &info))
      continue;
    const std::string name(reinterpret_cast<const char*>(&c.handler), 4);
    SCOPED_TRACE(name);
    int held = 0;
    const std::vector<GivenFrame> atOnce = CompressFrames(c.handler, false, held);
    EXPECT_EQ(held, 0);
    ASSERT_EQ(atOnce.size(), std::size_t(kFrames));
    const std::vector<GivenFrame> late = CompressFrames(c.handler, true, held);
    ASSERT_EQ(late.size(), std::size_t(kFrames));
    if (!c.sameBytes) {
      EXPECT_GT(held, 0); // x264 looks ahead whatever the number of threads
    }
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_FALSE(late[std::size_t(i)].bytes.empty()) << i;
      EXPECT_EQ(late[std::size_t(i)].flags & ~AVIIF_KEYFRAME, 0u) << i;
      if (i % kKeyRate == 0) {
        EXPECT_TRUE(late[std::size_t(i)].flags & AVIIF_KEYFRAME) << i;
      }
      if (c.sameBytes) {
        EXPECT_TRUE(late[std::size_t(i)].bytes == atOnce[std::size_t(i)].bytes) << i;
      }
    }
  }
}
