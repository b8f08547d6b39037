#pragma once
// LBeamParamSet: one set of per-channel drawing adjustments of the 3-D visualisation. Each field
// after enabled is the per-channel counterpart of the visualisation parameter of the same role;
// the player combines both while the set is enabled.
//
// A plain record without a lock; its owners (channel records, tables) guard it.

#include <cstdint>

class LArchiveBase;

struct LBeamParamSet {
  // Archive version of the set's body.
  static constexpr int kVersion = 0;

  bool enabled { true };
  bool graphics { true };
  float graphicsIntensity { 0.7f };
  float graphicsSizeX { 1.0f };
  float graphicsSizeY { 1.0f };
  float graphicsPosX { 0.0f };
  float graphicsPosY { 0.0f };
  bool fog { false };
  float fogIntensity { 0.7f };
  float fogMinIntensity { 0.7f };
  float scannerPosX { 0.02f };
  float scannerPosY { 0.02f };
  bool beamDetect { true };
  float beamDetectIntensity { 0.7f };
  std::int32_t beamDetectRepeat { 5 }; // added to the global repeat
  bool beamTab { true };
  float beamTabIntensity { 0.7f };
  std::int32_t beamTabTable { 1 }; // 0 none, 2 the second beam table, else the first

  explicit LBeamParamSet(bool enable = true) : enabled(enable) {}

  void SetDefaults(bool enable);
  // Every field but enabled equal; floats compared exactly.
  bool Equals(const LBeamParamSet& other) const;

  // Compact: a disabled set stores no body. A set equal to the defaults never stores one.
  void Write(LArchiveBase& archive, bool compact) const;
  // Reading does not stop on an archive error; the caller checks the archive afterwards.
  void Read(LArchiveBase& archive);

  // The reference set of the compact form: the defaults, enabled.
  static const LBeamParamSet& GlobalDefault();
};
