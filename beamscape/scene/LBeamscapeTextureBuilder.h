#pragma once
// LBeamscapeTextureBuilder: the pixels of the visualisation's textures and their upload. Each
// slot's source becomes a buffer (the spot bitmap, the beam profile, a picture, the fog volume
// through its density table) that Upload puts into the bound texture with the filters of the
// parameters. It knows the GL call table, the parameters and the sources it is given; which
// slot is built when, the fog volume's cache files and its computation belong to the owner.
// Thread: the one on which the context is current (the user-interface thread).

#include <cstdint>
#include <functional>

#include "beamscape/params/LBeamscapePars.h"
#include "beamscape/scene/LBeamscapeGl.h"
#include "beamscape/scene/LBeamscapeGlState.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "platform/gdi/WinGdi.h"
#include "showfile/LQuillonBitmap.h"
#include "system/defines/amem/AMem.h"

class LBeamscapeTextureBuilder {
public:
  // The slots of the table: the overlay font, the spot, the fog, a slot never built, the beam
  // profile, the show's pictures (6 ... 13) and the user's background pictures (14 ... 21).
  static constexpr int kFontSlot = 1;
  static constexpr int kSpotSlot = 2;
  static constexpr int kFogSlot = 3;
  static constexpr int kMissingSlot = 4;
  static constexpr int kProfileSlot = 5;
  static constexpr int kFirstShowPictureSlot = 6;
  static constexpr int kFirstBackgroundSlot = 14;

  // The largest side of a picture texture. A picture is drawn at most as large as the window
  // unless the user enlarges it, and screens and video frames stay within this on a side; a
  // larger picture is reduced to it while it is decoded, so that neither the decoded copy nor the
  // texture (padded to powers of two, and the driver's copy of it) grows with the file.
  static constexpr int kMaxPictureSide = 4096;

  // The fog's edges (a volume of 64 with o_fog_3d_64) and its noise.
  static constexpr int kFogEdge = 256;
  static constexpr int kFogSmallEdge = 64;
  static constexpr float kFogPersistence = 0.5f;
  static constexpr int kFogSeed = 0;

  // What a slot's build hands to the upload.
  struct Build {
    GLint internalFormat { GL_ALPHA8 };
    GLenum format { GL_ALPHA };
    int width { 0 };
    int height { 0 };
    int depth { 1 };
    int usedWidth { 0 };
    int usedHeight { 0 };
    int usedDepth { 1 };
    AMem<unsigned char> pixels;
  };

  // Slot 2 from the spot bitmap (a DIB section; the caller keeps and deletes it).
  static bool BuildSpot(HBITMAP bitmap, Build& build);
  // Slot 5, the beam profile of the parameters.
  static bool BuildProfile(const LBeamscapePars& pars, Build& build);
  // Slots 6 ... 21: the picture as BGRA, padded with zeros to powers of two, its last row first,
  // reduced to fit kMaxPictureSide. The record's decoded copy is let go once the buffer holds
  // the pixels: from then on the texture is the one copy, and a rebuild decodes again.
  static bool BuildPicture(LQuillonBitmap& picture, Build& build);
  // Slot 3 from the first width x height x depth bytes of the volume through the parameters'
  // density table.
  static bool BuildFog(const LBeamscapePars& pars, const LPerlinNoiseUChar& volume, int width, int height, int depth,
                       Build& build);

  // Whether a volume serves a fog texture of this size; KeepIfFits drops one that does not.
  static bool FitsFog(const LPerlinNoiseUChar& volume, int width, int height, int depth);
  static void KeepIfFits(LPerlinNoiseUChar& volume, int width, int height, int depth);
  // Start frequency and number of octaves of the fog: the frequency doubles until it reaches
  // every edge of the volume.
  static void FogOctaves(const LBeamscapePars& pars, int width, int height, int depth, std::int32_t& start,
                         std::int32_t& octaves);
  // The fog's byte for each noise byte, from the cloud, multiplier and structure parameters.
  static void FogDensityTable(const LBeamscapePars& record, unsigned char table[256]);

  // Uploads the buffer into slot (bound by bind, after the driver's pending errors are cleared)
  // with the filters of the parameters. False when the driver refused it (a picture larger than
  // it takes, say).
  static bool Upload(LBeamscapeGl& gl, const LBeamscapePars& pars, const LBeamscapeTexture& slot, PROC texImage3D,
                     const Build& build, const std::function<void()>& bind);
};
