/*
 * Passes each input through the same steps: nothing once stopped, then the filter, the output and
 * last the limit check. Because the check comes last and also runs for refused or null items, the
 * item whose index reaches the limit can still be delivered, and the ones after it are dropped
 * until Reset.
 */
#include "convert/LCvtCtx.h"

#include "convert/LCvtDataBlock.h"
#include "convert/LPic.h"

LCvtCtx::LCvtCtx() { Reset(); }

LCvtCtx::~LCvtCtx() = default;

void LCvtCtx::Reset()
{
  m_stopped = false;
  for (std::int32_t& counter : m_counters)
    counter = 0;
  m_block.Clear();
  m_values[0] = 0;
  m_values[1] = 0;
}

void LCvtCtx::CountAgainst(std::int32_t index, std::int32_t limit)
{
  // Compares the index itself, not a number of accepted items: with limit 5, index 4 goes on and
  // index 5 or 7 stops the context.
  if (limit != 0 && index >= limit)
    m_stopped = true;
}

void LCvtCtx::InPicture(std::int32_t index, LPic* picture)
{
  if (m_stopped)
    return;
  if (picture && AcceptPicture(index)) {
    if (index == kUncopiedPictureIndex) {
      OutPicture(index, picture);
    } else {
      // The copy lives only until OutPicture returns, so an override that keeps the picture must
      // make its own.
      LPic copy(*picture, 0);
      ApplyColorOptions(copy);
      OutPicture(index, &copy);
    }
  }
  CountAgainst(index, PictureLimit());
}

void LCvtCtx::InData(std::int32_t index, std::intptr_t data)
{
  if (m_stopped)
    return;
  if (AcceptData(index))
    OutData(index, data);
  CountAgainst(index, DataLimit());
}

void LCvtCtx::InDataBlock(std::int32_t index, const LCvtDataBlock* block, bool copy, bool bytes)
{
  (void)copy;
  if (m_stopped)
    return;
  if (block && AcceptData(index)) {
    // The lock ends with this block, so OutData must finish with the pointer before it returns.
    LHMemPtr contents = block->LockContents(bytes);
    if (!contents.IsNull())
      OutData(index, reinterpret_cast<std::intptr_t>(contents.Data()));
  }
  CountAgainst(index, DataLimit());
}

bool LCvtCtx::AcceptPicture(std::int32_t index)
{
  (void)index;
  return false;
}

bool LCvtCtx::AcceptData(std::int32_t index)
{
  (void)index;
  return false;
}

void LCvtCtx::OutPicture(std::int32_t index, LPic* picture)
{
  (void)index;
  (void)picture;
}

void LCvtCtx::OutData(std::int32_t index, std::intptr_t data)
{
  (void)index;
  (void)data;
}

void LCvtCtx::Hook(const std::array<std::uint32_t, kHookWords>& words) { (void)words; }

void LCvtCtx::ApplyColorOptions(LPic& picture)
{
  if (ColorWhite())
    picture.SetWhite();
  else if (ColorThreshold())
    picture.Threshold(ColorThresholdLevel());

  const bool apply = ColorApply() != 0;
  // The third palette takes precedence over the 256-colour one, and both over the 64 colours;
  // ColorByHue makes no difference for the 256-colour palette.
  if (ColorByHue()) {
    if (ColorUseThirdPalette())
      picture.MapThirdPaletteByHue(apply, true, false);
    else if (ColorUsePalette256())
      picture.MapPalette256(apply);
    else if (ColorLookupMode())
      picture.MapPalette64ByHue(apply, true, false);
    else
      picture.QuantiseHue(apply);
  } else if (ColorUseThirdPalette()) {
    picture.MapThirdPalette(apply);
  } else if (ColorUsePalette256()) {
    picture.MapPalette256(apply);
  } else {
    picture.MapPalette64(ColorLookupMode(), apply);
  }
}
