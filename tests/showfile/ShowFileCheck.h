#pragma once
// A reader of show files written from the file format, apart from the program's show-file stream
// and enciphering layer: it deciphers the layer with the reference transform, reads the two
// headers and walks the index, and checks that every image entry names a record of the data
// that reads as one. The records of channel parameters and codec tables are taken apart by
// their own classes (their layouts are theirs), only to step over them. Used by the tests of a
// completed recording and, as show_check, by the desktop test, which also checks a killed
// recording's show against the notes and the work file the kill left (NotedMissing).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "showfile/LChannelParams.h"
#include "showfile/LDspImageCodec.h"
#include "showfile/LQuillonBitmap.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/Crc32.h"
#include "tests/system/archive/ReferenceCipher.h"

namespace showcheck {

struct Image {
  std::int32_t position { 0 };
  std::int64_t timeUs { 0 };
  bool empty { false }; // an empty image record: the slot shows nothing from here
};

struct Slot {
  int slot { 0 };
  int server { 0 };
  std::vector<Image> images;
};

struct Show {
  std::int64_t startUs { 0 };
  std::int64_t endUs { 0 };
  bool compressed { false };
  // Where the codec tables record starts in the layer (-1 without one), for a reader that
  // decodes the images.
  std::int32_t codecPosition { -1 };
  std::vector<Slot> slots;

  // The latest time at which a slot's image with words begins; -1 without one.
  std::int64_t LastImageUs() const
  {
    std::int64_t last = -1;
    for (const Slot& slot : slots)
      for (const Image& image : slot.images)
        if (!image.empty && image.timeUs > last)
          last = image.timeUs;
    return last;
  }
};

// Reads the deciphered bytes of the layer from a position on.
class Cursor {
public:
  Cursor(const std::string& bytes, std::size_t at) : m_bytes(bytes), m_at(at) {}

  bool Ok() const { return m_ok; }
  std::size_t At() const { return m_at; }
  std::size_t Left() const { return m_at <= m_bytes.size() ? m_bytes.size() - m_at : 0; }
  void Skip(std::size_t n) { Take(n); }

  std::uint64_t BigEndian(int width)
  {
    const std::size_t at = m_at;
    if (!Take(std::size_t(width)))
      return 0;
    return ReferenceCipher::Get(m_bytes, at, width);
  }
  std::int32_t Int32() { return std::int32_t(std::uint32_t(BigEndian(4))); }
  std::int64_t Int64() { return std::int64_t(BigEndian(8)); }
  // A count: one byte up to 253, else 254 and two bytes, or 255 and four.
  std::int32_t Count()
  {
    const std::uint64_t first = BigEndian(1);
    if (first == 254)
      return std::int32_t(BigEndian(2));
    if (first == 255)
      return std::int32_t(std::uint32_t(BigEndian(4)));
    return std::int32_t(first);
  }
  // A record whose layout belongs to a class of the program: read by it from here, then passed.
  template <typename Record> bool Step(Record& record)
  {
    LArchiveXString<XAString<char>> in(m_bytes.data() + m_at, int(Left()), false);
    record.Read(in);
    if (in.IsError())
      return m_ok = false;
    return Take(std::size_t(in.Tell()));
  }

private:
  bool Take(std::size_t n)
  {
    if (!m_ok || n > Left())
      return m_ok = false;
    m_at += n;
    return true;
  }

  const std::string& m_bytes;
  std::size_t m_at;
  bool m_ok { true };
};

// The codec tables as a record: LDspImageCodec::Read reports failure by its result.
struct CodecTables {
  LDspImageCodec codec;
  void Read(LArchiveBase& in)
  {
    if (!codec.Read(in))
      in.Error().SetError("codec tables");
  }
};

// Reads the show file at path; false with the reason in why when it does not read as a whole
// show file. layer, when given, receives the deciphered bytes of the layer.
inline bool ReadShow(const std::string& path, Show& show, std::string& why, std::string* layer = nullptr)
{
  show = Show();
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::size_t kDataOffset = 96;
  if (raw.size() < kDataOffset || raw.compare(0, 4, std::string("NZQ\0", 4)) != 0) {
    why = "not a show file (no \"NZQ\" prefix)";
    return false;
  }
  // The layer's header: F, length, version, oldest version, reserved, CRC-32 of the 28 before.
  const ReferenceCipher cipher;
  const std::uint64_t fileValue = cipher.FileValueOf(raw);
  const std::string header = cipher.Header(raw);
  const std::uint64_t length = ReferenceCipher::Get(header, 8, 8);
  if (ReferenceCipher::Get(header, 28, 4) != crc32_calc(header.data(), 28)) {
    why = "the layer's header does not check";
    return false;
  }
  const std::uint64_t blocks = (length + 7) / 8;
  if (length > 0x7FFFFFFF || raw.size() != kDataOffset + 8 * blocks) {
    why = "the file is " + std::to_string(raw.size()) + " bytes, its layer says " + std::to_string(length);
    return false;
  }
  std::string data;
  data.reserve(std::size_t(8 * blocks));
  for (std::size_t at = kDataOffset; at < raw.size(); at += 8)
    data += cipher.DecipherAt(raw, at, fileValue);
  data.resize(std::size_t(length));

  // Header 1: index position, start and end time; header 2: version, oldest reader, end of the
  // headers, index end, data start, data end, file end.
  Cursor headers(data, 0);
  const std::int32_t indexPosition = headers.Int32();
  show.startUs = headers.Int64();
  show.endUs = headers.Int64();
  headers.Count();
  const std::int32_t oldest = headers.Count();
  const std::int32_t endOfHeaders = headers.Int32();
  const std::int32_t indexEnd = headers.Int32();
  const std::int32_t dataStart = headers.Int32();
  const std::int32_t dataEnd = headers.Int32();
  headers.Int32();
  const auto inData = [&](std::int64_t at) { return at >= 0 && at < std::int64_t(data.size()); };
  if (!headers.Ok() || oldest > 1 || !inData(indexPosition) || indexPosition < endOfHeaders ||
      indexEnd > std::int32_t(data.size()) || dataStart < endOfHeaders || dataEnd > std::int32_t(data.size()) ||
      show.startUs > show.endUs) {
    why = "the headers do not fit the data";
    return false;
  }

  Cursor index(data, std::size_t(indexPosition));
  for (;;) {
    const std::int32_t tag = index.Count();
    if (!index.Ok()) {
      why = "the index runs past the data";
      return false;
    }
    if (tag == 0)
      break;
    if (tag == 2 || tag == 3 || tag == 6 || tag == 7) {
      // An image list: server, slot, count, then position and time (long: 64-bit microseconds,
      // short: 32-bit milliseconds).
      Slot slot;
      slot.server = index.Count();
      slot.slot = index.Count();
      const bool shortForm = tag >= 6;
      const std::int32_t n = index.Count();
      if (!index.Ok() || n < 0 || std::size_t(n) > index.Left() / (shortForm ? 8 : 12)) {
        why = "an image list does not fit the index";
        return false;
      }
      for (std::int32_t i = 0; i < n; ++i) {
        Image image;
        image.position = index.Int32();
        image.timeUs = shortForm ? std::int64_t(index.Int32()) * 1000 : index.Int64();
        // The record: tag 2 (raw words: count and the words), 3 (empty) or 6 (compressed).
        Cursor record(data, std::size_t(std::max(image.position, 0)));
        const std::int32_t recordTag = record.Count();
        if (recordTag == 2) {
          const std::int32_t words = record.Count();
          record.Skip(std::size_t(std::max(words, 0)) * 4);
        }
        if (!inData(image.position) || image.position < dataStart || !record.Ok() ||
            (recordTag != 2 && recordTag != 3 && recordTag != 6)) {
          why = "slot " + std::to_string(slot.slot) + ": entry " + std::to_string(i) + " names no image record";
          return false;
        }
        if (!slot.images.empty() && image.timeUs < slot.images.back().timeUs) {
          why = "slot " + std::to_string(slot.slot) + ": entry " + std::to_string(i) + " goes back in time";
          return false;
        }
        image.empty = recordTag == 3;
        slot.images.push_back(image);
      }
      show.slots.push_back(slot);
    } else if (tag == 1) {
      // The sound: its length, then a short list of chunk positions and offsets.
      index.Count();
      const std::int32_t n = index.Count();
      if (n < 0 || std::size_t(n) > index.Left() / 8) {
        why = "the sound list does not fit the index";
        return false;
      }
      index.Skip(std::size_t(n) * 8);
    } else if (tag == 4) {
      index.Count();
      index.Count();
      index.Count();
      LChannelParams params;
      index.Step(params);
    } else if (tag == 5) {
      CodecTables tables;
      show.codecPosition = std::int32_t(index.At());
      show.compressed = index.Step(tables);
    } else if (tag == 8) {
      index.Count();
      LQuillonBitmap picture;
      index.Step(picture);
    } else if (tag == 9) {
      index.Count();
      index.Count();
    } else if (tag == 32) {
      index.Count();
      const std::int32_t bytes = index.Count();
      index.Skip(std::size_t(std::max(bytes, 0)));
    } else {
      why = "an index entry of kind " + std::to_string(tag) + " is not known";
      return false;
    }
    if (!index.Ok()) {
      why = "an index entry of kind " + std::to_string(tag) + " does not read";
      return false;
    }
  }
  if (layer)
    layer->swap(data);
  return true;
}

// The images a killed recording's layer holds from position on, in the order they were
// written: each one's start on its DSP's clock (microseconds, from its first time word; -1 for
// an image without words or one without a time word), up to the first record that does not read
// as an image or lies in blocks never written (zeros). Empty when the file is no show file.
inline std::vector<std::int64_t> ImageStartsFrom(const std::string& path, std::int32_t position)
{
  std::vector<std::int64_t> starts;
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::size_t kDataOffset = 96;
  if (position < 0 || raw.size() < kDataOffset || raw.compare(0, 4, std::string("NZQ\0", 4)) != 0)
    return starts;
  const ReferenceCipher cipher;
  const std::uint64_t fileValue = cipher.FileValueOf(raw);
  std::string data;
  for (std::size_t at = kDataOffset + std::size_t(position) / 8 * 8;
       at + 8 <= raw.size() && raw.compare(at, 8, std::string(8, '\0')) != 0; at += 8)
    data += cipher.DecipherAt(raw, at, fileValue);
  Cursor record(data, std::size_t(position) % 8);
  for (;;) {
    const std::int32_t tag = record.Count();
    if (!record.Ok() || (tag != 2 && tag != 3))
      break;
    std::int64_t start = -1;
    if (tag == 2) {
      const std::int32_t words = record.Count();
      if (!record.Ok() || words < 0 || std::size_t(words) > record.Left() / 4)
        break;
      std::vector<std::uint32_t> w;
      for (std::int32_t i = 0; i < words; ++i)
        w.push_back(std::uint32_t(record.Int32()));
      // The time word: 50, then the time's upper and lower 24 bits in units of 48 us.
      if (words >= 3 && w[0] == 50)
        start = (std::int64_t(w[1] & 0xFFFFFF) << 24 | (w[2] & 0xFFFFFF)) * 48;
    }
    starts.push_back(start);
  }
  return starts;
}

// The data a killed recording's work file surely holds: its layer deciphered from the start up to
// the first cipher block never written (zeros: the room set aside ahead of the records), where
// what the kill left ends, less the last block written, whose end may be the layer's padding
// rather than data handed over.
struct WrittenData {
  std::string data;

  // False where the file is no show file.
  bool Read(const std::string& path)
  {
    data.clear();
    // Read a piece at a time up to the first block never written: the room set aside may be large.
    constexpr std::size_t kDataOffset = 96;
    constexpr std::size_t kPieceBytes = 1 << 16;
    std::ifstream in(path, std::ios::binary);
    std::string raw(kDataOffset, '\0');
    if (!in.read(raw.data(), std::streamsize(raw.size())) || raw.compare(0, 4, std::string("NZQ\0", 4)) != 0)
      return false;
    const ReferenceCipher cipher;
    const std::uint64_t fileValue = cipher.FileValueOf(raw);
    for (bool written = true; written && in;) {
      const std::size_t at = raw.size();
      raw.resize(at + kPieceBytes);
      in.read(raw.data() + at, std::streamsize(kPieceBytes));
      raw.resize(at + std::size_t(in.gcount()));
      for (std::size_t block = at; written && block + 8 <= raw.size(); block += 8) {
        written = raw.compare(block, 8, std::string(8, '\0')) != 0;
        if (written)
          data += cipher.DecipherAt(raw, block, fileValue);
      }
    }
    data.resize(data.size() - std::min<std::size_t>(data.size(), 8));
    return true;
  }
  // The image record at position (raw words or an empty image): whole in the data, not (it runs
  // past the data's end, or starts there), or not an image record at all.
  enum class Record { Whole, NotWhole, NotAnImage };
  Record At(std::int32_t position) const
  {
    if (position < 0)
      return Record::NotAnImage;
    if (std::size_t(position) >= data.size())
      return Record::NotWhole;
    Cursor record(data, std::size_t(position));
    const std::int32_t tag = record.Count();
    if (tag == 3)
      return Record::Whole;
    if (tag != 2)
      return Record::NotAnImage;
    const std::int32_t words = record.Count();
    if (record.Ok() && words < 0)
      return Record::NotAnImage;
    record.Skip(std::size_t(std::max(words, 0)) * 4);
    return record.Ok() ? Record::Whole : Record::NotWhole;
  }
};

// Per serial, the data end that each sound block of the notes' copies at path and twin says (a
// block: "NQRN", the payload's length, the payload and its CRC-32; the payload begins with the
// start and end time and the data end and ends with the block's serial and that of the last
// block with parameters).
inline std::map<std::int32_t, std::int32_t> NotesDataEnds(const std::string& path, const std::string& twin)
{
  std::map<std::int32_t, std::int32_t> ends;
  for (const std::string& copy : { path, twin }) {
    std::ifstream in(copy, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = bytes.find("NQRN"); at != std::string::npos; at = bytes.find("NQRN", at + 1)) {
      if (bytes.size() - at < 12)
        break;
      const std::uint64_t length = ReferenceCipher::Get(bytes, at + 4, 4);
      if (length < 28 || length > bytes.size() - at - 12)
        continue;
      const std::size_t payload = at + 8;
      if (ReferenceCipher::Get(bytes, payload + length, 4) != crc32_calc(bytes.data() + payload, int(length)))
        continue;
      const auto serial = std::int32_t(ReferenceCipher::Get(bytes, payload + length - 8, 4));
      ends[serial] = std::int32_t(ReferenceCipher::Get(bytes, payload + 16, 4));
    }
  }
  return ends;
}

// The data end of the block before the notes' last: what the last block names beyond it is the
// turn that the kill may have interrupted; 0 with one block or none.
inline std::int32_t LastTurnStart(const std::map<std::int32_t, std::int32_t>& dataEnds)
{
  return dataEnds.size() < 2 ? 0 : std::prev(dataEnds.end(), 2)->second;
}

// Where an image the notes name is not in the show as they name it: why; empty when all are. A
// slot's named images are looked for in its order, each at its time to the millisecond a
// compressed index keeps. work: the data of the work file as the kill left it (null: not known,
// every named image must be there). The notes name each record before its bytes are handed to
// the system, so a named record that never reached that file whole is rightly absent from the
// show, but only one of the turn the kill interrupted: one that the notes' last block named beyond
// turnStart, the data end of the block before it (LastTurnStart), or the last one that block
// named, which the hand-over it announced may have cut. What the blocks before named had been
// handed over when the next was written.
inline std::string NotedMissing(const Show& show, const LQuillonRecoveryNotes::State& notes, const WrittenData* work,
                                std::int32_t turnStart)
{
  std::int32_t lastBefore = -1;
  for (const LQuillonRecoveryNotes::Slot& noted : notes.slots)
    for (const LQuillonRecoveryNotes::Entry& entry : noted.entries)
      if (entry.position < turnStart)
        lastBefore = std::max(lastBefore, entry.position);
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const LQuillonRecoveryNotes::Slot& noted = notes.slots[slot];
    if (noted.entries.empty())
      continue;
    // The show numbers its slots as its compression pass ordered them (by their first image's
    // time), the notes as the recording met them: the slot kept is the one of that DSP that
    // holds one of the named images; none where no named image of it was kept.
    static const Slot none;
    const Slot* kept = &none;
    for (const Slot& s : show.slots)
      for (std::size_t i = 0; s.server == noted.server && kept == &none && i < s.images.size(); ++i)
        for (const LQuillonRecoveryNotes::Entry& entry : noted.entries)
          kept = std::llabs(s.images[i].timeUs - entry.time) < 1000 ? &s : kept;
    std::size_t at = 0;
    for (const LQuillonRecoveryNotes::Entry& entry : noted.entries) {
      std::size_t found = at;
      while (found < kept->images.size() && std::llabs(kept->images[found].timeUs - entry.time) >= 1000)
        ++found;
      if (found < kept->images.size()) {
        at = found;
        continue;
      }
      const std::string missing = "slot " + std::to_string(slot) + " of DSP " + std::to_string(noted.server) +
                                  ": the image at " + std::to_string(entry.time) +
                                  " us is not in the show; its record at " + std::to_string(entry.position);
      if (!work)
        return missing + " is named";
      switch (work->At(entry.position)) {
      case WrittenData::Record::Whole:
        return missing + " lies whole in the work file";
      case WrittenData::Record::NotAnImage:
        return missing + " is no image in the work file";
      case WrittenData::Record::NotWhole:
        if (entry.position < turnStart && entry.position != lastBefore)
          return missing + " did not reach the work file (" + std::to_string(work->data.size()) +
                 " bytes), yet a block before the last named it (up to " + std::to_string(turnStart) + ")";
        break;
      }
    }
  }
  return {};
}

} // namespace showcheck
