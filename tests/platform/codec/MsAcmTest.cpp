/*
 * Drives the audio compression manager calls from end to end, and the G.711 sample codes directly.
 * Pcm builds plain records and SuggestTag has the drivers fill in a compressed one; a pair of such
 * records then describes a conversion. The stream tests walk the order the interface asks for:
 * open, prepare the header, convert, put the lengths back, unprepare, close. The conversion tests
 * push made-up signals through ConvertAll and judge the output by its size, frequency, level or
 * difference from the input. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codec/LG711Converter.h"
#include "platform/codec/MsAcm.h"
#include "tests/platform/codec/CodecTestSignals.h"

using namespace codectest;

namespace {

// Derives the block and byte rates from the three arguments, so a record cannot contradict itself:
// 44100 Hz, 2 channels, 16 bits gives a block of 4 bytes and 176400 bytes per second.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits)
{
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  // Multiplies before dividing by 8; the block is one frame over all channels, such as 2 * 24 / 8
  // = 6 bytes.
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

// The format a driver suggests for source when the tag is fixed.
std::vector<BYTE> SuggestTag(const WAVEFORMATEX& source, WORD tag)
{
  // Has room for the extra bytes a compressed record carries after its 18-byte head. The zeros
  // leave every field but the tag unspecified.
  std::vector<BYTE> buffer(64, 0);
  auto* f = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
  f->wFormatTag = tag;
  // The flag makes the tag the one field the drivers must honour. A failure is reported as an
  // empty vector, which callers have to test before they use AsFormat.
  if (acmFormatSuggest(nullptr, &source, f, DWORD(buffer.size()), ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
    buffer.clear();
  // On success this is still the full 64 bytes, zero padded; the record's own length is 18 plus
  // its cbSize, not size().
  return buffer;
}

// A view, not a copy: the vector must outlive the reference and hold at least a whole
// WAVEFORMATEX, so never pass the empty result of a failed SuggestTag.
const WAVEFORMATEX& AsFormat(const std::vector<BYTE>& bytes) { return *reinterpret_cast<const WAVEFORMATEX*>(bytes.data()); }

} // namespace

TEST(G711, KnownCodesAndStableRoundTrip)
{
  EXPECT_EQ(LG711Converter::EncodeMuLaw(0), 0xFF);
  EXPECT_EQ(LG711Converter::EncodeALaw(0), 0xD5);
  EXPECT_EQ(LG711Converter::DecodeMuLaw(0xFF), 0);
  // Mu-law codes are stored inverted, so 0x00 is the largest negative value: segment 7, step 15
  // gives (15 * 8 + 132) * 128 - 132 = 32124.
  EXPECT_EQ(LG711Converter::DecodeMuLaw(0x00), -32124);
  EXPECT_EQ(LG711Converter::DecodeMuLaw(0x80), 32124);
  // A-law has no code for zero. Silence encodes to 0xD5, which decodes to 8, the middle of the
  // smallest positive step.
  EXPECT_EQ(LG711Converter::DecodeALaw(0xD5), 8);
  EXPECT_EQ(LG711Converter::DecodeALaw(0xAA), 32256);
  EXPECT_EQ(LG711Converter::DecodeALaw(0x2A), -32256);
  // Every code decodes to a value that encodes back to the same code.
  for (int code = 0; code < 256; ++code) {
    // Mu-law has two zeros: 0x7F is the negative one and also decodes to 0, which encodes as 0xFF.
    // It is the single code that does not come back as itself.
    EXPECT_EQ(LG711Converter::EncodeMuLaw(LG711Converter::DecodeMuLaw(BYTE(code))), code == 0x7F ? 0xFF : code) << code;
    EXPECT_EQ(LG711Converter::EncodeALaw(LG711Converter::DecodeALaw(BYTE(code))), code) << code;
  }
  // The error stays within half a quantisation step of the segment (under 1/16 of the value).
  for (int s = -32768; s <= 32767; s += 97) {
    const int mu = LG711Converter::DecodeMuLaw(LG711Converter::EncodeMuLaw(std::int16_t(s)));
    const int a = LG711Converter::DecodeALaw(LG711Converter::EncodeALaw(std::int16_t(s)));
    // The floor of 8 + 4 covers small samples, where a sixteenth of the value is less than a step.
    // At -32768 the code stops at -32124, an error of 644 against a limit of 2052.
    EXPECT_LE(std::abs(mu - s), std::max(std::abs(s) / 16, 8) + 4) << s;
    EXPECT_LE(std::abs(a - s), std::max(std::abs(s) / 16, 16)) << s;
  }
}

TEST(AcmDrivers, EnumerationDetailsAndMetrics)
{
  std::vector<HACMDRIVERID> ids;
  ASSERT_EQ(acmDriverEnum(
              [](HACMDRIVERID id, DWORD_PTR instance, DWORD) -> BOOL {
                // The callback is a plain function pointer and cannot capture, so the vector's
                // address travels through the instance value. Returning TRUE asks for the next
                // driver.
                reinterpret_cast<std::vector<HACMDRIVERID>*>(instance)->push_back(id);
                return TRUE;
              },
              DWORD_PTR(&ids), 0),
            MMSYSERR_NOERROR);
  // Has to be an ASSERT: ids[3] is read further down.
  ASSERT_EQ(ids.size(), 4u);
  std::vector<std::string> names;
  int converters = 0;
  for (HACMDRIVERID id : ids) {
    ACMDRIVERDETAILSA details;
    // The caller states the structure's size before the call; the same holds for the other ACM
    // structures used in these tests.
    details.cbStruct = sizeof(details);
    ASSERT_EQ(acmDriverDetailsA(id, &details, 0), MMSYSERR_NOERROR);
    names.push_back(details.szShortName);
    EXPECT_EQ(details.fccType, ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC);
    EXPECT_GT(details.cFormatTags, 0u);
    // This flag stands for conversions between formats of one and the same tag, as opposed to
    // codecs, which go from one tag to another.
    if (details.fdwSupport & ACMDRIVERDETAILS_SUPPORTF_CONVERTER)
      ++converters;
  }
  EXPECT_EQ(names.front(), "PCM Converter");
  EXPECT_EQ(converters, 1);

  DWORD size = 0;
  ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
  // Callers size their buffers by this metric, so it has to cover the largest record among the
  // drivers.
  EXPECT_EQ(size, sizeof(MPEG1WAVEFORMAT));

  // Opening, identifying and closing a driver; a closed handle is refused afterwards.
  HACMDRIVER driver = nullptr;
  ASSERT_EQ(acmDriverOpen(&driver, ids[3], 0), MMSYSERR_NOERROR);
  HACMDRIVERID back = nullptr;
  EXPECT_EQ(acmDriverID(driver, &back, 0), MMSYSERR_NOERROR);
  // An id names an installed driver, a handle one opening of it; asking the handle must lead back
  // to the id it was opened from.
  EXPECT_EQ(back, ids[3]);
  EXPECT_EQ(acmDriverClose(driver, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmDriverClose(driver, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(acmDriverID(driver, &back, 0), MMSYSERR_INVALHANDLE);
}

TEST(AcmDrivers, FormatTagsAndConvertibleFormats)
{
  struct Tags {
    std::vector<std::pair<DWORD, std::string>> list;
  } tags;
  ACMFORMATTAGDETAILSA tagDetails;
  tagDetails.cbStruct = sizeof(tagDetails);
  ASSERT_EQ(acmFormatTagEnum(
              nullptr, &tagDetails,
              [](HACMDRIVERID, ACMFORMATTAGDETAILSA* d, DWORD_PTR instance, DWORD) -> BOOL {
                // Copies the name into a std::string, so the list does not depend on the details
                // record after the callback returns.
                reinterpret_cast<Tags*>(instance)->list.emplace_back(d->dwFormatTag, d->szFormatTag);
                return TRUE;
              },
              DWORD_PTR(&tags), 0),
            MMSYSERR_NOERROR);
  auto has = [&](DWORD tag) {
    return std::any_of(tags.list.begin(), tags.list.end(), [&](const auto& t) { return t.first == tag; });
  };
  EXPECT_TRUE(has(WAVE_FORMAT_IMA_ADPCM));
  EXPECT_TRUE(has(WAVE_FORMAT_ALAW));
  EXPECT_TRUE(has(WAVE_FORMAT_MULAW));
  EXPECT_TRUE(has(WAVE_FORMAT_MPEGLAYER3));

  // The layer-3 formats a 44100 Hz stereo PCM source converts to: all at its rate and channel
  // count, among them 128 kbit/s.
  struct Found {
    std::vector<std::vector<BYTE>> formats;
    std::vector<std::string> names;
  } found;
  std::vector<BYTE> buffer(64, 0);
  const WAVEFORMATEX source = Pcm(44100, 2, 16);
  // With the convert flag the buffer works both ways: it brings in the source format and then
  // receives the enumerated ones. That is why it is larger than the PCM record copied into it.
  std::memcpy(buffer.data(), &source, sizeof(source));
  ACMFORMATDETAILSA details;
  details.cbStruct = sizeof(details);
  details.dwFormatTag = WAVE_FORMAT_MPEGLAYER3;
  details.pwfx = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
  details.cbwfx = DWORD(buffer.size());
  ASSERT_EQ(acmFormatEnum(
              nullptr, &details,
              [](HACMDRIVERID, ACMFORMATDETAILSA* d, DWORD_PTR instance, DWORD) -> BOOL {
                auto* f = reinterpret_cast<Found*>(instance);
                const BYTE* p = reinterpret_cast<const BYTE*>(d->pwfx);
                // The copy takes the head and the cbSize extra bytes, 18 + 12 = 30 for layer-3,
                // because the record must be kept beyond this call.
                f->formats.emplace_back(p, p + sizeof(WAVEFORMATEX) + d->pwfx->cbSize);
                f->names.emplace_back(d->szFormat);
                return TRUE;
              },
              DWORD_PTR(&found), ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_WFORMATTAG),
            MMSYSERR_NOERROR);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(found.formats.empty());
  for (const auto& bytes : found.formats) {
    EXPECT_EQ(AsFormat(bytes).wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(AsFormat(bytes).nSamplesPerSec, 44100u);
    EXPECT_EQ(AsFormat(bytes).nChannels, 2);
    EXPECT_EQ(AsFormat(bytes).cbSize, MPEGLAYER3_WFX_EXTRA_BYTES);
  }
  EXPECT_NE(std::find(found.names.begin(), found.names.end(), "128 kBit/s, 44100 Hz, Stereo"), found.names.end());
}

TEST(AcmDrivers, SuggestAndChooser)
{
  // A compressed source: PCM 16 bits at its rate and channels.
  std::vector<BYTE> ima = SuggestTag(Pcm(22050, 1, 16), WAVE_FORMAT_IMA_ADPCM);
  ASSERT_FALSE(ima.empty());
  // A mono block of 512 bytes starts with a 4-byte header that holds one sample; the other 508
  // bytes carry two samples each, so 508 * 2 + 1 = 1017.
  EXPECT_EQ(AsFormat(ima).nBlockAlign, 512);
  EXPECT_EQ(reinterpret_cast<const IMAADPCMWAVEFORMAT&>(AsFormat(ima)).wSamplesPerBlock, 1017);
  WAVEFORMATEX pcm;
  // No flag, so no field of the destination is fixed and the driver picks them all. A bare
  // WAVEFORMATEX is enough room because PCM has no extra bytes.
  ASSERT_EQ(acmFormatSuggest(nullptr, &AsFormat(ima), &pcm, sizeof(pcm), 0), MMSYSERR_NOERROR);
  EXPECT_EQ(pcm.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(pcm.wBitsPerSample, 16);
  EXPECT_EQ(pcm.nSamplesPerSec, 22050u);

  std::vector<BYTE> mp3 = SuggestTag(Pcm(44100, 2, 16), WAVE_FORMAT_MPEGLAYER3);
  ASSERT_FALSE(mp3.empty());
  // 128 kbit/s: 128000 / 8 = 16000 bytes per second.
  EXPECT_EQ(AsFormat(mp3).nAvgBytesPerSec, 16000u);
  // The frame size is rounded down: 144 * 128000 / 44100 = 417.96.
  EXPECT_EQ(reinterpret_cast<const MPEGLAYER3WAVEFORMAT&>(AsFormat(mp3)).nBlockSize, 417);
  // An MP3 target at a rate MPEG does not have is not possible.
  EXPECT_TRUE(SuggestTag(Pcm(96000, 2, 16), WAVE_FORMAT_MPEGLAYER3).empty());

  ACMFORMATCHOOSEA choose;
  WAVEFORMATEX chosen;
  choose.cbStruct = sizeof(choose);
  choose.pwfx = &chosen;
  choose.cbwfx = sizeof(chosen);
  // The call has to return without any input from the test, and the expected answer is a cancel.
  EXPECT_EQ(acmFormatChooseA(&choose), ACMERR_CANCELED);
}

TEST(AcmStreams, HeaderRulesAndStaleHandles)
{
  const WAVEFORMATEX source = Pcm(8000, 1, 8);
  const WAVEFORMATEX destination = Pcm(8000, 1, 16);
  HACMSTREAM stream = nullptr;
  // A query tells whether the conversion is possible and creates no stream, hence the null handle
  // pointer and nothing to close.
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &source, &destination, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
            MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, &source, &destination, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  HACMDRIVERID id = nullptr;
  // acmDriverID takes a stream handle as well as a driver handle.
  ASSERT_EQ(acmDriverID(stream, &id, 0), MMSYSERR_NOERROR);
  DWORD outSize = 0;
  ASSERT_EQ(acmStreamSize(stream, 100, &outSize, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  // Each 8-bit sample becomes a 16-bit one, so 100 bytes need 200.
  EXPECT_EQ(outSize, 200u);

  BYTE in[100], out[200];
  // 0x80 is silence in unsigned 8-bit PCM and must come out as 16-bit zeros.
  std::memset(in, 0x80, sizeof(in));
  ACMSTREAMHEADER header;
  header.cbStruct = sizeof(header);
  header.pbSrc = in;
  header.cbSrcLength = sizeof(in);
  header.pbDst = out;
  header.cbDstLength = sizeof(out);
  EXPECT_EQ(acmStreamConvert(stream, &header, 0), ACMERR_UNPREPARED);
  ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  // One byte more than was prepared is refused; a shorter length, as in the next step, is allowed.
  header.cbSrcLength = 101;
  EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_INVALPARAM);
  header.cbSrcLength = 40;
  ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_START), MMSYSERR_NOERROR);
  EXPECT_EQ(header.cbSrcLengthUsed, 40u);
  EXPECT_EQ(header.cbDstLengthUsed, 80u);
  EXPECT_TRUE(std::all_of(out, out + 80, [](BYTE b) { return b == 0; }));
  // The lengths must be back to those prepared before the header is released.
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_INVALPARAM);
  header.cbSrcLength = sizeof(in);
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(acmStreamSize(stream, 100, &outSize, ACM_STREAMSIZEF_SOURCE), MMSYSERR_INVALHANDLE);

  // Conversions no driver does.
  const WAVEFORMATEX alaw = [] {
    WAVEFORMATEX f = Pcm(8000, 1, 8);
    // Swapping the tag is enough: A-law also takes one byte per sample, so the block and byte
    // rates from Pcm stay right.
    f.wFormatTag = WAVE_FORMAT_ALAW;
    return f;
  }();
  const WAVEFORMATEX pcm8 = Pcm(8000, 1, 8);
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, &alaw, &pcm8, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  // The variable still held the closed handle from above, so null shows that a failed open clears
  // it.
  EXPECT_EQ(stream, nullptr);
}

TEST(AcmStreams, OutputLargerThanTheDestinationIsKeptForTheNextConversion)
{
  const WAVEFORMATEX source = Pcm(8000, 1, 8);
  const WAVEFORMATEX destination = Pcm(8000, 1, 16);
  HACMSTREAM stream = nullptr;
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, &source, &destination, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  // The destination takes 64 of the 200 bytes produced, so the output needs several calls: 64 + 64
  // + 64 + 8 if each is filled.
  BYTE in[100], out[64];
  for (int i = 0; i < 100; ++i)
    in[i] = BYTE(i);
  ACMSTREAMHEADER header;
  header.cbStruct = sizeof(header);
  header.pbSrc = in;
  header.cbSrcLength = sizeof(in);
  header.pbDst = out;
  header.cbDstLength = sizeof(out);
  ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  std::vector<BYTE> all;
  DWORD flags = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
  // The bound keeps a stream that never runs dry from looping forever; the normal way out is a
  // pass that delivers nothing.
  for (int pass = 0; pass < 10; ++pass) {
    ASSERT_EQ(acmStreamConvert(stream, &header, flags), MMSYSERR_NOERROR);
    // The first call takes the whole source although its output does not fit; what is left over
    // waits inside the stream.
    EXPECT_EQ(header.cbSrcLengthUsed, pass == 0 ? 100u : 0u);
    all.insert(all.end(), out, out + header.cbDstLengthUsed);
    // Later passes bring no input and only fetch what is left. START is dropped too, since it
    // would begin the stream afresh.
    header.cbSrcLength = 0;
    flags = ACM_STREAMCONVERTF_END;
    if (header.cbDstLengthUsed == 0)
      break;
  }
  ASSERT_EQ(all.size(), 200u);
  // The odd bytes are the high halves of the little-endian samples. Unsigned 8-bit i becomes (i -
  // 128) * 256, so input 0 gives -32768 with high byte 0x80.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(all[2 * i + 1], BYTE(i - 128)) << i;
  // Unprepare compares the length with the prepared one, and the loop has set it to 0.
  header.cbSrcLength = sizeof(in);
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
}

TEST(AcmConversions, PcmSampleSizesAndChannels)
{
  // 16-bit stereo to 8-bit mono and back to 16-bit: the mean of both channels, to 8-bit
  // precision; 16 to 24 to 16 bits is exact.
  std::vector<std::int16_t> stereo;
  // Left and right are exact opposites, from -32000 and 32000 onwards, so the mean of each frame
  // is 0, which is 128 in unsigned 8-bit.
  for (int i = 0; i < 1000; ++i) {
    stereo.push_back(std::int16_t(i * 64 - 32000));
    stereo.push_back(std::int16_t(32000 - i * 64));
  }
  const WAVEFORMATEX s16 = Pcm(44100, 2, 16), m8 = Pcm(44100, 1, 8), m16 = Pcm(44100, 1, 16), s24 = Pcm(44100, 2, 24);
  std::vector<BYTE> mono8, mono16, wide, back;
  ASSERT_TRUE(ConvertAll(&s16, &m8, AsBytes(stereo), mono8, 1000));
  ASSERT_EQ(mono8.size(), 1000u);
  EXPECT_TRUE(std::all_of(mono8.begin(), mono8.end(), [](BYTE b) { return b == 128; }));
  ASSERT_TRUE(ConvertAll(&m8, &m16, mono8, mono16));
  ASSERT_EQ(mono16.size(), 2000u);
  ASSERT_TRUE(ConvertAll(&s16, &s24, AsBytes(stereo), wide, 999));
  // 1000 frames of 2 channels at 3 bytes.
  ASSERT_EQ(wide.size(), 6000u);
  ASSERT_TRUE(ConvertAll(&s24, &s16, wide, back));
  EXPECT_EQ(AsSamples(back), stereo);
}

TEST(AcmConversions, SurroundMixesDownBySpeaker)
{
  // One frame per source channel, that channel alone at half scale (16384): each output frame
  // shows the weights of one channel. The weights put centre and surrounds 3 dB below the fronts,
  // drop the low-frequency channel and are scaled so that no output can pass full scale.
  auto extensible = [](WORD channels, DWORD mask) {
    WAVEFORMATEXTENSIBLE f;
    f.Format = Pcm(48000, channels, 16);
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // The length of the part after the WAVEFORMATEX: 2 bytes of valid bits, 4 of mask and 16 of
    // sub-format.
    f.Format.cbSize = 22;
    f.wValidBitsPerSample = 16;
    f.dwChannelMask = mask;
    const DWORD pcmSubFormat = 1;
    // The first four bytes of the sub-format GUID hold the format tag, here 1 for PCM.
    std::memcpy(static_cast<void*>(&f.SubFormat), &pcmSubFormat, sizeof(pcmSubFormat));
    return f;
  };
  const WAVEFORMATEXTENSIBLE sideSurround = extensible(6, 0x60F);  // 5.1 with side surrounds
  const WAVEFORMATEXTENSIBLE frontAndLfe = extensible(4, 0x00F);   // 3.1
  const WAVEFORMATEXTENSIBLE noMask = extensible(6, 0);            // the usual 5.1
  const WAVEFORMATEX pcm51 = Pcm(48000, 6, 16), pcm2 = Pcm(48000, 2, 16), pcm1 = Pcm(48000, 1, 16);
  struct Case {
    const char* what;
    const WAVEFORMATEX* source;
    const WAVEFORMATEX* destination;
    // For 5.1 to stereo the weights on one side are 1, 0.707 and 0.707, together 2.414. A front
    // therefore gives 16384 / 2.414 = 6787 and a centre or surround 4799. Mono is the mean of both
    // sides: a front falls to 3393, while the centre, present on both, stays at 4799.
    std::vector<std::int16_t> expected; // per source channel, the destination frame
  } cases[] = {
    { "5.1 to stereo", &pcm51, &pcm2,
      { 6787, 0, 0, 6787, 4799, 4799, 0, 0, 4799, 0, 0, 4799 } },
    { "5.1 with side surrounds to stereo", &sideSurround.Format, &pcm2,
      { 6787, 0, 0, 6787, 4799, 4799, 0, 0, 4799, 0, 0, 4799 } },
    { "5.1 without a mask to stereo", &noMask.Format, &pcm2,
      { 6787, 0, 0, 6787, 4799, 4799, 0, 0, 4799, 0, 0, 4799 } },
    { "5.1 to mono", &pcm51, &pcm1, { 3393, 3393, 4799, 0, 2399, 2399 } },
    { "3.1 to stereo", &frontAndLfe.Format, &pcm2, { 9598, 0, 0, 9598, 6786, 6786, 0, 0 } },
    { "stereo to mono", &pcm2, &pcm1, { 8192, 8192 } },
  };
  for (const Case& c : cases) {
    const int channels = c.source->nChannels;
    // A square table with one frame per channel. The loop fills its diagonal, so for six channels
    // the samples 0, 7, 14, 21, 28 and 35 are set.
    std::vector<std::int16_t> impulses(std::size_t(channels * channels), 0);
    for (int k = 0; k < channels; ++k)
      impulses[std::size_t(k * channels + k)] = 16384;
    std::vector<BYTE> out;
    ASSERT_TRUE(ConvertAll(c.source, c.destination, AsBytes(impulses), out)) << c.what;
    const auto samples = AsSamples(out);
    ASSERT_EQ(samples.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < samples.size(); ++i)
      EXPECT_NEAR(samples[i], c.expected[i], 1) << c.what << ", sample " << i;
  }
  // Mono is copied to both sides; surround to four channels is no down-mix and is refused.
  std::vector<BYTE> out;
  ASSERT_TRUE(ConvertAll(&pcm1, &pcm2, AsBytes({ 1000, -2000 }), out));
  EXPECT_EQ(AsSamples(out), (std::vector<std::int16_t> { 1000, 1000, -2000, -2000 }));
  const WAVEFORMATEX pcm4 = Pcm(48000, 4, 16);
  HACMSTREAM stream = nullptr;
  EXPECT_NE(acmStreamOpen(&stream, nullptr, &pcm51, &pcm4, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
}

TEST(AcmConversions, RateChangeKeepsLengthAndPitch)
{
  const int frames = 44100;
  const auto tone = Tone(1000.0, 44100, 2, frames);
  struct Case {
    DWORD rate;
    // The cases cover an exact halving, an uneven ratio upwards (48000 / 44100 = 160 / 147) and a
    // reduction that also mixes down to mono.
    WORD channels;
  } cases[] = { { 22050, 2 }, { 48000, 2 }, { 8000, 1 } };
  for (const Case& c : cases) {
    const WAVEFORMATEX source = Pcm(44100, 2, 16), destination = Pcm(c.rate, c.channels, 16);
    std::vector<BYTE> out;
    ASSERT_TRUE(ConvertAll(&source, &destination, AsBytes(tone), out, 35280)) << c.rate;
    const auto samples = AsSamples(out);
    const double outFrames = double(samples.size()) / c.channels;
    // The input lasts one second, so the frame count should equal the new rate, give or take 0.2
    // percent: 44 frames at 22050 Hz.
    EXPECT_NEAR(outFrames, double(c.rate), c.rate * 0.002) << c.rate;
    EXPECT_NEAR(ToneFrequency(samples, c.channels, 0, int(c.rate)), 1000.0, 2.0) << c.rate;
    // A sine of half scale has an RMS of 0.5 / 1.414 = 0.354. The first and last tenth are left
    // out, so the edges of the signal do not count.
    EXPECT_NEAR(Rms(samples, c.channels, 0, c.rate / 10, c.rate * 9 / 10), 0.5 / std::sqrt(2.0), 0.01) << c.rate;
  }
}

TEST(AcmConversions, CodecRoundTrips)
{
  struct Case {
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
    double maxNoise; // RMS of the difference, relative to full scale
  } cases[] = {
    { "IMA ADPCM mono", WAVE_FORMAT_IMA_ADPCM, 1, 22050, 0.01 },
    { "IMA ADPCM stereo", WAVE_FORMAT_IMA_ADPCM, 2, 44100, 0.01 },
    { "A-law", WAVE_FORMAT_ALAW, 2, 8000, 0.01 },
    { "u-law", WAVE_FORMAT_MULAW, 1, 11025, 0.01 },
  };
  for (const Case& c : cases) {
    const WAVEFORMATEX pcm = Pcm(c.rate, c.channels, 16);
    const std::vector<BYTE> target = SuggestTag(pcm, c.tag);
    ASSERT_FALSE(target.empty()) << c.name;
    const int frames = int(c.rate);
    const auto tone = Tone(440.0, int(c.rate), c.channels, frames);
    std::vector<BYTE> coded, decoded;
    ASSERT_TRUE(ConvertAll(&pcm, &AsFormat(target), AsBytes(tone), coded, 10000)) << c.name;
    ASSERT_TRUE(ConvertAll(&AsFormat(target), &pcm, coded, decoded, 7777)) << c.name;
    const auto samples = AsSamples(decoded);
    // Block codecs pad the last block.
    ASSERT_GE(samples.size(), tone.size()) << c.name;
    // Allows for padding: a mono IMA block at 22050 Hz, for instance, holds 1017 samples, so the
    // last one may run well past the tone.
    ASSERT_LT(samples.size(), tone.size() + 2048u * c.channels) << c.name;
    std::vector<std::int16_t> difference(tone.size());
    // Runs over the tone's length, so padding stays out of the noise figure. The size check above
    // keeps the index within samples.
    for (std::size_t i = 0; i < tone.size(); ++i)
      difference[i] = std::int16_t(samples[i] - tone[i]);
    for (int ch = 0; ch < c.channels; ++ch)
      EXPECT_LT(Rms(difference, c.channels, ch), c.maxNoise) << c.name;
  }
}

TEST(AcmConversions, Mp3EncodeAndDecode)
{
  const WAVEFORMATEX pcm = Pcm(44100, 2, 16);
  const std::vector<BYTE> mp3 = SuggestTag(pcm, WAVE_FORMAT_MPEGLAYER3);
  ASSERT_FALSE(mp3.empty());
  const int frames = 44100 * 2;
  const auto tone = Tone(440.0, 44100, 2, frames);
  std::vector<BYTE> coded, decoded;
  ASSERT_TRUE(ConvertAll(&pcm, &AsFormat(mp3), AsBytes(tone), coded, 35280));
  // 128 kbit/s for two seconds.
  EXPECT_NEAR(double(coded.size()), 32000.0, 1500.0);
  ASSERT_GE(coded.size(), 4u);
  EXPECT_EQ(coded[0], 0xFF);
  // An MPEG frame header opens with eleven set bits: the whole first byte and the top three bits
  // of the second.
  EXPECT_EQ(coded[1] & 0xE0, 0xE0);
  ASSERT_TRUE(ConvertAll(&AsFormat(mp3), &pcm, coded, decoded, 4096));
  const auto samples = AsSamples(decoded);
  // The encoder's delay and padding add less than three frames of 1152 samples.
  EXPECT_GE(samples.size() / 2, std::size_t(frames));
  // The samples are interleaved stereo, so half their number is the frame count.
  EXPECT_LT(samples.size() / 2, std::size_t(frames) + 3 * 1152);
  EXPECT_NEAR(ToneFrequency(samples, 2, 0, 44100), 440.0, 1.0);
  // The window leaves out the first tenth of a second and the end, where the encoder's delay and
  // padding would lower the level.
  EXPECT_NEAR(Rms(samples, 2, 1, 4410, 80000), 0.5 / std::sqrt(2.0), 0.02);
}
