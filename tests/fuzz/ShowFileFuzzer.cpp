// The show-file reader: a show opened from bytes and read through as the player reads it: every
// image of every slot by its time, the embedded sound (its chunks, then decoded), the pictures,
// the parameters, the user data; then the first part of the same bytes opened as a file that is
// still arriving.
//
// Input: one control byte, then the show. Control bit 0 clear: the rest is the deciphered
// stream (headers, records, index) and the target puts the plain prefix and the enciphering
// layer around it as the program writes them, so that the checksum and the cipher never stand
// in the way; set: the rest is the file as stored. Bits 1 to 7 (c): when not 0, the first
// c/128 of the file is also opened through OpenPartial.

#include <algorithm>
#include <memory>

#include "showfile/LQuillonStream.h"
#include "tests/fuzz/FuzzLayer.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr std::uint8_t kPrefix[] = { 'N', 'Z', 'Q', 0, 2, 0, 0, 0 };
// Sound bytes read at most per show: an index can name the same chunk under many offsets.
constexpr std::int32_t kMaxSoundBytes = 16 << 20;

void ReadThrough(LQuillonStream& stream, LDspImage& image)
{
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const LQuillonIndex& list = stream.SlotList(slot);
    for (int i = 0; i < list.GetSize(); ++i)
      stream.ReadImage(slot, list[i].time, image);
  }
  std::int64_t first = 0;
  std::int64_t last = 0;
  stream.GetImageTimeRange(&first, &last);

  char sound[4096];
  std::int32_t offset = 0;
  while (offset < stream.AudioLength() && offset < kMaxSoundBytes) {
    const std::int32_t n = stream.ReadAudio(offset, sound, 1, std::int32_t(sizeof sound));
    if (n <= 0)
      break;
    offset += n;
  }
  std::int64_t soundStart = 0;
  std::int64_t soundEnd = 0;
  std::int64_t audibleFirst = 0;
  std::int64_t audibleLast = 0;
  stream.GetAudioTimeRange(&soundStart, &soundEnd, &audibleFirst, &audibleLast, 10);

  for (int i = 0; i < std::min(stream.PictureCount(), LQuillonStream::kMaxPictures); ++i) {
    LQuillonBitmap picture(stream.Picture(i));
    picture.Decode();
  }
  for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv) {
    const AMem<LChannelParamsTable>& table = stream.ParamsTable(srv);
    const AMem<bool>& present = stream.PresenceTable(srv);
    if (!table || !present)
      continue;
    for (int ch = 0; ch < LChannelParamsTable::kChannels; ++ch)
      for (int subCh = 0; subCh < LChannelParamsTable::kSubChannels; ++subCh)
        if (present[ch * LChannelParamsTable::kSubChannels + subCh])
          (void)table->Get(ch, subCh).UsedBeamSets();
  }
  for (int i = 0; i < LQuillonStream::kMaxUserData; ++i)
    (void)stream.UserData(i).Length();
}

} // namespace

NZQ_FUZZ_TARGET(showfile)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const XAString<char> file = (control & 1) ? FuzzBytes(input.Rest(), input.RestSize())
                                            : FuzzEncipher(kPrefix, sizeof kPrefix, input.Rest(), input.RestSize());
  if (file.IsEmpty())
    return 0;
  const auto image = std::make_unique<LDspImage>();
  {
    LQuillonStream stream;
    if (stream.OpenPartial(file, -1, nullptr, true))
      ReadThrough(stream, *image);
    stream.Close(true);
  }
  if (const int part = control >> 1) {
    LQuillonStream stream;
    std::int32_t needed = 0;
    if (stream.OpenPartial(file, int(std::int64_t(file.Length()) * part / 128), &needed, false))
      ReadThrough(stream, *image);
    stream.Close(true);
  }
  return 0;
}
