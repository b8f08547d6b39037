/*
 * Delivers a WAV or Ogg Vorbis file as interleaved PCM through up to three stages: a reader, a
 * codec where the reader's data is not yet in the wanted PCM form, and an output codec that
 * SetOutputFormat may add. Open picks the reader and fills the format fields; Read then pulls
 * through ReadDecoded, which chooses its path by which reader and codec members are set. Ogg files
 * whose links differ in format take a path of their own, ReadOggLinks. A failed open drops all of
 * this but keeps the error and m_recognised, by which Open decides whether the other reader gets a
 * turn.
 */
#include "media/sound/LAudioFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "media/sound/VorbisQuality.h"
#include "media/sound/WaveFormatFunctions.h"
#include "platform/codec/MmReg.h"
#include "platform/fs/NativeNames.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory!";
constexpr const char* kReadError = "Read error (audio file)!";
constexpr const char* kConversionUnsupported = "Format conversion unsupported!";
// The block size of m_channels * 2 set by both open methods relies on this sample size.
constexpr int kDecodedBits = 16;

// Names of the sound formats a WAV file may hold, for the message about one that cannot be
// decoded.
struct FormatName {
  WORD tag;
  const char* name;
};
constexpr FormatName kFormatNames[] = {
  { 0x0002, "MS ADPCM" },       { 0x0003, "IEEE float" },    { 0x0006, "A-law" },
  { 0x0007, "mu-law" },         { 0x0011, "IMA ADPCM" },     { 0x0022, "TrueSpeech" },
  { 0x0031, "GSM 6.10" },       { 0x0040, "G.721 ADPCM" },   { 0x0050, "MPEG" },
  { 0x0055, "MPEG layer 3" },   { 0x0092, "AC-3 (S/PDIF)" }, { 0x00FF, "AAC" },
  { 0x0160, "WMA" },            { 0x0161, "WMA" },           { 0x0162, "WMA Pro" },
  { 0x0163, "WMA Lossless" },   { 0x1610, "AAC" },           { 0x2000, "AC-3" },
  { 0x2001, "DTS" },            { 0x6771, "Ogg Vorbis" },    { 0xF1AC, "FLAC" },
};

// Extensible records name their samples by a sub-format identifier whose first 16 bits are the
// format tag.
constexpr WORD kExtensibleExtraBytes = 22;

// The message for a WAV file whose format no codec decodes.
XAString<char> UndecodableText(const WAVEFORMATEX& format)
{
  WORD tag = format.wFormatTag;
  // cbSize is tested before the copy because a record with fewer than 22 extra bytes ends before a
  // full WAVEFORMATEXTENSIBLE does.
  if (tag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= kExtensibleExtraBytes) {
    WAVEFORMATEXTENSIBLE extensible;
    std::memcpy(static_cast<void*>(&extensible), &format, sizeof(extensible));
    std::memcpy(&tag, &extensible.SubFormat, sizeof(tag));
  }
  // The tag has been replaced by the sub-format's at this point, so an extensible float file is
  // described here as well, by its numbers instead of a format name.
  if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT)
    return XAString<char>::Format("WAV file with samples that cannot be decoded: %d bits, %d channels, %d Hz!",
                                  int(format.wBitsPerSample), int(format.nChannels), int(format.nSamplesPerSec));
  // Stays in place for a tag the table lacks. The message gives the tag in decimal: 0x0055 appears
  // as "MPEG layer 3 (tag 85)".
  const char* name = "unknown format";
  for (const FormatName& entry : kFormatNames)
    if (entry.tag == tag)
      name = entry.name;
  return XAString<char>::Format("WAV file compressed in a format that cannot be decoded: %s (tag %d)!", name,
                                int(tag));
}

// Whether the file starts with an Ogg page; and whether that page begins a Vorbis stream.
struct OggStart {
  bool ogg { false };
  bool vorbis { false };
};

// Called after the decoder has refused a file, to word the error. A null name or a file that
// cannot be opened leaves both flags false, the same result as a file that is not Ogg.
OggStart PeekOgg(const char* name)
{
  // The capture pattern, then at byte 28 the first packet: type 1 and "vorbis".
  constexpr int kPacketStart = 28;
  unsigned char head[kPacketStart + 7] = {};
  OggStart start;
  // The name as the program holds it: the file layer gives its name on disk.
  std::FILE* file = name ? std::fopen(fs_native_path(name).c_str(), "rb") : nullptr;
  if (!file)
    return start;
  const std::size_t n = std::fread(head, 1, sizeof(head), file);
  std::fclose(file);
  start.ogg = n >= 4 && std::memcmp(head, "OggS", 4) == 0;
  // All 35 bytes must have been read, so a file cut off earlier can count as Ogg but not as
  // Vorbis.
  start.vorbis = start.ogg && n == sizeof(head) && std::memcmp(head + kPacketStart, "\x01vorbis", 7) == 0;
  return start;
}

} // namespace

LAudioFile::LAudioFile() { ResetState(); }

LAudioFile::~LAudioFile() { ResetState(); }

bool LAudioFile::Fail(const char* text)
{
  m_error.SetError(text);
  return false;
}

// The reset destroys the readers and zeroes the format fields, so a caller must have built its
// text completely beforehand; text must not point into a reader or codec of this object.
bool LAudioFile::FailOpen(const char* text)
{
  ResetState();
  return Fail(text);
}

int LAudioFile::FailRead()
{
  m_error.SetError(kReadError);
  return -1;
}

// Brings back the state of a new object, apart from m_error and m_recognised. FailOpen needs both
// exceptions: Open looks at m_recognised after the failed attempt has been reset, and ResetState
// must not wipe an error on its own. Close clears the error too.
void LAudioFile::ResetState()
{
  // Codecs go before the readers whose data they convert.
  m_outputCodec.Clear();
  m_inputCodec.Clear();
  m_linkCodec.Clear();
  m_wavReader.Clear();
  m_oggDecoder.Clear();
  m_kind = LAudioFileKind::None;
  m_rate = m_channels = m_bits = m_blockAlign = 0;
  m_sourceRate = m_sourceChannels = m_sourceBits = 0;
  m_widen = false;
  m_averageBitrate = m_nominalBitrate = 0;
  m_sourceLength = m_decodedLength = 0;
  m_channelMask = 0;
  m_oggLinksDiffer = false;
  m_oggChunk.clear();
  m_oggChunk.shrink_to_fit();
  m_oggChunkSize = m_oggChunkUsed = 0;
  m_oggEnded = m_oggLinkPending = m_linkDrained = false;
}

void LAudioFile::Close()
{
  ResetState();
  m_error.Clear();
}

// The second attempt starts with Close, which wipes the first one's error. That is harmless only
// because a first reader that recognised the file has already ended the search.
bool LAudioFile::Open(const char* name)
{
  const bool oggFirst = str_equal_nocase(XAFsName<char>(name).Extension().CStr(), "ogg");
  if (oggFirst ? OpenOggVorbis(name) : OpenWav(name))
    return true;
  // A reader that knows the file's kind has said why it cannot be read; no other reader would
  // read it.
  if (m_recognised)
    return false;
  if (oggFirst ? OpenWav(name) : OpenOggVorbis(name))
    return true;
  if (m_recognised)
    return false;
  Close();
  return Fail("Unrecognized audio file format!");
}

bool LAudioFile::OpenWav(const char* name)
{
  Close();
  m_recognised = false;
  if (!m_wavReader.New())
    return FailOpen(kOutOfMemory);
  LWavFile& wav = *m_wavReader;
  if (!wav.Open(name, true, true)) {
    m_recognised = wav.Recognised();
    if (!m_recognised)
      return FailOpen("Cannot open WAV file!");
    // The reader's reason is taken into a local string because FailOpen destroys the reader.
    const XAString<char> reason = wav.GetErrorText();
    return FailOpen(XAString<char>::Format("Cannot open WAV file!\n%s", reason.CStr()).CStr());
  }
  // Set before the codec is tried: a WAV file that no codec decodes then keeps its own message,
  // and Open does not hand it to the Ogg reader.
  m_recognised = true;
  const WAVEFORMATEX* format = wav.Format();
  if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= kExtensibleExtraBytes) {
    WAVEFORMATEXTENSIBLE extensible;
    std::memcpy(static_cast<void*>(&extensible), format, sizeof(extensible));
    m_channelMask = extensible.dwChannelMask;
  }
  m_kind = LAudioFileKind::Pcm;
  m_rate = m_sourceRate = wav.SamplesPerSecond();
  m_channels = m_sourceChannels = wav.Channels();
  m_bits = kDecodedBits;
  m_sourceBits = wav.BitsPerSample();
  // ReadDecoded turns 8-bit samples into 16-bit ones itself, so such a file needs no input codec.
  m_widen = m_sourceBits == 8;
  m_blockAlign = m_channels * 2;
  m_averageBitrate = m_nominalBitrate = std::int32_t(std::int64_t(format->nAvgBytesPerSec) * 8);
  m_sourceLength = wav.DataSize();
  // In 64 bits: an 8-bit file of more than 1 GiB decodes to more than 2 GiB.
  m_decodedLength = m_sourceLength;
  // 1000 bytes of 8-bit sound give 1000 * 16 / 8 = 2000. The test for 0 guards the division, as
  // compressed formats may state no sample size. For input that goes on to a codec the result is
  // replaced by 0 below.
  if (m_sourceBits != 0 && m_sourceBits != kDecodedBits)
    m_decodedLength = m_sourceLength * kDecodedBits / m_sourceBits;
  // Only these two forms are read without a codec. The tag itself must be PCM: an extensible
  // record goes through the codec even when it holds 16-bit samples.
  if (format->wFormatTag == WAVE_FORMAT_PCM && (m_sourceBits == 8 || m_sourceBits == 16))
    return true;

  WAVEFORMATEX pcm;
  WaveFormatSetPcm(&pcm, m_sourceRate, m_sourceChannels, kDecodedBits);
  if (!m_inputCodec.New())
    return FailOpen(kOutOfMemory);
  // The codec keeps the file's rate and channel count and changes only the sample form, so the
  // fields set above remain true. UndecodableText runs before FailOpen, while format, which
  // belongs to the reader, still exists.
  if (!m_inputCodec->Open(format, &pcm))
    return FailOpen(UndecodableText(*format).CStr());
  const WORD tag = format->wFormatTag;
  m_kind = tag == WAVE_FORMAT_PCM                                      ? LAudioFileKind::Pcm
           : (tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3) ? LAudioFileKind::Mpeg
                                                                       : LAudioFileKind::Compressed;
  // The codec already delivers 16 bits; widening its output again would spoil it. The decoded
  // length is unknown from here on, which 0 expresses.
  m_widen = false;
  m_decodedLength = 0;
  return true;
}

bool LAudioFile::OpenOggVorbis(const char* name)
{
  Close();
  m_recognised = false;
  if (!m_oggDecoder.New())
    return FailOpen(kOutOfMemory);
  LOggVorbisStreamFile& ogg = *m_oggDecoder;
  if (!ogg.Open(name)) {
    // The file is examined again by its first bytes only to choose the message and m_recognised.
    // An Ogg file of any codec counts as recognised, so Open does not try the WAV reader on it.
    const OggStart start = PeekOgg(name);
    m_recognised = start.ogg;
    if (start.ogg && !start.vorbis)
      return FailOpen("Ogg file whose sound is not Vorbis (Opus, FLAC or another codec) cannot be decoded!");
    return FailOpen("Cannot open OggVorbis file!");
  }
  m_recognised = true;
  m_kind = LAudioFileKind::OggVorbis;
  m_rate = m_sourceRate = ogg.GetRate();
  m_channels = m_sourceChannels = ogg.GetChannels();
  m_bits = m_sourceBits = kDecodedBits;
  m_widen = false;
  m_blockAlign = m_channels * 2;
  m_averageBitrate = ogg.GetAverageBitrate();
  m_nominalBitrate = ogg.GetNominalBitrate();
  m_sourceLength = ogg.GetRawLength();
  m_decodedLength = ogg.GetLengthBytes();
  return PrepareOggLinks();
}

// Needs m_sourceRate, m_sourceChannels and m_blockAlign from OpenOggVorbis, since every link is
// measured against them. If all links agree, the decoder's own length stands and no chunk buffer
// is allocated.
bool LAudioFile::PrepareOggLinks()
{
  LOggVorbisStreamFile& ogg = *m_oggDecoder;
  const int links = ogg.GetLinkCount();
  std::int64_t decodedLength = 0;
  bool lengthKnown = true;
  for (int link = 0; link < links; ++link) {
    std::int32_t rate = 0, channels = 0;
    std::int64_t samples = 0;
    if (!ogg.GetLinkFormat(link, rate, channels, samples) || rate < 1 || channels < 1)
      return FailOpen("Cannot open OggVorbis file!");
    // Sample counts come from granule positions, which a damaged file may set anywhere: the sum
    // is held below the 64-bit limit.
    constexpr std::int64_t kMaxLength = std::numeric_limits<std::int64_t>::max() / 2;
    // The link's samples are rescaled to the first link's rate before they become bytes: 48000
    // samples at 48000 Hz, after a first link of 44100 Hz stereo, give 48000 * 44100 / 48000 * 4 =
    // 176400. The product is formed in 128 bits because a huge sample count would overflow 64.
    const __int128 bytes = static_cast<__int128>(samples) * m_sourceRate / rate * m_blockAlign;
    if (samples < 0)
      lengthKnown = false;
    else
      decodedLength = std::int64_t(std::min<__int128>(decodedLength + bytes, kMaxLength));
    if (rate == m_sourceRate && channels == m_sourceChannels)
      continue;
    // A link of another format is read through a codec to the first link's format; one that no
    // codec converts refuses the file now rather than in the middle of a conversion.
    m_oggLinksDiffer = true;
    WAVEFORMATEX from, to;
    WaveFormatSetPcm(&from, rate, channels, kDecodedBits);
    WaveFormatSetPcm(&to, m_sourceRate, m_sourceChannels, kDecodedBits);
    // Opened only to learn whether the conversion exists, and closed again with the loop pass;
    // StartOggLink opens the one that is used.
    LAcmCodec probe;
    if (!probe.Open(&from, &to))
      return FailOpen(XAString<char>::Format("OggVorbis file whose parts differ in format cannot be converted: "
                                             "%d Hz, %d channels after %d Hz, %d channels!",
                                             int(rate), int(channels), int(m_sourceRate), int(m_sourceChannels))
                        .CStr());
  }
  if (m_oggLinksDiffer) {
    // One link of unknown length makes the whole length unknown, reported as 0.
    m_decodedLength = lengthKnown ? decodedLength : 0;
    m_oggChunk.assign(std::size_t(kOggChunkBytes), 0);
  }
  return true;
}

// Asks the decoder for its current format, so it has to run after ReadChunk has entered the new
// link and before another chunk is read. Leaving m_linkCodec empty is what makes ReadOggLinks copy
// the link's bytes unchanged.
bool LAudioFile::StartOggLink()
{
  m_linkCodec.Clear();
  m_linkDrained = false;
  const std::int32_t rate = m_oggDecoder->GetRate();
  const std::int32_t channels = m_oggDecoder->GetChannels();
  if (rate == m_sourceRate && channels == m_sourceChannels)
    return true;
  WAVEFORMATEX from, to;
  WaveFormatSetPcm(&from, rate, channels, kDecodedBits);
  WaveFormatSetPcm(&to, m_sourceRate, m_sourceChannels, kDecodedBits);
  if (!m_linkCodec.New())
    return Fail(kOutOfMemory);
  if (!m_linkCodec->Open(&from, &to)) {
    m_linkCodec.Clear();
    return Fail(kConversionUnsupported);
  }
  return true;
}

// ReadOggLinks calls this repeatedly, emptying the codec's output between calls, until a call
// finds nothing pending and sets m_linkDrained. A failure is reported through failed, without
// m_linkDrained being set.
bool LAudioFile::DrainOggLink(bool& failed)
{
  failed = false;
  LAcmCodec& codec = *m_linkCodec;
  if (!codec.CommitInput(0)) {
    failed = true;
    return true;
  }
  void* pending = nullptr;
  int size = 0;
  m_linkDrained = !codec.GetOutput(pending, size) || size <= 0;
  return m_linkDrained;
}

// Each pass does one step and starts over. Converted output comes first, because the codec accepts
// no input while output is pending; only then is a chunk fetched, a link changed or chunk bytes
// placed. All progress lives in members, so a call may stop anywhere when the buffer is full and
// the next one resumes there.
int LAudioFile::ReadOggLinks(char* buffer, int length)
{
  LOggVorbisStreamFile& ogg = *m_oggDecoder;
  int count = 0;
  // Bounded by the file: every pass takes converted output, takes a chunk from the decoder,
  // places chunk bytes, or ends a link's conversion, and all of them run out.
  while (count < length) {
    if (m_linkCodec) {
      const int r = m_linkCodec->ReadOutput(buffer + count, length - count);
      if (r < 0)
        return -1;
      if (r > 0) {
        count += r;
        continue;
      }
    }
    if (m_oggChunkUsed >= m_oggChunkSize) {
      if (m_oggEnded) {
        // The end of the file is reached only when the last link's codec has given up its
        // remainder as well; without a codec there is nothing left to wait for.
        if (!m_linkCodec || m_linkDrained)
          break;
        bool failed = false;
        DrainOggLink(failed);
        if (failed)
          return -1;
        continue;
      }
      bool changed = false;
      const int n = ogg.ReadChunk(m_oggChunk.data(), kOggChunkBytes, changed);
      // Bytes already placed are delivered first; the failure is returned only by a call that has
      // none.
      if (n < 0)
        return count > 0 ? count : -1;
      if (n == 0) {
        m_oggEnded = true;
        continue;
      }
      m_oggChunkSize = n;
      m_oggChunkUsed = 0;
      // The chunk just read belongs to the new link, so it is held back until the old codec is
      // drained and StartOggLink has run.
      m_oggLinkPending = changed;
    }
    if (m_oggLinkPending) {
      // The previous link's sound leaves its codec completely before the new link starts.
      if (m_linkCodec && !m_linkDrained) {
        bool failed = false;
        DrainOggLink(failed);
        if (failed)
          return -1;
        continue;
      }
      if (!StartOggLink())
        return -1;
      m_oggLinkPending = false;
    }
    const char* chunk = m_oggChunk.data() + m_oggChunkUsed;
    const int held = m_oggChunkSize - m_oggChunkUsed;
    if (m_linkCodec) {
      void* space = nullptr;
      int room = 0;
      if (!m_linkCodec->GetInputSpace(space, room) || room <= 0)
        return count > 0 ? count : -1;
      // At least 1, since both room and held are positive here; a CommitInput of 0 would end the
      // link's input. With room for 8820 bytes, a chunk of 16384 goes in as 8820 first and the
      // other 7564 on later passes.
      const int n = std::min(room, held);
      std::memcpy(space, chunk, std::size_t(n));
      m_oggChunkUsed += n;
      if (!m_linkCodec->CommitInput(n))
        return -1;
    } else {
      const int n = std::min(length - count, held);
      std::memcpy(buffer + count, chunk, std::size_t(n));
      m_oggChunkUsed += n;
      count += n;
    }
  }
  return count;
}

// Fails without recording an error when nothing is open or an output codec already exists. A
// request equal to the current format adds no codec, so a different one may still follow.
bool LAudioFile::SetOutputFormat(int rate, int channels, int bits)
{
  if (m_kind == LAudioFileKind::None || m_outputCodec)
    return false;
  if (rate < 1)
    rate = m_rate;
  if (channels < 1)
    channels = m_channels;
  if (bits < 1)
    bits = m_bits;
  if (rate == m_rate && channels == m_channels && bits == m_bits)
    return true;
  WAVEFORMATEXTENSIBLE source;
  WAVEFORMATEX destination;
  // For an 8-bit file the output codec is given the raw 8-bit samples. That is why m_widen is
  // cleared below, but only once the codec is open: after a failure Read still delivers the format
  // the fields describe.
  WaveFormatSetPcm(&source.Format, m_rate, m_channels, m_widen ? 8 : m_bits);
  if (m_channelMask != 0 && channels != m_channels) {
    // The file names its speakers: the mix follows them rather than the usual layout.
    source.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    source.Format.cbSize = kExtensibleExtraBytes;
    source.wValidBitsPerSample = source.Format.wBitsPerSample;
    source.dwChannelMask = m_channelMask;
    const WORD pcm = WAVE_FORMAT_PCM;
    std::memcpy(static_cast<void*>(&source.SubFormat), &pcm, sizeof(pcm));
  }
  WaveFormatSetPcm(&destination, rate, channels, bits);
  if (!m_outputCodec.New())
    return Fail(kOutOfMemory);
  if (!m_outputCodec->Open(&source.Format, &destination)) {
    m_outputCodec.Clear();
    return Fail(kConversionUnsupported);
  }
  m_rate = rate;
  m_channels = channels;
  m_bits = bits;
  // For example, 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes.
  m_blockAlign = channels * bits / 8;
  m_widen = false;
  return true;
}

int LAudioFile::ReadDecoded(void* buffer, int length)
{
  // Widening doubles the data in place, so only half the buffer may be filled: a length of 4096
  // reads at most 2048 bytes.
  if (m_widen && length > 0)
    length /= 2;
  // Remains -1 when no reader is open, which ends as a read error.
  int count = -1;
  if (m_wavReader && m_inputCodec) {
    LAcmCodec& codec = *m_inputCodec;
    auto* out = static_cast<char*>(buffer);
    count = 0;
    int n = 0, r = 0;
    // Bounded by the file: every pass reads input or takes output, and both run out.
    do {
      n = 0;
      void* space = nullptr;
      int room = 0;
      if (codec.GetInputSpace(space, room)) {
        n = m_wavReader->Read(space, room);
        if (n < 0)
          return FailRead();
        // At the end of the file n is 0, and committing it makes the codec convert what its window
        // still holds.
        if (!codec.CommitInput(n))
          return FailRead();
      }
      r = codec.ReadOutput(out + count, length - count);
      if (r < 0) {
        if (count <= 0)
          count = -1;
        break;
      }
      count += r;
    } while ((n > 0 || r > 0) && count < length);
  } else if (m_wavReader) {
    count = m_wavReader->Read(buffer, length);
  } else if (m_oggDecoder && m_oggLinksDiffer) {
    count = ReadOggLinks(static_cast<char*>(buffer), length);
  } else if (m_oggDecoder) {
    count = m_oggDecoder->Read(buffer, length);
  }
  if (count < 0)
    return FailRead();
  if (m_widen) {
    // From the last sample to the first, so that no byte is overwritten before it is read.
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int i = count - 1; i >= 0; --i) {
      // 8-bit samples are unsigned with silence at 128. The signed value becomes the high byte
      // over a zero low byte: 200 gives 72, stored as 72 * 256 = 18432, and 0 gives -32768.
      const int s = int(bytes[i]) - 128;
      bytes[2 * i] = 0;
      bytes[2 * i + 1] = static_cast<unsigned char>(s);
    }
    count *= 2;
  }
  return count;
}

// Without an output codec the decoded stream goes straight to the caller. Otherwise ReadDecoded
// fills the codec's input window, and its 0 at the end flushes the codec. A pass may take input
// and yield no output yet, so the loop ends early only when both n and r are 0.
int LAudioFile::Read(void* buffer, int length)
{
  if (!m_outputCodec)
    return ReadDecoded(buffer, length);
  LAcmCodec& codec = *m_outputCodec;
  auto* out = static_cast<char*>(buffer);
  int count = 0;
  int n = 0, r = 0;
  // Bounded as in ReadDecoded.
  do {
    n = 0;
    void* space = nullptr;
    int room = 0;
    if (codec.GetInputSpace(space, room)) {
      n = ReadDecoded(space, room);
      // What this call has converted so far is handed over as a normal result, although
      // ReadDecoded has already recorded the error.
      if (n < 0)
        return count > 0 ? count : -1;
      if (!codec.CommitInput(n))
        return count > 0 ? count : FailRead();
    }
    r = codec.ReadOutput(out + count, length - count);
    if (r < 0) {
      if (count <= 0)
        count = -1;
      break;
    }
    count += r;
  } while ((n > 0 || r > 0) && count < length);
  if (count < 0)
    return FailRead();
  return count;
}

// Measured on the reader's side, so data waiting in a codec counts as consumed. With a total of 0
// one of the two early returns applies, and the division is never reached.
float LAudioFile::GetProgress()
{
  std::int64_t done = 0, total = 1;
  if (m_wavReader) {
    done = m_wavReader->ReadPosition();
    total = m_wavReader->DataSize();
  } else if (m_oggDecoder) {
    done = m_oggDecoder->TellRaw();
    total = m_oggDecoder->GetRawLength();
  }
  if (done <= 0)
    return 0.0f;
  if (done >= total)
    return 1.0f;
  return float(double(done) / double(total));
}

float LAudioFile::GetVorbisQuality() const
{
  if (m_kind == LAudioFileKind::None)
    return 0.0f;
  // Rate and channels are those Read delivers, so the estimate can change after SetOutputFormat,
  // while the bit rate remains the file's.
  return VorbisQualityFromBitrate(m_nominalBitrate, m_rate, m_channels, true);
}
