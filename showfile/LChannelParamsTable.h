#pragma once
// LChannelParamsTable: the 4 x 16 channel records of one server (DSP connection), indexed
// [Ch][SubCh]. A table lives in one reference-counted block (AMem<LChannelParamsTable>; Alloc(1)
// constructs it with defaults) shared by the show file, the preview connections and the player.
// No lock: the preview side changes a table by sharing a changed copy, the show file changes its
// own tables under its stream lock.

#include "showfile/LChannelParams.h"

class LChannelParamsTable {
public:
  static constexpr int kChannels = 4;
  static constexpr int kSubChannels = 16;

  LChannelParamsTable() = default;

  void SetDefaults();
  // Copies the record into [ch][subCh]; false, changing nothing, outside the table.
  bool Set(int ch, int subCh, const LChannelParams& params);
  // The record of (ch, subCh); the first record for indices outside the table.
  const LChannelParams& Get(int ch, int subCh) const;

private:
  LChannelParams m_params[kChannels][kSubChannels];
};
