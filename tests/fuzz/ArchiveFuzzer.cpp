// The archive encoding and the enciphering layer: a script of typed reads, skips and seeks run
// over an enciphering layer attached for reading, and over the plain memory archive.
//
// Input: control byte, script length n (at most 64), n script bytes, then the payload. Control
// bit 0 clear: the payload is plaintext that the target enciphers first, as the program writes
// a layer, so that the reads reach the deciphered data; set: the payload is the raw layer
// (prefix, header, blocks) as stored. Bit 1: the script also runs over the payload in a plain
// memory archive. Bit 2: a layer is first attached for writing over the raw bytes (appending
// when bit 3 is set), a few bytes written and the layer closed, before it is read.
//
// Script byte: low 5 bits the operation, high 3 bits its argument.

#include <memory>

#include "system/archive/LArchiveCrypt.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/CError.h"
#include "tests/fuzz/FuzzLayer.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr std::size_t kMaxScript = 64;

void RunScript(LArchiveBase& archive, const std::vector<std::uint8_t>& script)
{
  char buffer[512];
  for (const std::uint8_t op : script) {
    const int arg = op >> 5;
    switch (op & 31) {
    case 0: archive.ReadUInt8(); break;
    case 1: archive.ReadUInt16(); break;
    case 2: archive.ReadInt32(); break;
    case 3: archive.ReadInt64(); break;
    case 4: archive.ReadFloat(); break;
    case 5: archive.ReadDouble(); break;
    case 6: archive.ReadBool(); break;
    case 7: archive.ReadCount(); break;
    case 8: {
      XAString<char> text;
      archive.ReadString(text, arg == 0 ? LArchiveBase::kAnyLength : arg * 16);
      break;
    }
    case 9: archive.ReadStringBytes(arg * 37); break;
    case 10: archive.SkipBlob(); break;
    case 11: archive.ReadVersion(arg, 0); break;
    case 12: archive.ReadVersion2(arg, arg / 2); break;
    case 13: archive.Seek(arg * 13); break;
    case 14: archive.SeekRel(arg * 29 - 100); break;
    case 15: archive.SkipRaw(arg * 7, arg * 100); break;
    case 16: archive.ReadRaw(buffer, arg * 9, int(sizeof buffer)); break;
    case 17: {
      CError error;
      error.Read(archive);
      break;
    }
    case 18: (void)archive.Tell(); (void)archive.GetSize(); break;
    case 19: archive.ReadAll(); break;
    case 20: archive.FillReadBuffer(arg * 3); break;
    case 21: {
      const int available = archive.ReadCount();
      archive.ReadCountMinMax(buffer, available, arg, int(sizeof buffer), (arg & 1) != 0);
      break;
    }
    case 22: archive.DiscardReadBuffer(); break;
    case 23: {
      int version = 0;
      archive.ReadVersionEx(arg, 0, &version);
      break;
    }
    default: archive.ReadInt32(); break;
    }
  }
}

} // namespace

NZQ_FUZZ_TARGET(archive)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const std::vector<std::uint8_t> script = input.Take(std::min<std::size_t>(input.Byte(), kMaxScript));
  const std::uint8_t* payload = input.Rest();
  const std::size_t payloadSize = input.RestSize();

  XAString<char> raw = (control & 1) ? FuzzBytes(payload, payloadSize) : FuzzEncipher(nullptr, 0, payload, payloadSize);
  if (control & 4) {
    // The layer opened for writing over what is there: a valid layer is kept (and appended to),
    // anything else is started afresh.
    FuzzCapturingArchive over(0);
    over.OpenOver(reinterpret_cast<const std::uint8_t*>(raw.CStr()), std::size_t(raw.Length()));
    LArchiveCrypt writer;
    if (writer.Attach(&over, (control & 8) != 0)) {
      writer.WriteInt32(0x12345678);
      writer.WriteCString("appended");
    }
    writer.Close(false);
    raw = over.Captured();
  }
  {
    LArchiveXString<XAString<char>> rawArchive(raw, -1);
    const auto layer = std::make_unique<LArchiveCrypt>();
    if (layer->Attach(&rawArchive, false))
      RunScript(*layer, script);
    layer->Close(false);
  }
  if (control & 2) {
    LArchiveXString<XAString<char>> plain(payload, int(payloadSize), false);
    RunScript(plain, script);
  }
  return 0;
}
