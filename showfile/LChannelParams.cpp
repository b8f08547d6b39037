/*
 * Sets, writes and reads one channel record. Write picks the archive version from the content, so
 * that a record with default settings carries no extra fields, and Read uses that version to
 * decide which fields to expect. The two must keep the same field order: set count, version,
 * optional fields, compact flag, window, beam sets.
 */
#include "showfile/LChannelParams.h"

#include <algorithm>

#include "system/archive/LArchiveBase.h"

void LChannelParams::SetDefaults(bool firstEnabled)
{
  beamSets[0].SetDefaults(firstEnabled);
  beamSets[1].SetDefaults(false);
  useWindow = true;
  windowX0 = -1.0f;
  windowX1 = 1.0f;
  windowY0 = -1.0f;
  windowY1 = 1.0f;
  frameRate = kDefaultFrameRate;
}

int LChannelParams::UsedBeamSets() const
{
  // Sets are stored by position from 0, so an enabled set 1 needs set 0 in front of it even when
  // that one is disabled.
  if (beamSets[1].enabled)
    return 2;
  return beamSets[0].enabled ? 1 : 0;
}

void LChannelParams::Write(LArchiveBase& archive, bool compact) const
{
  const int sets = compact ? UsedBeamSets() : kBeamSets;
  archive.WriteCount(sets);
  // Version 2 carries the window flag and the frame rate, so this case comes first and covers any
  // rate.
  if (!useWindow) {
    archive.WriteVersion(kVersionUseWindow, kVersionUseWindow);
    archive.WriteBool(useWindow);
    archive.WriteCount(frameRate);
  } else if (frameRate == kDefaultFrameRate) {
    archive.WriteVersion(kVersionPlain, kVersionPlain);
  } else {
    archive.WriteVersion(kVersionFrameRate, kVersionFrameRate);
    archive.WriteCount(frameRate);
  }
  archive.WriteBool(compact);
  if (compact) {
    archive.WriteFloat(windowX0);
    archive.WriteFloat(windowX1);
    archive.WriteFloat(windowY0);
    archive.WriteFloat(windowY1);
  }
  for (int i = 0; i < sets; ++i)
    beamSets[i].Write(archive, compact);
}

void LChannelParams::Read(LArchiveBase& archive)
{
  // Both sets start disabled, so a set the archive does not contain stays off.
  SetDefaults(false);
  const int sets = archive.ReadCount();
  if (sets < 0)
    return;
  int version = 0;
  if (!archive.ReadVersion2Ex(kVersionUseWindow, 0, &version))
    return;
  useWindow = version < kVersionUseWindow ? true : archive.ReadBool();
  // The stored rate is forced into 5..100: 0 becomes 5 and 200 becomes 100.
  frameRate = version < kVersionFrameRate ? kDefaultFrameRate
                                          : std::clamp(archive.ReadCount(), kMinFrameRate, kMaxFrameRate);
  // A record that is not compact has no window fields and keeps the full -1..1 window.
  if (archive.ReadBool()) {
    windowX0 = archive.ReadFloat();
    windowX1 = archive.ReadFloat();
    windowY0 = archive.ReadFloat();
    windowY1 = archive.ReadFloat();
  }
  // Sets beyond the two this system keeps are read and dropped. A damaged count must not keep
  // the loop going once the data has run out.
  LBeamParamSet scratch(false);
  for (int i = 0; i < sets && !archive.IsError(); ++i)
    (i < kBeamSets ? beamSets[i] : scratch).Read(archive);
}
