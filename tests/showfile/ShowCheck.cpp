// show_check: reads a show file by its format, apart from the program's show-file stream
// (ShowFileCheck.h), for scripts: the desktop test reads the show a killed recording left with it.
//
//   show_check FILE [NOTES [TWIN [WORK]]]
//   show_check --behind NOTES WORK [TWIN]
//   show_check --images FILE
//
// Prints the slots with their images and the time of the latest image with words
// ("last-image-us N"); exits with 1 and the reason when the file does not read as a whole show.
// With NOTES (and TWIN, their second copy), the notes the killed recording left (read by the
// program's own reader): also checks that every image they name is in the show as they name it
// (in a slot of their DSP, at their time to the millisecond a compressed index keeps; with WORK, the work file as the kill left it, all but those of the turn the kill
// interrupted whose records never reached it: showcheck::NotedMissing), and prints how many they
// name ("noted-images N") and up to when ("notes-end-us N"), with WORK also where the data the
// work file surely holds ends ("work-data-end N") and from where the notes' last block named the
// turn it interrupted ("last-turn-from N"); exits with 1 where one is not.
// --behind: of the work file WORK as the kill left it, the images behind the last record the notes
// name ("behind-images N"), and the first and the last one's start on its DSP's clock
// ("behind-first-us N", "behind-last-us N"; -1 without one).
// --images: also each image of each slot, decoded, in index order: "image SLOT SERVER TIME-US
// WORDS SAMPLES SECOND-X START-US END-US" - the time the index gives it, its word count, the
// points it draws, the x of its second point (-32769 without one), its first and its last time
// word (microseconds; -1 without one; a compressed image keeps no times of its own, the index
// has them); an empty image has 0 words. Tells apart the images of DSPs that draw different
// numbers of points, and an image's number where a point moves with it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "showfile/DspWords.h"
#include "showfile/LBitLArchive.h"
#include "showfile/LDspImage.h"
#include "showfile/LDspImageCodec.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "tests/showfile/ShowFileCheck.h"

namespace {

// The image record at position of the deciphered layer, raw or compressed; false where it does
// not read.
bool DecodeImage(const std::string& layer, const LDspImageCodec& codec, std::int32_t position, LDspImage& image)
{
  showcheck::Cursor record(layer, std::size_t(std::max(position, 0)));
  const std::int32_t tag = record.Count();
  image.Clear();
  if (!record.Ok())
    return false;
  if (tag == 2) {
    const std::int32_t n = record.Count();
    if (!record.Ok() || n < 0 || n > LDspImage::kMaxWords || std::size_t(n) > record.Left() / 4)
      return false;
    for (std::int32_t i = 0; i < n; ++i)
      image.Words()[i] = std::uint32_t(record.Int32());
    image.SetCount(n);
    return true;
  }
  if (tag == 6) {
    LArchiveXString<XAString<char>> in(layer.data() + record.At(), int(record.Left()), false);
    LBitLArchive bits(&in);
    image.Decompress(codec, bits);
    return !in.IsError() && !bits.HasError();
  }
  return tag == 3;
}

// Prints the "image" lines of --images; false where an image does not decode.
bool PrintImages(const showcheck::Show& show, const std::string& layer)
{
  LDspImageCodec codec;
  if (show.codecPosition >= 0) {
    LArchiveXString<XAString<char>> in(layer.data() + show.codecPosition, int(layer.size()) - show.codecPosition,
                                       false);
    if (!codec.Read(in))
      return false;
  }
  const auto image = std::make_unique<LDspImage>();
  for (const showcheck::Slot& slot : show.slots)
    for (const showcheck::Image& entry : slot.images) {
      if (!DecodeImage(layer, codec, entry.position, *image))
        return false;
      const std::uint32_t* w = image->Words();
      const int count = image->Count();
      int samples = 0, secondX = -32769;
      long long startUs = -1, endUs = -1;
      for (int i = 0; i < count && i + dspword::Length(w[i]) <= count; i += dspword::Length(w[i])) {
        const std::uint32_t op = dspword::Opcode(w[i]);
        if (op == std::uint32_t(DspOpcode::Move) || op == std::uint32_t(DspOpcode::MoveColour)) {
          if (samples == 1)
            secondX = dspword::Coordinate(w[i]);
        } else if (op == std::uint32_t(DspOpcode::Time)) {
          const long long t = dspword::TimeUs(w[i + 1], w[i + 2]);
          (startUs < 0 ? startUs : endUs) = t;
        }
        samples += dspword::Samples(w[i]);
      }
      std::printf("image %d %d %lld %d %d %d %lld %lld\n", slot.slot, slot.server, static_cast<long long>(entry.timeUs),
                  count, samples, secondX, startUs, endUs);
    }
  return true;
}

} // namespace

int main(int argc, char** argv)
{
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--behind") == 0) {
    LQuillonRecoveryNotes::State notes;
    if (!LQuillonRecoveryNotes::Read(argv[2], argc == 5 ? argv[4] : "", notes)) {
      std::fprintf(stderr, "show_check: %s: no notes\n", argv[2]);
      return 1;
    }
    // From the last record named on (the notes name each record ahead of its bytes, so their data
    // end may lie inside it), without that record.
    std::int32_t last = -1;
    for (const LQuillonRecoveryNotes::Slot& slot : notes.slots)
      for (const LQuillonRecoveryNotes::Entry& entry : slot.entries)
        last = std::max(last, entry.position);
    std::vector<std::int64_t> starts = showcheck::ImageStartsFrom(argv[3], last >= 0 ? last : notes.dataEnd);
    if (last >= 0 && !starts.empty())
      starts.erase(starts.begin());
    std::printf("behind-images %zu\nbehind-first-us %lld\nbehind-last-us %lld\n", starts.size(),
                static_cast<long long>(starts.empty() ? -1 : starts.front()),
                static_cast<long long>(starts.empty() ? -1 : starts.back()));
    return 0;
  }
  const bool images = argc == 3 && std::strcmp(argv[1], "--images") == 0;
  if (images) {
    ++argv;
    --argc;
  }
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: show_check FILE [NOTES [TWIN [WORK]]] | show_check --behind NOTES WORK [TWIN] | "
                         "show_check --images FILE\n");
    return 2;
  }
  showcheck::Show show;
  std::string why, layer;
  if (!showcheck::ReadShow(argv[1], show, why, images ? &layer : nullptr)) {
    std::fprintf(stderr, "show_check: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  std::printf("start-us %lld\nend-us %lld\ncompressed %d\n", static_cast<long long>(show.startUs),
              static_cast<long long>(show.endUs), show.compressed ? 1 : 0);
  for (const showcheck::Slot& slot : show.slots) {
    int words = 0;
    for (const showcheck::Image& image : slot.images)
      words += image.empty ? 0 : 1;
    std::printf("slot %d server %d entries %zu images %d\n", slot.slot, slot.server, slot.images.size(), words);
  }
  std::printf("last-image-us %lld\n", static_cast<long long>(show.LastImageUs()));
  if (images && !PrintImages(show, layer)) {
    std::fprintf(stderr, "show_check: %s: an image does not decode\n", argv[1]);
    return 1;
  }
  if (argc >= 3) {
    LQuillonRecoveryNotes::State notes;
    if (!LQuillonRecoveryNotes::Read(argv[2], argc >= 4 ? argv[3] : "", notes)) {
      std::fprintf(stderr, "show_check: %s: no notes\n", argv[2]);
      return 1;
    }
    std::size_t noted = 0;
    for (const LQuillonRecoveryNotes::Slot& slot : notes.slots)
      noted += slot.entries.size();
    std::printf("noted-images %zu\nnotes-end-us %lld\n", noted, static_cast<long long>(notes.endTime));
    showcheck::WrittenData work;
    if (argc == 5 && !work.Read(argv[4])) {
      std::fprintf(stderr, "show_check: %s: not a show file\n", argv[4]);
      return 1;
    }
    const std::int32_t turnStart = showcheck::LastTurnStart(showcheck::NotesDataEnds(argv[2], argc >= 4 ? argv[3] : ""));
    if (argc == 5)
      std::printf("work-data-end %zu\nlast-turn-from %d\n", work.data.size(), turnStart);
    why = showcheck::NotedMissing(show, notes, argc == 5 ? &work : nullptr, turnStart);
    if (!why.empty()) {
      std::fprintf(stderr, "show_check: %s: %s\n", argv[1], why.c_str());
      return 1;
    }
  }
  return 0;
}
