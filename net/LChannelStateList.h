#pragma once
// LChannelStateList: the channel states of one preview connection, indexed by image channel, or
// the merged snapshot of all connections of a preview client (their lists one after another).
// All elements of one connection's list share one parameter table (or all have none).
//
// No lock: a connection changes its list under its own lock; a snapshot is never changed once
// the client has published it.

#include "net/LChannelState.h"
#include "system/defines/HArray.h"

class LChannelStateList {
public:
  static constexpr int kGrowth = 64;
  // Image channels are requested by the bits of a 32-bit mask; a DSP naming a channel far
  // beyond that is refused rather than allowed to make the list grow without bound.
  static constexpr int kMaxImageChannels = 256;

  LChannelStateList() = default;

  // Empty, growth 64.
  void Clear();
  // Grows the list to index + 1 elements when needed; new elements share element 0's table and
  // have no image. False for a negative or too large index or when growing fails.
  bool Reserve(int index);
  // A new table: element 0's (or defaults) with the record at (ch, subCh), which the table
  // ignores outside 4 x 16; shared by every element. False when no memory is left.
  bool SetParams(int ch, int subCh, const LChannelParams& params);
  // The image (none allowed) becomes the latest of the image channel.
  bool SetImage(int imageChannel, const AMem<LDspImage>& image);
  // Appends a shared copy of the state (the snapshot's merge).
  bool Append(const LChannelState& state) { return m_states.Append(state); }

  int GetSize() const { return m_states.GetSize(); }
  const LChannelState& operator[](int i) const { return m_states[i]; }

private:
  HArray<LChannelState> m_states { 0, kGrowth };
};
