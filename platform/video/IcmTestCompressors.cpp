// The test compressors: each installed description is copied into a record that owns its
// texts and the compressor kind that points at them. Records are never freed (a compressor
// opened from one holds a reference to its kind); the current set is a list of pointers into
// them, guarded by g_lock.

#include "platform/video/IcmTestCompressors.h"

#include <deque>
#include <mutex>

#include "platform/video/LAvCodecCompressor.h"

namespace {

struct Record {
  explicit Record(const IcTestCompressor& c) : source(c)
  {
    kind.handler = source.handler;
    kind.encoders[0] = source.encoder.empty() ? nullptr : source.encoder.c_str();
    kind.name = source.name.c_str();
    kind.description = source.description.c_str();
    kind.flags = source.flags;
    kind.defaultQuality = source.defaultQuality;
    kind.defaultKeyFrameInterval = source.defaultKeyFrameInterval;
    kind.refuses24Bit = source.refuses24Bit;
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  const IcTestCompressor source;
  LVideoCompressorKind kind;
};

std::mutex g_lock;
std::deque<Record>& Records()
{
  static std::deque<Record> records;
  return records;
}
std::vector<const LVideoCompressorKind*>& Current()
{
  static std::vector<const LVideoCompressorKind*> current;
  return current;
}

} // namespace

void ic_install_test_compressors(const std::vector<IcTestCompressor>& compressors)
{
  std::lock_guard<std::mutex> lock(g_lock);
  Current().clear();
  for (const IcTestCompressor& c : compressors) {
    Records().emplace_back(c);
    Current().push_back(&Records().back().kind);
  }
}

std::vector<const LVideoCompressorKind*> ic_test_compressor_kinds()
{
  std::lock_guard<std::mutex> lock(g_lock);
  return Current();
}
