#include "platform/video/LAviFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/WaveFormat.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/platform/video/AviTestParser.h"

namespace {

// 8 x 8 x 24-bit frames at 25 fps (192 bytes) and 4000 Hz 8-bit mono sound, 160 samples a frame:
// small chunks, so that a RIFF holds a few and every byte of the file can be a full disk's end.
constexpr int kSide = 8;
constexpr int kFrameBytes = kSide * kSide * 3;
constexpr int kSoundPerFrame = 160;
constexpr int kFramesWritten = 30;
// The first RIFF carries the headers (the room kept for two super indexes is 8 KiB of it).
constexpr std::int64_t kRiffLimit = 10000;

struct Outcome {
  HRESULT finished { AVIERR_OK };
  int frames { 0 };
  int soundChunks { 0 };
  int riffs { 0 };

  bool operator==(const Outcome&) const = default;
};

// Writes kFramesWritten frames, each with its sound, until a chunk fails, on a disk that is full at
// limit bytes when one is given; then finishes the file.
Outcome WriteUntilFull(const std::string& path, std::optional<rlim_t> limit)
{
  Outcome out;
  LAviFileWriter writer;
  if (writer.Create(path.c_str(), kRiffLimit) != AVIERR_OK)
    return out;
  AVISTREAMINFOA video;
  video.fccType = streamtypeVIDEO;
  video.dwScale = 1;
  video.dwRate = 25;
  video.rcFrame = RECT { 0, 0, kSide, kSide };
  AVISTREAMINFOA sound;
  sound.fccType = streamtypeAUDIO;
  sound.dwScale = 1;
  sound.dwRate = 4000;
  sound.dwSampleSize = 1;
  BITMAPINFOHEADER bitmap;
  bitmap.biSize = sizeof bitmap;
  bitmap.biWidth = kSide;
  bitmap.biHeight = kSide;
  bitmap.biPlanes = 1;
  bitmap.biBitCount = 24;
  bitmap.biSizeImage = kFrameBytes;
  const WAVEFORMATEX wave { WAVE_FORMAT_PCM, 1, 4000, 4000, 1, 8, 0 };
  int v = 0;
  int a = 0;
  if (writer.AddStream(video, v) != AVIERR_OK || writer.AddStream(sound, a) != AVIERR_OK ||
      writer.SetFormat(v, &bitmap, sizeof bitmap) != AVIERR_OK || writer.SetFormat(a, &wave, sizeof wave) != AVIERR_OK)
    return out;
  std::vector<std::uint8_t> pixels(kFrameBytes);
  std::vector<std::uint8_t> samples(kSoundPerFrame);
  {
    std::optional<FileSizeLimit> full;
    if (limit)
      full.emplace(*limit);
    for (int i = 0; i < kFramesWritten; ++i) {
      pixels.assign(pixels.size(), std::uint8_t(i));
      if (writer.WriteChunk(v, pixels.data(), kFrameBytes, 1, AVIIF_KEYFRAME) != AVIERR_OK)
        break;
      ++out.frames;
      samples.assign(samples.size(), std::uint8_t(128 + i));
      if (writer.WriteChunk(a, samples.data(), kSoundPerFrame, kSoundPerFrame, AVIIF_KEYFRAME) != AVIERR_OK)
        break;
      ++out.soundChunks;
    }
    out.riffs = writer.RiffCount();
    out.finished = writer.Finish();
  }
  return out;
}

// What is wrong with a finished file that should hold what was written: its RIFFs must cover
// it exactly, its headers count every frame and sample, and its indexes (idx1 for the first
// RIFF, the super and standard indexes for all of them) point at every chunk.
std::vector<std::string> Faults(const avi_test::AviFile& f, const Outcome& w)
{
  std::vector<std::string> faults = f.errors;
  auto expect = [&faults](bool ok, const std::string& what) {
    if (!ok)
      faults.push_back(what);
  };
  std::uint64_t pos = 0;
  std::size_t riffs = 0;
  while (pos + 8 <= f.bytes.size()) {
    const std::uint32_t size = avi_test::Le32(&f.bytes[pos + 4]);
    expect(size + 8 <= std::uint64_t(kRiffLimit), "a RIFF beyond the limit");
    expect(size >= 4 + 12, "a RIFF of size " + std::to_string(size));
    pos += 8 + size;
    ++riffs;
  }
  expect(pos == f.bytes.size(), "the RIFFs end at " + std::to_string(pos) + " of " + std::to_string(f.bytes.size()));
  expect(riffs == std::size_t(w.riffs) && f.riffForms.size() == riffs, "RIFFs: " + std::to_string(riffs));
  if (f.streams.size() != 2) {
    faults.push_back("streams: " + std::to_string(f.streams.size()));
    return faults;
  }

  const std::uint32_t samples = std::uint32_t(w.soundChunks * kSoundPerFrame);
  expect(f.ChunksOf("00db").size() == std::size_t(w.frames), "frame chunks");
  expect(f.ChunksOf("01wb").size() == std::size_t(w.soundChunks), "sound chunks");
  expect(f.streams[0].length == std::uint32_t(w.frames), "frames in the video header: " + std::to_string(f.streams[0].length));
  expect(f.streams[1].length == samples, "samples in the sound header: " + std::to_string(f.streams[1].length));
  expect(f.hasDmlh && f.dmlhFrames == std::uint32_t(w.frames), "frames in dmlh: " + std::to_string(f.dmlhFrames));
  std::size_t firstRiffChunks = 0;
  std::uint32_t firstRiffFrames = 0;
  for (const avi_test::Chunk& c : f.chunks)
    if (c.riff == 0) {
      ++firstRiffChunks;
      firstRiffFrames += c.id == "00db" ? 1 : 0;
    }
  expect(f.avih[4] == firstRiffFrames, "frames in avih: " + std::to_string(f.avih[4]));
  expect(f.idx1.size() == firstRiffChunks, "idx1 entries");

  const char* ids[2] = { "00db", "01wb" };
  const std::uint32_t lengths[2] = { std::uint32_t(w.frames), samples };
  for (int s = 0; s < 2; ++s) {
    const std::string stream = ids[s];
    if (riffs == 1) {
      expect(f.streams[std::size_t(s)].superIndexTag == "JUNK", stream + ": a super index in a single RIFF");
      continue;
    }
    expect(f.streams[std::size_t(s)].superIndexTag == "indx", stream + ": no super index");
    const auto chunks = f.ChunksOf(stream);
    std::size_t next = 0;
    std::uint32_t duration = 0;
    for (const avi_test::SuperEntry& e : f.Super(s)) {
      const auto it = f.standardIndexes.find(e.offset);
      if (it == f.standardIndexes.end() || it->second.chunkId != stream) {
        faults.push_back(stream + ": a super index entry to no standard index of the stream");
        break;
      }
      duration += e.duration;
      for (const auto& [offset, size] : it->second.entries) {
        const bool at = next < chunks.size() && it->second.base + offset == chunks[next].position + 8 &&
                        size == chunks[next].size;
        expect(at, stream + ": a standard index entry not at the next chunk");
        ++next;
      }
    }
    expect(next == chunks.size(), stream + ": chunks the indexes miss");
    expect(duration == lengths[s], stream + ": the super index's duration");
  }
  return faults;
}

} // namespace

// A disk that is full at any byte around the start of the file, each switch to a new RIFF and
// the end ends the file at its last whole chunk, with the indexes and the lengths of what was
// written, or leaves nothing when not even the first chunk fits; only the whole file is a success.
TEST(LAviFileWriter, AFullDiskAtAnyByteKeepsAValidShorterFile)
{
  const avi_test::TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string path = dir.File("v.avi");

  const Outcome whole = WriteUntilFull(path, std::nullopt);
  ASSERT_EQ(whole.finished, AVIERR_OK);
  ASSERT_EQ(whole.frames, kFramesWritten);
  ASSERT_GE(whole.riffs, 3) << "switches from the first RIFF and from a later one";
  const avi_test::AviFile wholeFile = avi_test::Parse(path);
  ASSERT_TRUE(Faults(wholeFile, whole).empty());

  // The disk fills at every byte where the header and the first frame fit or not, across each
  // switch to a new RIFF and at the end. A switch's bytes begin a little before the new RIFF:
  // below it only the old RIFF's last chunk fails, as its room (with the old RIFF's indexes and
  // the new RIFF's header) reaches beyond it; they end behind the new RIFF's first frame and the
  // indexes still to be written after it. At the end the file needs a little more room while it
  // is written than it keeps.
  constexpr std::uint64_t kPair = 8 + kFrameBytes + 8 + kSoundPerFrame; // with chunk headers
  constexpr std::uint64_t kIndexMargin = 256;
  const std::uint64_t firstChunk = wholeFile.chunks.front().position;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges { { 0, 0 }, { firstChunk, firstChunk + 2 * kPair } };
  for (std::uint64_t riff = avi_test::Le32(&wholeFile.bytes[4]) + 8; riff < wholeFile.bytes.size();
       riff += avi_test::Le32(&wholeFile.bytes[riff + 4]) + 8)
    ranges.emplace_back(riff - 64, riff + kPair + kIndexMargin);
  ranges.emplace_back(wholeFile.bytes.size() - kPair, wholeFile.bytes.size() + kIndexMargin);
  for (std::size_t i = ranges.size() - 1; i > 0; --i)
    if (ranges[i].first <= ranges[i - 1].second + 1) {
      ranges[i - 1].second = std::max(ranges[i - 1].second, ranges[i].second);
      ranges.erase(ranges.begin() + std::ptrdiff_t(i));
    }

  const bool probe = avi_test::HaveFfprobe();
  std::vector<std::uint8_t> checkedBytes;
  Outcome checked;
  std::vector<std::string> broken;
  int keptFiles = 0;
  bool wholeAtLast = false;
  for (const auto& [first, last] : ranges)
    for (std::uint64_t limit = first; limit <= last; ++limit) {
      const Outcome w = WriteUntilFull(path, rlim_t(limit));
      const std::string at = "full at " + std::to_string(limit) + " (" + std::to_string(w.frames) + " frames, " +
                             std::to_string(w.riffs) + " RIFFs): ";
      if (w.frames == 0) {
        if (w.finished == AVIERR_OK || std::filesystem::file_size(path) != 0)
          broken.push_back(at + "something of a file with nothing in it");
        continue;
      }
      const bool all = w.frames == kFramesWritten && w.soundChunks == kFramesWritten;
      wholeAtLast = all;
      if ((w.finished == AVIERR_OK) != all)
        broken.push_back(at + "Finish says " + std::to_string(w.finished));
      ++keptFiles;
      // A shorter file is the same for every limit between two chunks' needs: each is read once.
      std::vector<std::uint8_t> bytes = avi_test::ReadFile(path);
      if (bytes == checkedBytes && w == checked)
        continue;
      checkedBytes = bytes;
      checked = w;
      for (const std::string& fault : Faults(avi_test::Parse(std::move(bytes)), w))
        broken.push_back(at + fault);
      if (!probe)
        continue;
      const auto streams = avi_test::Probe(path);
      if (streams.size() != 2 || streams[0]["nb_read_frames"] != std::to_string(w.frames) ||
          std::abs(std::atof(streams[0]["duration"].c_str()) - w.frames / 25.0) > 1e-6)
        broken.push_back(at + "a player reads " +
                         (streams.empty() ? "nothing"
                                          : streams[0]["nb_read_frames"] + " frames of " + streams[0]["duration"] +
                                                " s " + streams[0]["error"]));
    }
  EXPECT_GT(keptFiles, 0);
  EXPECT_TRUE(wholeAtLast);
  for (const std::string& b : broken)
    ADD_FAILURE() << b;
}
