// The visualisation parameters: the parameter archive read into a record (control bit 0: over
// the defaults, else over what the record holds) or the same archive as the text form of the
// clipboard and the value store (bit 1), then written again in both forms.

#include <memory>

#include "beamscape/params/LBeamscapePars.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"

NZQ_FUZZ_TARGET(params)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const auto pars = std::make_unique<LBeamscapePars>();
  if (control & 2) {
    pars->FromText(FuzzBytes(input.Rest(), input.RestSize()), 0xFFFFFFFFu);
  } else {
    LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
    pars->Read(archive, (control & 1) != 0);
  }
  LArchiveXString<XAString<char>> out(1024);
  pars->Write(out, 0xFFFFFFFFu);
  XAString<char> text;
  pars->ToText(text, 0xFFFFFFFFu);
  return 0;
}
