#pragma once
// LPerlinNoiseUChar: the fog's noise volume as bytes, dense W x H x D with x fastest, and its
// cache file body:
//   count version 0, count oldest readable version 0, count width, count height, count depth,
//   count of bytes (width x height x depth), the bytes.
// A 256 cube gives the header 00 00 FE 01 00 FE 01 00 FE 01 00 FF 01 00 00 00.
//
// The process keeps one volume (Global), filled from a cache file or a computation by the
// texture builder and reused by later builds of the same size. UI thread only.

#include <cstdint>

#include "beamscape/scene/LPerlinNoiseBase.h"
#include "system/defines/amem/AMem.h"

class LArchiveBase;
class LPerlinNoiseFloat;

class LPerlinNoiseUChar : public LPerlinNoiseBase {
public:
  static constexpr int kVersion = 0;
  static constexpr int kOldestReadable = 0;

  LPerlinNoiseUChar() = default;
  ~LPerlinNoiseUChar() override;

  // The process's fog volume, empty until the texture builder fills it. Made on first use: the
  // program's start-up touches it after the visualisation output and the NetTimecode socket and
  // before the application object, so that it is destroyed in the reverse order at exit.
  static LPerlinNoiseUChar& Global();

  // Size 0, no bytes.
  void Clear();
  // Takes the float volume's size and bytes (LPerlinNoiseFloat::ToBytes). False, and empty,
  // when the float volume is empty or memory runs out.
  bool FromFloat(const LPerlinNoiseFloat& volume);
  void Write(LArchiveBase& archive) const;
  // Reads what Write wrote. The byte count must equal width x height x depth (each at least 1)
  // and fit in what the archive still holds, before anything is allocated; on any error the
  // archive's error is set and the volume is left empty.
  void Read(LArchiveBase& archive);

  bool HasData() const { return !m_data.IsNull(); }
  // width x height x depth bytes; null while empty.
  const unsigned char* Data() const { return m_data.Data(); }

private:
  // Reads count bytes into a new block, growing it as the bytes arrive when the archive cannot
  // tell how many it still holds. False with the archive's error set on failure.
  bool ReadBytes(LArchiveBase& archive, std::int32_t count);

  AMem<unsigned char> m_data;
};
