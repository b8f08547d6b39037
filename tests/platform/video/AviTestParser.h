/*
 * Parse takes the bytes of a file, by value or by way of ReadFile, and hands an AviFile to
 * Parser::Walk, which descends through nested lists and fills it in. Structural faults go into
 * AviFile::errors and do not throw, so a test should look there before it relies on the other
 * fields. Positions are absolute offsets into AviFile::bytes, which lets chunks, index entries and
 * raw data be compared directly. ChunksOf, Data and Super work on the finished result. Probe is
 * separate: it runs an external program on a path and shares nothing with the parser.
 */
#pragma once
// An independent reader of the AVI files the writer produces, for tests: walks the RIFF
// chunks, keeps the headers, the data chunks of every 'movi' list and the three kinds of index,
// and notes every structural fault it meets instead of trusting sizes. Also runs ffprobe, and
// gives a test a folder of its own.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace avi_test {

// A folder of its own below /tmp for one test, removed with what is in it.
struct TempDir {
  TempDir()
  {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. If it fails, path stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/nzq_avi_XXXXXX";
    if (mkdtemp(pattern))
      path = pattern;
  }
  ~TempDir()
  {
    if (!path.empty())
      std::filesystem::remove_all(path);
  }
  // Copying is barred because two objects with one path would both remove the folder, the first
  // while the other still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const char* name) const { return path + "/" + name; }
  std::string path;
};

// The top byte is widened before its shift because a byte of 0x80 or more moved up by 24 does not
// fit a signed int. The bytes 10 01 00 00 (hex) give 0x110, which is 272.
inline std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
inline std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (std::uint64_t(Le32(p + 4)) << 32); }
// The length is given explicitly because a four-character code has no terminating zero.
inline std::string Tag(const std::uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

struct Chunk {
  std::string id;
  std::uint64_t position { 0 }; // of the chunk header
  std::uint32_t size { 0 };
  // Zero-based index into AviFile::riffForms of the RIFF that holds the chunk.
  int riff { 0 };
};

struct StreamHeader {
  std::string type;
  std::string handler;
  std::uint32_t scale { 0 }, rate { 0 }, length { 0 }, sampleSize { 0 }, suggestedBuffer { 0 }, quality { 0 };
  // Left, top, right and bottom, signed as in the file.
  std::int16_t frame[4] {};
  std::vector<std::uint8_t> format;
  std::string superIndexTag; // "indx" or "JUNK"
  std::vector<std::uint8_t> superIndex;
};

struct IndexEntry {
  std::string id;
  std::uint32_t flags { 0 };
  std::uint32_t offset { 0 };
  std::uint32_t size { 0 };
};

struct SuperEntry {
  std::uint64_t offset { 0 };
  std::uint32_t size { 0 };
  std::uint32_t duration { 0 };
};

struct StandardIndex {
  std::string chunkId;
  std::uint64_t base { 0 };
  // Offsets count from base. The delta bit is bit 31 of the size, set when the frame is not a key
  // frame, so mask it off before comparing with Chunk::size.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries; // offset, size with delta bit
};

struct AviFile {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> errors;
  std::vector<std::string> riffForms;
  std::uint32_t avih[14] {};
  std::vector<StreamHeader> streams;
  std::uint32_t dmlhFrames { 0 };
  bool hasDmlh { false };
  std::vector<Chunk> chunks; // data chunks in 'movi' lists, in file order
  std::vector<std::uint64_t> moviPositions; // of the 'movi' type word per RIFF
  std::vector<IndexEntry> idx1;
  // The key is the position of the index chunk's header. An index too short for its own header is
  // still entered, with no entries.
  std::map<std::uint64_t, StandardIndex> standardIndexes; // by chunk position

  std::vector<Chunk> ChunksOf(const std::string& id) const
  {
    std::vector<Chunk> out;
    for (const Chunk& c : chunks)
      if (c.id == id)
        out.push_back(c);
    return out;
  }
  // The chunk must come from this file's own list: Walk has already checked that its data lies
  // inside bytes. Position 100 and size 5 give bytes 108 to 112, without the header or a pad byte.
  std::vector<std::uint8_t> Data(const Chunk& c) const
  {
    return std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(c.position + 8),
                                     bytes.begin() + std::ptrdiff_t(c.position + 8 + c.size));
  }
  // Decodes the saved super index of one stream; the stream number must be valid. After a 24-byte
  // header come 16-byte entries, and reading stops at the claimed count or at the end of the data,
  // whichever is first. A count of 2 in 40 bytes therefore gives one entry, since the second would
  // need 56.
  std::vector<SuperEntry> Super(int stream) const
  {
    std::vector<SuperEntry> out;
    const auto& s = streams[std::size_t(stream)].superIndex;
    if (s.size() < 24)
      return out;
    std::uint32_t n = Le32(&s[4]);
    for (std::uint32_t i = 0; i < n && 24 + 16 * (i + 1) <= s.size(); ++i)
      out.push_back({ Le64(&s[24 + 16 * i]), Le32(&s[32 + 16 * i]), Le32(&s[36 + 16 * i]) });
    return out;
  }
};

class Parser {
public:
  explicit Parser(AviFile& file) : m_f(file) {}

  // Reads the sibling chunks between begin and end and calls itself for the contents of each list.
  // Depth is 0 for the top level, 1 inside a RIFF, 2 inside a list such as the header list and 3
  // inside a stream list. inMovi holds just for the direct children of a 'movi' list.
  void Walk(std::uint64_t begin, std::uint64_t end, int riff, bool inMovi, int depth)
  {
    std::uint64_t pos = begin;
    while (pos + 8 <= end) {
      const std::uint8_t* p = &m_f.bytes[pos];
      std::string id = Tag(p);
      std::uint32_t size = Le32(p + 4);
      // The sum is done in 64 bits, so a huge size cannot wrap round and pass. The walk of this
      // level stops here, because the next sibling can't be found without a usable size.
      if (pos + 8 + size > end) {
        m_f.errors.push_back("chunk " + id + " overruns its parent at " + std::to_string(pos));
        return;
      }
      const std::uint8_t* data = p + 8;
      if (id == "RIFF" || id == "LIST") {
        if (size < 4) {
          m_f.errors.push_back("short list");
          return;
        }
        std::string form = Tag(data);
        if (id == "RIFF") {
          if (depth != 0)
            m_f.errors.push_back("nested RIFF");
          m_f.riffForms.push_back(form);
          riff = int(m_f.riffForms.size()) - 1;
        }
        if (form == "movi")
          m_f.moviPositions.push_back(pos + 8);
        // The stream is added before its list is entered, so the header, format and index chunks
        // inside find it as streams.back().
        if (form == "strl")
          m_f.streams.emplace_back();
        // The list's data starts with its four-byte type, so the children begin 12 bytes after the
        // list header and end where its data ends.
        Walk(pos + 12, pos + 8 + size, riff, form == "movi", depth + 1);
      } else if (id == "avih" && size >= 56) {
        for (int i = 0; i < 14; ++i)
          m_f.avih[i] = Le32(data + 4 * i);
      } else if (id == "strh" && size >= 56 && !m_f.streams.empty()) {
        StreamHeader& s = m_f.streams.back();
        s.type = Tag(data);
        s.handler = Tag(data + 4);
        s.scale = Le32(data + 20);
        s.rate = Le32(data + 24);
        s.length = Le32(data + 32);
        s.suggestedBuffer = Le32(data + 36);
        s.quality = Le32(data + 40);
        s.sampleSize = Le32(data + 44);
        for (int i = 0; i < 4; ++i)
          s.frame[i] = std::int16_t(Le16(data + 48 + 2 * i));
      } else if (id == "strf" && !m_f.streams.empty()) {
        m_f.streams.back().format.assign(data, data + size);
      } else if ((id == "indx" || id == "JUNK") && !m_f.streams.empty() && depth == 3) {
        m_f.streams.back().superIndexTag = id;
        m_f.streams.back().superIndex.assign(data, data + size);
      } else if (id == "dmlh" && size >= 4) {
        m_f.hasDmlh = true;
        m_f.dmlhFrames = Le32(data);
      } else if (id == "idx1") {
        // A trailing partial entry is dropped: 40 bytes give two entries and leave 8 unread.
        for (std::uint32_t i = 0; i + 16 <= size; i += 16)
          m_f.idx1.push_back({ Tag(data + i), Le32(data + i + 4), Le32(data + i + 8), Le32(data + i + 12) });
      } else if (inMovi && id.compare(0, 2, "ix") == 0) {
        StandardIndex ix;
        if (size >= 24) {
          std::uint32_t n = Le32(data + 4);
          ix.chunkId = Tag(data + 8);
          ix.base = Le64(data + 12);
          for (std::uint32_t i = 0; i < n && 24 + 8 * (i + 1) <= size; ++i)
            ix.entries.push_back({ Le32(data + 24 + 8 * i), Le32(data + 28 + 8 * i) });
        }
        m_f.standardIndexes[pos] = ix;
      } else if (inMovi) {
        m_f.chunks.push_back({ id, pos, size, riff });
      }
      // RIFF pads odd-sized data with one byte that the size does not count: a size of 5 moves on
      // by 14.
      pos += 8 + size + (size & 1);
    }
  }

private:
  AviFile& m_f;
};

// Opening at the end makes tellg give the size. A file that can't be opened yields an empty
// vector, which Parse then reports as too short.
inline std::vector<std::uint8_t> ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(in ? std::size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

inline AviFile Parse(std::vector<std::uint8_t> bytes)
{
  AviFile f;
  f.bytes = std::move(bytes);
  // Twelve bytes are the smallest RIFF: an eight-byte chunk header and the form type.
  if (f.bytes.size() < 12) {
    f.errors.push_back("file too short");
    return f;
  }
  Parser(f).Walk(0, f.bytes.size(), 0, false, 0);
  return f;
}

inline AviFile Parse(const std::string& path) { return Parse(ReadFile(path)); }

// ffprobe's view of a file: per stream the keys codec_type, codec_name, nb_read_frames, width, height,
// duration; empty when ffprobe is not installed or fails.
struct ProbeStream {
  std::map<std::string, std::string> values;
  std::string operator[](const std::string& key) const
  {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
};

inline bool HaveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

inline std::vector<ProbeStream> Probe(const std::string& path)
{
  std::vector<ProbeStream> streams;
  // The nw=1 option drops the section wrappers, leaving plain key=value lines, so the index key is
  // what marks the start of a stream.
  std::string command = "ffprobe -v error -count_frames -show_entries "
                        "stream=index,codec_type,codec_name,nb_read_frames,duration,sample_rate,channels,width,height "
                        "-of default=nw=1 '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return streams;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    auto eq = text.find('=');
    // A line without an equals sign is taken as a message and becomes an element of its own under
    // the key "error", so it counts in the size of the result.
    if (eq == std::string::npos) {
      streams.emplace_back();
      streams.back().values["error"] = text;
      continue;
    }
    std::string key = text.substr(0, eq);
    if (key == "index")
      streams.emplace_back();
    if (!streams.empty())
      streams.back().values[key] = text.substr(eq + 1);
  }
  pclose(pipe);
  return streams;
}

} // namespace avi_test
