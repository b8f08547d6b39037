#pragma once
// Sound files made by the tests: a temporary folder that removes itself, a builder of WAV files
// chunk by chunk (so that odd layouts can be written), WAV variants made by sox, and MP3 data
// encoded with LAME through the codec manager.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec/MsAcm.h"
#include "tests/platform/codec/CodecTestSignals.h"

namespace soundtest {

class TempDir {
public:
  TempDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "nzqsoundXXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()))
      m_path = name.data();
  }
  ~TempDir()
  {
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ignored);
  }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

inline void PutLe(std::vector<BYTE>& out, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out.push_back(BYTE(value >> (8 * i)));
}

// A RIFF file built from chunks; the RIFF size is filled in by Bytes.
class WavBuilder {
public:
  explicit WavBuilder(const char* riff = "RIFF", const char* wave = "WAVE") : m_riff(riff), m_wave(wave) {}

  // A chunk; an odd-sized one gets its pad byte.
  WavBuilder& Chunk(const char* name, const std::vector<BYTE>& body, bool pad = true)
  {
    m_body.insert(m_body.end(), name, name + 4);
    PutLe(m_body, std::uint32_t(body.size()), 4);
    m_body.insert(m_body.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
      m_body.push_back(0);
    return *this;
  }
  // A chunk header whose size field claims size bytes, followed by body.
  WavBuilder& ChunkClaiming(const char* name, std::uint32_t size, const std::vector<BYTE>& body)
  {
    m_body.insert(m_body.end(), name, name + 4);
    PutLe(m_body, size, 4);
    m_body.insert(m_body.end(), body.begin(), body.end());
    return *this;
  }
  // A format chunk of the six fixed fields, then extra bytes as given (a cbSize field and more).
  WavBuilder& Fmt(WORD tag, WORD channels, DWORD rate, DWORD bytesPerSecond, WORD blockAlign, WORD bits,
                  const std::vector<BYTE>& extra = {}, const char* name = "fmt ")
  {
    std::vector<BYTE> body;
    PutLe(body, tag, 2);
    PutLe(body, channels, 2);
    PutLe(body, rate, 4);
    PutLe(body, bytesPerSecond, 4);
    PutLe(body, blockAlign, 2);
    PutLe(body, bits, 2);
    body.insert(body.end(), extra.begin(), extra.end());
    return Chunk(name, body);
  }
  WavBuilder& PcmFmt(WORD channels, DWORD rate, WORD bits)
  {
    const WORD align = WORD(channels * ((bits + 7) / 8));
    return Fmt(1, channels, rate, rate * align, align, bits);
  }
  std::vector<BYTE> Bytes() const
  {
    std::vector<BYTE> out(m_riff, m_riff + 4);
    PutLe(out, std::uint32_t(4 + m_body.size()), 4);
    out.insert(out.end(), m_wave, m_wave + 4);
    out.insert(out.end(), m_body.begin(), m_body.end());
    return out;
  }

private:
  const char* m_riff;
  const char* m_wave;
  std::vector<BYTE> m_body;
};

inline bool WriteFile(const std::string& path, const std::vector<BYTE>& bytes)
{
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::vector<BYTE> ReadFile(const std::string& path)
{
  std::vector<BYTE> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return bytes;
  BYTE chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// A one-second (or seconds) tone of 440 Hz at half amplitude written by sox with the given
// encoding arguments ("-e ima-adpcm", "-e u-law"); false when sox fails.
inline bool SoxTone(const std::string& path, int rate, int channels, const char* encoding, double seconds = 1.0)
{
  const std::string command = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " +
                              encoding + " '" + path + "' synth " + std::to_string(seconds) +
                              " sine 440 vol 0.5 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// MPEG layer-3 data of a 440 Hz tone at half amplitude, encoded with LAME through the manager
// at the suggested bit rate; the layer-3 record goes to format.
inline std::vector<BYTE> Mp3Tone(int rate, int channels, int frames, std::vector<BYTE>* format = nullptr)
{
  WAVEFORMATEX pcm;
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = WORD(channels);
  pcm.nSamplesPerSec = DWORD(rate);
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = WORD(2 * channels);
  pcm.nAvgBytesPerSec = pcm.nBlockAlign * pcm.nSamplesPerSec;
  std::vector<BYTE> mp3(64, 0);
  auto* f = reinterpret_cast<WAVEFORMATEX*>(mp3.data());
  f->wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  std::vector<BYTE> coded;
  if (acmFormatSuggest(nullptr, &pcm, f, DWORD(mp3.size()), ACM_FORMATSUGGESTF_WFORMATTAG) != 0 ||
      !codectest::ConvertAll(&pcm, f, codectest::AsBytes(codectest::Tone(440.0, rate, channels, frames)), coded, 65536))
    return {};
  if (format)
    format->assign(mp3.begin(), mp3.begin() + sizeof(WAVEFORMATEX) + f->cbSize);
  return coded;
}

} // namespace soundtest
