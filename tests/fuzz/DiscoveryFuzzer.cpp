// The DSP discovery and timecode datagrams (UDP port 8201): each datagram parsed and its
// record taken into a DSP directory, or its timecode converted, as the receiver does.
//
// Input: a run of datagrams, each led by its length in two bytes (big-endian, taken modulo 512,
// so that lengths beyond the longest accepted datagram occur too).

#include "net/LDspDirectory.h"
#include "net/NDspComPacket.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

void TakeRecord(LDspDirectory& directory, const NDspComDspRecord& record)
{
  switch (NDspComRecordKind(record.kind)) {
  case NDspComRecordKind::Remove:
    if (record.address != 0)
      directory.Remove(record.address);
    return;
  case NDspComRecordKind::Announce:
  case NDspComRecordKind::QuerySecond:
  case NDspComRecordKind::QueryFirst:
    if (record.address != 0)
      directory.AddOrUpdate(record.name, record.address, record.info);
    return;
  default:
    return;
  }
}

} // namespace

NZQ_FUZZ_TARGET(discovery)
{
  FuzzInput input(data, size);
  LDspDirectory directory;
  while (input.RestSize() > 0) {
    const std::vector<std::uint8_t> datagram = input.Take(input.Word() % 512);
    NDspComHeader header;
    const unsigned char* payload = nullptr;
    int payloadLength = 0;
    if (!ndspcom_parse_header(datagram.data(), int(datagram.size()), &header, &payload, &payloadLength))
      continue;
    if (header.type == std::uint32_t(NDspComType::Timecode)) {
      NDspComTimecode timecode;
      std::int64_t us = 0;
      if (ndspcom_parse_timecode(payload, payloadLength, &timecode))
        ndspcom_timecode_us(timecode.rateCode, timecode.value, &us);
    } else if (header.type == std::uint32_t(NDspComType::DspRecord)) {
      NDspComDspRecord record;
      if (ndspcom_parse_dsp_record(payload, payloadLength, &record))
        TakeRecord(directory, record);
    }
  }
  (void)directory.GetSnapshot();
  return 0;
}
