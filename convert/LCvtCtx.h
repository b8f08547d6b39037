#pragma once
// LCvtCtx: the frame of a picture converter. It carries its own complete set of conversion
// options (it is an LCvtPars, all defaults after construction) and has three inputs: pictures,
// single data values and data blocks. Each input asks a filter whether the item is wanted,
// passes it on to an output, and counts its index against a limit (options PictureLimit and
// DataLimit, 0 for none): once an index reaches its limit the context takes nothing more until
// Reset.
//
// Pictures other than those of index 3 are copied into a new LPic on the way and recoloured by
// the colour options (ApplyColorOptions); a picture of index 3 reaches the output as the
// caller's own object. The filters here refuse everything and the outputs do nothing: a
// converter derives from this class and overrides them. Used by the one thread that owns it.

#include <array>
#include <cstdint>

#include "convert/LCvtPars.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"
#include "system/modules/CError.h"

class LCvtDataBlock;
class LPic;

class LCvtCtx : public LCvtPars {
public:
  // The index of the picture input that passes pictures on without a copy.
  static constexpr std::int32_t kUncopiedPictureIndex = 3;
  static constexpr int kHookWords = 12;

  // All option defaults, an empty error, then Reset.
  LCvtCtx();
  virtual ~LCvtCtx();
  LCvtCtx(const LCvtCtx&) = delete;
  LCvtCtx& operator=(const LCvtCtx&) = delete;

  // Not stopped, the counters and values 0, the data block released.
  void Reset();
  // Recolours the picture by the colour options: white or the threshold first, then the
  // palette mapping that gives every point a DSP colour index (and with ColorApply the
  // palette's colour).
  void ApplyColorOptions(LPic& picture);

  virtual void InPicture(std::int32_t index, LPic* picture);
  virtual void InData(std::int32_t index, std::intptr_t data);
  // The block's contents go to OutData as a locked pointer (released afterwards) when the block
  // yields one; the copy flag makes no difference to the request.
  virtual void InDataBlock(std::int32_t index, const LCvtDataBlock* block, bool copy, bool bytes);
  virtual bool AcceptPicture(std::int32_t index);
  virtual bool AcceptData(std::int32_t index);
  virtual void OutPicture(std::int32_t index, LPic* picture);
  virtual void OutData(std::int32_t index, std::intptr_t data);
  // An extension point that nothing in the program calls.
  virtual void Hook(const std::array<std::uint32_t, kHookWords>& words);

  bool IsStopped() const { return m_stopped; }
  const CError& GetError() const { return m_error; }

private:
  // Sets the stop flag once an index reaches a limit that is not 0.
  void CountAgainst(std::int32_t index, std::int32_t limit);

  std::int32_t m_state { 0 };
  bool m_stopped { false };
  std::int32_t m_counters[5] {};
  std::int32_t m_values[2] {};
  CError m_error;
  AMem<std::uint8_t> m_block;
  XAString<char> m_text;
};
