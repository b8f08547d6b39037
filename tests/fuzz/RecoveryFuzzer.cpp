// The completion of a killed recording: its notes read from two copies that differ, then the
// records the rest of the input stands for placed behind and beside what the notes name.
//
// The input: a 16-bit length and the notes' bytes, which both copies start from; a byte whose
// low two bits count the edits that make them differ, each a byte (bits 0-1: a stretch left out,
// as from a copy that could not be written for a while; its bytes damaged; the copy cut short at
// its start; or the stretch written twice, as a block tried again; bit 2: the edit goes to the
// first copy, else to the second) and the stretch's start and length (16 bits each, clipped to
// the copy); then the records. A record is a kind byte (bit 0: an image without words) and for an
// image its channels (a byte), its start on the DSP's clock (three bytes of 48 us) and its length
// (a byte, in milliseconds); the records lie 16 bytes apart from position 64 on, so that notes
// naming such positions name records.

#include <algorithm>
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

enum class Edit { LeaveOut = 0, Damage = 1, Cut = 2, Repeat = 3 };

void Apply(std::vector<std::uint8_t>& copy, Edit edit, std::size_t start, std::size_t length)
{
  start = std::min(start, copy.size());
  length = std::min(length, copy.size() - start);
  const auto from = copy.begin() + std::ptrdiff_t(start);
  const auto to = from + std::ptrdiff_t(length);
  switch (edit) {
  case Edit::LeaveOut:
    copy.erase(from, to);
    break;
  case Edit::Damage:
    std::for_each(from, to, [](std::uint8_t& byte) { byte ^= 0x5A; });
    break;
  case Edit::Cut:
    copy.resize(start);
    break;
  case Edit::Repeat: {
    const std::vector<std::uint8_t> stretch(from, to);
    copy.insert(to, stretch.begin(), stretch.end());
    break;
  }
  }
}

} // namespace

NZQ_FUZZ_TARGET(recovery)
{
  using namespace showtest;
  FuzzInput input(data, size);
  const std::size_t notesLength = input.Word();
  std::vector<std::uint8_t> copies[2];
  copies[0] = copies[1] = input.Take(notesLength);
  for (int edits = input.Byte() & 3; edits > 0; --edits) {
    const std::uint8_t what = input.Byte();
    const std::size_t start = input.Word();
    const std::size_t length = input.Word();
    Apply(copies[(what & 4) != 0 ? 0 : 1], Edit(what & 3), start, length);
  }
  LQuillonRecoveryNotes::State notes;
  {
    FuzzTempFile first("notes", copies[0].data(), copies[0].size());
    FuzzTempFile second("notes2", copies[1].data(), copies[1].size());
    if (first.IsValid() && second.IsValid())
      LQuillonRecoveryNotes::Read(first.Path(), second.Path(), notes);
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
