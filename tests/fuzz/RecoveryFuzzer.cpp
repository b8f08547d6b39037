// The completion of a killed recording: its notes read from a file of the input's first bytes
// (a 16-bit length, then the notes; the file stands for both copies), then the records the rest of the input stands for placed
// behind and beside what the notes name. A record is a kind byte (bit 0: an image without
// words) and for an image its channels (a byte), its start on the DSP's clock (three bytes of 48
// us) and its length (a byte, in milliseconds); the records lie 16 bytes apart from position 64
// on, so that notes naming such positions name records.

#include <vector>

#include "showfile/LQuillonRecordReplay.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/showfile/ShowfileTestUtil.h"

namespace {

constexpr std::int32_t kFirstRecord = 64;
constexpr std::int32_t kRecordBytes = 16;

struct FuzzRecord {
  bool empty { true };
  std::vector<std::uint32_t> words;
};

} // namespace

NZQ_FUZZ_TARGET(recovery)
{
  using namespace showtest;
  FuzzInput input(data, size);
  const std::size_t notesLength = input.Word();
  const std::vector<std::uint8_t> notesBytes = input.Take(notesLength);
  LQuillonRecoveryNotes::State notes;
  {
    FuzzTempFile file("notes", notesBytes.data(), notesBytes.size());
    if (file.IsValid())
      LQuillonRecoveryNotes::Read(file.Path(), file.Path(), notes);
  }
  std::vector<FuzzRecord> records;
  while (input.RestSize() > 0 && records.size() < 4096) {
    FuzzRecord record;
    record.empty = (input.Byte() & 1) != 0;
    if (!record.empty) {
      const int ch = input.Byte() % 16;
      const std::int64_t start = std::int64_t(input.Byte()) << 16 | std::int64_t(input.Word());
      const std::int64_t length = input.Byte() * 1000 / 48;
      record.words = Cat({ TimeWord(start), Header(0x0F0000, ch, 1), Move(int(records.size() % 30000), 1),
                           TimeWord(start + length) });
    }
    records.push_back(record);
  }
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return 0;
  LQuillonRecordReplay replay(
    [&records](std::int32_t position, LDspImage& into) -> std::int32_t {
      const std::int32_t index = (position - kFirstRecord) / kRecordBytes;
      if (position < kFirstRecord || (position - kFirstRecord) % kRecordBytes != 0 || index >= std::int32_t(records.size()))
        return -1;
      if (records[std::size_t(index)].empty)
        into.Clear();
      else
        SetWords(into, records[std::size_t(index)].words);
      return position + kRecordBytes;
    },
    kFirstRecord, *image);
  replay.Run(notes);
  return 0;
}
