#pragma once
// LChannelParams: the projection record of one Ch/SubCh as a DSP reports it: two beam parameter
// sets, the window that frames the channel's output and its frame rate. The show file stores one
// per used Ch/SubCh and server; the scanner simulation reads the frame rate.
//
// A plain record without a lock; its table's owner guards it.

#include <cstdint>

#include "showfile/LBeamParamSet.h"

class LArchiveBase;

struct LChannelParams {
  static constexpr int kBeamSets = 2;
  static constexpr std::int32_t kDefaultFrameRate = 30;
  static constexpr std::int32_t kMinFrameRate = 5;
  static constexpr std::int32_t kMaxFrameRate = 100;
  // Archive versions chosen by content: defaults, another frame rate, the window switched off.
  static constexpr int kVersionPlain = 0;
  static constexpr int kVersionFrameRate = 1;
  static constexpr int kVersionUseWindow = 2;

  LBeamParamSet beamSets[kBeamSets] { LBeamParamSet(false), LBeamParamSet(false) };
  bool useWindow { true };
  std::int32_t frameRate { kDefaultFrameRate };
  float windowX0 { -1.0f };
  float windowX1 { 1.0f };
  float windowY0 { -1.0f };
  float windowY1 { 1.0f };

  explicit LChannelParams(bool firstEnabled = true) { SetDefaults(firstEnabled); }

  void SetDefaults(bool firstEnabled);
  // 2 when set 1 is enabled, else 1 when set 0 is, else 0.
  int UsedBeamSets() const;

  // Compact (the show file's form): only the used beam sets, and the window always.
  void Write(LArchiveBase& archive, bool compact) const;
  // Reading does not stop on an archive error; the caller checks the archive afterwards.
  void Read(LArchiveBase& archive);
};
