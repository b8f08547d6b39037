/*
 * Saves and restores one set of drawing adjustments, leaving out the body when the set is disabled
 * in compact form or matches the defaults. Write compares against GlobalDefault and Read starts
 * from the same member initialisers, so a missing body comes back as default values. Changing an
 * initialiser therefore changes what sets stored without a body read as.
 */
#include "showfile/LBeamParamSet.h"

#include "system/archive/LArchiveBase.h"

void LBeamParamSet::SetDefaults(bool enable)
{
  *this = LBeamParamSet(enable);
}

bool LBeamParamSet::Equals(const LBeamParamSet& o) const
{
  // enabled is left out because Write stores it separately. A NaN in a compared float makes the
  // sets unequal, so it forces a body.
  return graphics == o.graphics && graphicsIntensity == o.graphicsIntensity && graphicsSizeX == o.graphicsSizeX &&
         graphicsSizeY == o.graphicsSizeY && graphicsPosX == o.graphicsPosX && graphicsPosY == o.graphicsPosY &&
         fog == o.fog && fogIntensity == o.fogIntensity && fogMinIntensity == o.fogMinIntensity &&
         scannerPosX == o.scannerPosX && scannerPosY == o.scannerPosY && beamDetect == o.beamDetect &&
         beamDetectIntensity == o.beamDetectIntensity && beamDetectRepeat == o.beamDetectRepeat &&
         beamTab == o.beamTab && beamTabIntensity == o.beamTabIntensity && beamTabTable == o.beamTabTable;
}

const LBeamParamSet& LBeamParamSet::GlobalDefault()
{
  static const LBeamParamSet defaults(true);
  return defaults;
}

void LBeamParamSet::Write(LArchiveBase& archive, bool compact) const
{
  archive.WriteBool(enabled);
  // Compact drops a disabled set's changed fields for good; without compact, a disabled set with
  // graphicsSizeX 2.0 still gets its body.
  const bool present = !(compact && !enabled) && !Equals(GlobalDefault());
  archive.WriteBool(present);
  if (!present)
    return;
  archive.WriteVersion(kVersion, kVersion);
  // Read takes the fields in exactly this order.
  archive.WriteBool(graphics);
  archive.WriteFloat(graphicsIntensity);
  archive.WriteFloat(graphicsSizeX);
  archive.WriteFloat(graphicsSizeY);
  archive.WriteFloat(graphicsPosX);
  archive.WriteFloat(graphicsPosY);
  archive.WriteBool(fog);
  archive.WriteFloat(fogIntensity);
  archive.WriteFloat(fogMinIntensity);
  archive.WriteFloat(scannerPosX);
  archive.WriteFloat(scannerPosY);
  archive.WriteBool(beamDetect);
  archive.WriteFloat(beamDetectIntensity);
  archive.WriteInt32(beamDetectRepeat);
  archive.WriteBool(beamTab);
  archive.WriteFloat(beamTabIntensity);
  archive.WriteCount(beamTabTable);
}

void LBeamParamSet::Read(LArchiveBase& archive)
{
  // Both early returns below keep these values, so nothing from the set's earlier use survives;
  // the false is replaced by the next read.
  SetDefaults(false);
  enabled = archive.ReadBool();
  if (!archive.ReadBool())
    return;
  int version = 0;
  if (!archive.ReadVersion2Ex(kVersion, 0, &version))
    return;
  graphics = archive.ReadBool();
  graphicsIntensity = archive.ReadFloat();
  graphicsSizeX = archive.ReadFloat();
  graphicsSizeY = archive.ReadFloat();
  graphicsPosX = archive.ReadFloat();
  graphicsPosY = archive.ReadFloat();
  fog = archive.ReadBool();
  fogIntensity = archive.ReadFloat();
  fogMinIntensity = archive.ReadFloat();
  scannerPosX = archive.ReadFloat();
  scannerPosY = archive.ReadFloat();
  beamDetect = archive.ReadBool();
  beamDetectIntensity = archive.ReadFloat();
  beamDetectRepeat = archive.ReadInt32();
  beamTab = archive.ReadBool();
  beamTabIntensity = archive.ReadFloat();
  beamTabTable = archive.ReadCount();
}
