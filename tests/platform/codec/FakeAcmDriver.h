#pragma once
// A sound-compression driver made up by a test: its names, support flags, format tags and
// formats are whatever the test gives; it converts every source into each of its formats
// except those the test marks as refused. It converts nothing for real. Install it with
// AcmTestDriverScope (platform/codec/AcmTestDrivers.h).

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codec/LAcmDriver.h"
#include "platform/codec/MmReg.h"

class FakeAcmDriver : public LAcmDriver {
public:
  struct Tag {
    WORD tag { 0 };
    std::string name;
    std::vector<LAcmFormatBytes> formats;
  };

  FakeAcmDriver(std::string shortName, std::string longName, DWORD support, std::vector<Tag> tags)
    : m_shortName(std::move(shortName)), m_longName(std::move(longName)), m_support(support), m_tags(std::move(tags))
  {
  }

  // Formats no source can be converted to (compared byte for byte).
  void Refuse(const LAcmFormatBytes& format) { m_refused.push_back(format); }

  const char* ShortName() const override { return m_shortName.c_str(); }
  const char* LongName() const override { return m_longName.c_str(); }
  const char* Features() const override { return "test driver"; }
  DWORD Support() const override { return m_support; }
  WORD ProductId() const override { return 99; }
  std::vector<LAcmFormatTagInfo> FormatTags() const override
  {
    std::vector<LAcmFormatTagInfo> out;
    for (const Tag& t : m_tags) {
      LAcmFormatTagInfo info;
      info.tag = t.tag;
      info.name = t.name.c_str();
      info.formatSize = sizeof(WAVEFORMATEX);
      for (const LAcmFormatBytes& f : t.formats)
        info.formatSize = std::max<DWORD>(info.formatSize, DWORD(f.size()));
      out.push_back(info);
    }
    return out;
  }
  std::vector<LAcmFormatBytes> StandardFormats(WORD tag) const override
  {
    for (const Tag& t : m_tags)
      if (t.tag == tag)
        return t.formats;
    return {};
  }
  bool CanConvert(const WAVEFORMATEX&, const WAVEFORMATEX& destination) const override
  {
    const std::size_t size =
      destination.wFormatTag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + destination.cbSize;
    const auto* bytes = reinterpret_cast<const BYTE*>(&destination);
    for (const LAcmFormatBytes& r : m_refused)
      if (r.size() == size && std::memcmp(r.data(), bytes, size) == 0)
        return false;
    return true;
  }
  bool Suggest(const WAVEFORMATEX&, WAVEFORMATEX*, DWORD, DWORD) const override { return false; }
  std::unique_ptr<LAcmConverter> CreateConverter(const WAVEFORMATEX&, const WAVEFORMATEX&, bool) const override
  {
    return nullptr;
  }

  // Format records.
  static LAcmFormatBytes Pcm(DWORD rate, WORD channels, WORD bits)
  {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    return Bytes(&f, sizeof(f));
  }
  // A layer-3 record of kbit kilobits per second; cbSize 0 leaves out the layer-3 fields.
  static LAcmFormatBytes Mp3(DWORD rate, WORD channels, DWORD kbit, bool withExtra = true)
  {
    MPEGLAYER3WAVEFORMAT f;
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.wfx.nChannels = channels;
    f.wfx.nSamplesPerSec = rate;
    f.wfx.nAvgBytesPerSec = kbit * 1000 / 8;
    f.wfx.nBlockAlign = 1;
    f.wfx.cbSize = withExtra ? WORD(sizeof(f) - sizeof(WAVEFORMATEX)) : 0;
    f.wID = 1;
    f.nBlockSize = WORD(144 * kbit * 1000 / rate);
    f.nFramesPerBlock = 1;
    return Bytes(&f, withExtra ? sizeof(f) : sizeof(WAVEFORMATEX));
  }
  // Any other tag, with extra zero bytes.
  static LAcmFormatBytes Other(WORD tag, DWORD rate, WORD channels, WORD bits, DWORD bytesPerSecond, WORD extra = 2)
  {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(256 * channels);
    f.nAvgBytesPerSec = bytesPerSecond;
    f.cbSize = extra;
    LAcmFormatBytes out = Bytes(&f, sizeof(f));
    out.resize(out.size() + extra, 0);
    return out;
  }

private:
  static LAcmFormatBytes Bytes(const void* p, std::size_t n)
  {
    const auto* b = static_cast<const BYTE*>(p);
    return LAcmFormatBytes(b, b + n);
  }

  std::string m_shortName;
  std::string m_longName;
  DWORD m_support { 0 };
  std::vector<Tag> m_tags;
  std::vector<LAcmFormatBytes> m_refused;
};
