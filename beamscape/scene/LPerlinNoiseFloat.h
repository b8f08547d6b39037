#pragma once
// LPerlinNoiseFloat: computes the fog's noise volume, several octaves of smoothed lattice noise
// that wrap around every border, so that the volume tiles seamlessly in all three directions.
//
// Three float arrays of (W+4) x (H+4) x (D+4) elements: the lattice and work arrays, which hold
// an octave's grid with two cells of padding on each side of each axis (element (x, y, z) of an
// Nx x Ny x Nz grid at (z * (Ny+4) + y) * (Nx+4) + x; padded position p holds grid point
// (p - 2) mod N), and the sum of the octaves, dense W x H x D with x fastest. The grids change
// size from step to step while the arrays keep theirs.
//
// Threads: Generate runs on the calling thread (the user-interface thread, whose callback pumps
// messages). The random fill is sequential; every other step is split by slices into jobs of a
// task pool whose workers touch only the arrays, each job writing its own slice, so the result
// is the same bytes whatever the number of workers. The callback is asked between jobs on the
// calling thread only: after every slice when the steps run there, and every few ticks and
// after every step when they run on the pool.

#include <cstdint>

#include "beamscape/scene/LPerlinNoiseBase.h"
#include "system/defines/amem/AMem.h"

class LSysTaskPool;

class LPerlinNoiseFloat : public LPerlinNoiseBase {
public:
  // Bound of the random draw that makes a lattice value (value = draw / bound).
  static constexpr std::int32_t kRandomBound = 16777216;
  // How often a computation on the pool asks its callback while a step runs (in ticks).
  static constexpr std::int32_t kPollTicks = 2;

  explicit LPerlinNoiseFloat(LPerlinNoiseCallback* callback = nullptr);
  ~LPerlinNoiseFloat() override;

  // Computes the volume into the sum array. False, with the volume empty, when memory runs
  // out, the callback asked to stop or the arguments make no volume (a dimension or the start
  // frequency below 1).
  bool Generate(std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t startFrequency,
                std::int32_t octaves, float persistence, std::int32_t seed);
  // Frees the arrays, clears the size and seeds the random state with 0.
  void Reset();
  // Writes width x height x depth bytes: trunc(v x 256) clamped to 0 ... 255 for each value of
  // the sum, in dense order. Nothing for an empty volume.
  void ToBytes(unsigned char* destination) const;

  // One value as ToBytes writes it.
  static unsigned char ToByte(float value);

  // Where the per-slice steps run: the shared pool unless set; null runs them on the calling
  // thread.
  void SetTaskPool(LSysTaskPool* pool) { m_pool = pool; }

  bool HasData() const { return !m_sum.IsNull(); }
  // The dense sum (normalised to 0 ... 1 after a successful Generate); null while empty.
  const float* Data() const { return m_sum.Data(); }

private:
  using SliceFn = void (*)(void* context, std::int32_t slice);
  struct Grid;

  bool Octave(std::int64_t frequency, float amplitude);
  bool Wrap(float* array, const Grid& grid);
  bool Normalise();
  // Zeroes the whole sum array, asking the callback after every padded slice.
  bool ClearSum();
  // fn(context, slice) for the slices 0 ... count - 1; elements is the work of one slice. False
  // when the callback (asked when poll is set) stopped the run.
  bool RunSlices(std::int32_t count, std::int64_t elements, bool poll, SliceFn fn, void* context) const;
  template <typename Body> bool ForEachSlice(std::int32_t count, std::int64_t elements, Body&& body, bool poll = true) const;
  bool Poll() const;

  AMem<float> m_lattice;
  AMem<float> m_work;
  AMem<float> m_sum;
  std::uint32_t m_s0 { 0 };
  std::uint32_t m_s1 { 0 };
  LSysTaskPool* m_pool { nullptr };
};
