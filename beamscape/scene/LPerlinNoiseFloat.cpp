#include "beamscape/scene/LPerlinNoiseFloat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "beamscape/scene/LPerlinNoiseCallback.h"
#include "system/modules/LSysTaskPool.h"
#include "system/modules/SysRandom.h"

namespace {

// A run smaller than this many elements stays on the calling thread: waking the workers would
// cost more than it saves.
constexpr std::int64_t kMinPooledElements = 1 << 16;

// Start values of the search for the sum's range.
constexpr float kRangeMinStart = 1000000.0f;
constexpr float kRangeMaxStart = -1000000.0f;

// Position along an axis of a linear resampling from n lattice points to size output points:
// u = float(x * n) / size, i = trunc(u), t = u - i.
struct Step {
  std::int32_t index;
  float t;
};

Step ResampleStep(std::int32_t x, std::int32_t n, std::int32_t size)
{
  const float u = float(std::int64_t(x) * n) / float(size);
  const auto i = std::int32_t(u);
  return { i, u - float(i) };
}

} // namespace

// An Nx x Ny x Nz grid in the padded layout.
struct LPerlinNoiseFloat::Grid {
  std::int32_t nx;
  std::int32_t ny;
  std::int32_t nz;
  std::int64_t Row() const { return std::int64_t(nx) + 4; }
  std::int64_t Slice() const { return Row() * (std::int64_t(ny) + 4); }
  float* At(float* array, std::int64_t x, std::int64_t y, std::int64_t z) const { return array + (z * (ny + 4) + y) * Row() + x; }
};

LPerlinNoiseFloat::LPerlinNoiseFloat(LPerlinNoiseCallback* callback) : m_pool(&LSysTaskPool::Shared())
{
  SetCallback(callback);
  Reset();
}

LPerlinNoiseFloat::~LPerlinNoiseFloat() = default;

void LPerlinNoiseFloat::Reset()
{
  m_lattice.Clear();
  m_work.Clear();
  m_sum.Clear();
  ClearSize();
  random_seed_state(0, m_s0, m_s1);
}

bool LPerlinNoiseFloat::Poll() const { return m_callback && m_callback->IsCancelled(); }

bool LPerlinNoiseFloat::RunSlices(std::int32_t count, std::int64_t elements, bool poll, SliceFn fn, void* context) const
{
  if (count <= 0)
    return true;
  if (!m_pool || m_pool->WorkerCount() == 0 || std::int64_t(count) * elements < kMinPooledElements) {
    for (std::int32_t slice = 0; slice < count; ++slice) {
      fn(context, slice);
      if (poll && Poll())
        return false;
    }
    return true;
  }
  LSysTaskPool::Batch batch(fn, context, count);
  m_pool->Start(batch);
  const bool asks = poll && m_callback;
  while (!m_pool->Wait(batch, asks ? kPollTicks : LSysTaskPool::kWaitForever)) {
    if (Poll()) {
      // The batch's destructor would do the same; the jobs still running must end before the
      // arrays they write can be freed.
      m_pool->Cancel(batch);
      m_pool->Wait(batch, LSysTaskPool::kWaitForever);
      return false;
    }
  }
  return !(poll && Poll());
}

template <typename Body>
bool LPerlinNoiseFloat::ForEachSlice(std::int32_t count, std::int64_t elements, Body&& body, bool poll) const
{
  using B = std::remove_reference_t<Body>;
  return RunSlices(count, elements, poll, [](void* context, std::int32_t slice) { (*static_cast<B*>(context))(slice); },
                   const_cast<void*>(static_cast<const void*>(&body)));
}

bool LPerlinNoiseFloat::Generate(std::int32_t width, std::int32_t height, std::int32_t depth,
                                 std::int32_t startFrequency, std::int32_t octaves, float persistence, std::int32_t seed)
{
  if (width < 1 || height < 1 || depth < 1 || startFrequency < 1) {
    Reset();
    return false;
  }
  SetSize(width, height, depth);
  const std::int64_t elements = (std::int64_t(width) + 4) * (std::int64_t(height) + 4) * (std::int64_t(depth) + 4);
  if (elements > INT_MAX || !m_lattice.AllocRaw(int(elements)) || !m_work.AllocRaw(int(elements)) ||
      !m_sum.AllocRaw(int(elements))) {
    Reset();
    return false;
  }
  random_seed_state(seed, m_s0, m_s1);
  if (!ClearSum()) {
    Reset();
    return false;
  }
  float amplitude = 1.0f;
  // Kept wide: further doublings would overflow 32 bits, and every dimension is reached long
  // before that.
  std::int64_t frequency = startFrequency;
  for (std::int32_t octave = 0; octave < octaves; ++octave) {
    if (!Octave(frequency, amplitude)) {
      Reset();
      return false;
    }
    frequency = std::min<std::int64_t>(frequency * 2, INT_MAX);
    amplitude = amplitude * persistence;
  }
  if (!Normalise()) {
    Reset();
    return false;
  }
  return true;
}

bool LPerlinNoiseFloat::ClearSum()
{
  float* sum = m_sum.Data();
  const std::int64_t slice = (std::int64_t(m_width) + 4) * (std::int64_t(m_height) + 4);
  return ForEachSlice(m_depth + 4, slice, [&](std::int32_t z) { std::fill_n(sum + z * slice, slice, 0.0f); });
}

bool LPerlinNoiseFloat::Wrap(float* array, const Grid& g)
{
  const std::int32_t nx = g.nx;
  const std::int32_t ny = g.ny;
  // Positions along x in every inner row: the far padding first, then the near one (with a
  // single point the near copy reads the far copy's source, as the order dictates).
  bool ok = ForEachSlice(g.nz, g.Slice(), [&](std::int32_t slice) {
    for (std::int32_t y = 2; y < ny + 2; ++y) {
      float* row = g.At(array, 0, y, slice + 2);
      row[nx + 2] = row[2];
      row[nx + 3] = row[3];
      row[0] = row[nx];
      row[1] = row[nx + 1];
    }
  });
  // Whole rows of every inner slice.
  ok = ok && ForEachSlice(g.nz, g.Slice(), [&](std::int32_t slice) {
    const std::size_t bytes = std::size_t(g.Row()) * sizeof(float);
    float* base = g.At(array, 0, 0, slice + 2);
    auto row = [&](std::int64_t y) { return base + y * g.Row(); };
    std::memcpy(row(ny + 2), row(2), bytes);
    std::memcpy(row(ny + 3), row(3), bytes);
    std::memcpy(row(0), row(ny), bytes);
    std::memcpy(row(1), row(ny + 1), bytes);
  });
  if (!ok)
    return false;
  // Whole slices.
  const std::size_t bytes = std::size_t(g.Slice()) * sizeof(float);
  auto slice = [&](std::int64_t z) { return array + z * g.Slice(); };
  std::memcpy(slice(g.nz + 2), slice(2), bytes);
  std::memcpy(slice(g.nz + 3), slice(3), bytes);
  std::memcpy(slice(0), slice(g.nz), bytes);
  std::memcpy(slice(1), slice(g.nz + 1), bytes);
  return true;
}

bool LPerlinNoiseFloat::Octave(std::int64_t frequency, float amplitude)
{
  const std::int32_t W = m_width;
  const std::int32_t H = m_height;
  const std::int32_t D = m_depth;
  const Grid g { std::int32_t(std::min<std::int64_t>(W, frequency)), std::int32_t(std::min<std::int64_t>(H, frequency)),
                 std::int32_t(std::min<std::int64_t>(D, frequency)) };
  float* lattice = m_lattice.Data();
  float* work = m_work.Data();
  float* sum = m_sum.Data();

  // Random fill of the first (Nx+4)(Ny+4)(Nz+4) elements, in index order: one sequence, so on
  // this thread.
  float* p = lattice;
  for (std::int32_t z = 0; z < g.nz + 4; ++z) {
    for (std::int64_t i = 0; i < g.Slice(); ++i)
      *p++ = float(random_below_state(kRandomBound, m_s0, m_s1)) / float(kRandomBound);
    if (Poll())
      return false;
  }
  if (!Wrap(lattice, g))
    return false;

  // Smoothing with 1/4, 1/2, 1/4 along x (lattice to work), y (work to lattice) and z (lattice
  // to work); the first and last padded positions are copied.
  const std::int32_t nx = g.nx;
  const std::int32_t ny = g.ny;
  bool ok = ForEachSlice(g.nz + 4, g.Slice(), [&](std::int32_t z) {
    for (std::int32_t y = 0; y < ny + 4; ++y) {
      const float* in = g.At(lattice, 0, y, z);
      float* out = g.At(work, 0, y, z);
      out[0] = in[0];
      for (std::int32_t i = 1; i <= nx + 2; ++i)
        out[i] = 0.25f * (in[i - 1] + in[i + 1]) + 0.5f * in[i];
      out[nx + 3] = in[nx + 3];
    }
  });
  ok = ok && ForEachSlice(g.nz + 4, g.Slice(), [&](std::int32_t z) {
    const std::int64_t row = g.Row();
    std::memcpy(g.At(lattice, 0, 0, z), g.At(work, 0, 0, z), std::size_t(row) * sizeof(float));
    std::memcpy(g.At(lattice, 0, ny + 3, z), g.At(work, 0, ny + 3, z), std::size_t(row) * sizeof(float));
    for (std::int32_t y = 1; y <= ny + 2; ++y) {
      const float* above = g.At(work, 0, y - 1, z);
      const float* mid = g.At(work, 0, y, z);
      const float* below = g.At(work, 0, y + 1, z);
      float* out = g.At(lattice, 0, y, z);
      for (std::int64_t e = 0; e < row; ++e)
        out[e] = 0.25f * (above[e] + below[e]) + 0.5f * mid[e];
    }
  });
  // Slices 0 and Nz+3 of the work array keep the x pass's values; the next wrap replaces them.
  ok = ok && ForEachSlice(g.nz + 2, g.Slice(), [&](std::int32_t index) {
    const std::int32_t z = index + 1;
    const float* before = g.At(lattice, 0, 0, z - 1);
    const float* mid = g.At(lattice, 0, 0, z);
    const float* after = g.At(lattice, 0, 0, z + 1);
    float* out = g.At(work, 0, 0, z);
    for (std::int64_t e = 0; e < g.Slice(); ++e)
      out[e] = 0.25f * (before[e] + after[e]) + 0.5f * mid[e];
  });
  if (!ok || !Wrap(work, g))
    return false;

  // Resampling to W x H x D, one axis at a time. Along x: work (the smoothed grid) to the
  // lattice array as a padded W x Ny x Nz grid.
  std::vector<Step> steps(std::size_t(std::max({ W, H, D })));
  for (std::int32_t x = 0; x < W; ++x)
    steps[std::size_t(x)] = ResampleStep(x, nx, W);
  const Grid gx { W, ny, g.nz };
  ok = ForEachSlice(g.nz, gx.Slice(), [&](std::int32_t z) {
    for (std::int32_t y = 0; y < ny; ++y) {
      const float* src = g.At(work, 2, y + 2, z + 2);
      float* dst = gx.At(lattice, 2, y + 2, z + 2);
      for (std::int32_t x = 0; x < W; ++x) {
        const Step s = steps[std::size_t(x)];
        dst[x] = s.t * src[s.index + 1] + (1.0f - s.t) * src[s.index];
      }
    }
  });
  if (!ok || !Wrap(lattice, gx))
    return false;

  // Along y: the lattice array to the work array as a padded W x H x Nz grid, whole rows.
  for (std::int32_t y = 0; y < H; ++y)
    steps[std::size_t(y)] = ResampleStep(y, ny, H);
  const Grid gy { W, H, g.nz };
  ok = ForEachSlice(g.nz, gy.Slice(), [&](std::int32_t z) {
    for (std::int32_t y = 0; y < H; ++y) {
      const Step s = steps[std::size_t(y)];
      const float* row0 = gx.At(lattice, 0, s.index + 2, z + 2);
      const float* row1 = gx.At(lattice, 0, s.index + 3, z + 2);
      float* out = gy.At(work, 0, y + 2, z + 2);
      for (std::int64_t e = 0; e < gy.Row(); ++e)
        out[e] = s.t * row1[e] + (1.0f - s.t) * row0[e];
    }
  });
  if (!ok || !Wrap(work, gy))
    return false;

  // Along z: the work array to the lattice array in the dense W x H x D layout.
  for (std::int32_t z = 0; z < D; ++z)
    steps[std::size_t(z)] = ResampleStep(z, g.nz, D);
  const std::int64_t plane = std::int64_t(W) * H;
  ok = ForEachSlice(D, plane, [&](std::int32_t z) {
    const Step s = steps[std::size_t(z)];
    float* out = lattice + z * plane;
    for (std::int32_t y = 0; y < H; ++y) {
      const float* s0 = gy.At(work, 2, y + 2, s.index + 2);
      const float* s1 = gy.At(work, 2, y + 2, s.index + 3);
      for (std::int32_t x = 0; x < W; ++x)
        *out++ = s.t * s1[x] + (1.0f - s.t) * s0[x];
    }
  });
  if (!ok)
    return false;

  // Accumulation into the sum.
  return ForEachSlice(D, plane, [&](std::int32_t z) {
    float* dst = sum + z * plane;
    const float* src = lattice + z * plane;
    for (std::int64_t i = 0; i < plane; ++i)
      dst[i] = dst[i] + src[i] * amplitude;
  });
}

bool LPerlinNoiseFloat::Normalise()
{
  const std::int32_t D = m_depth;
  const std::int64_t plane = std::int64_t(m_width) * m_height;
  float* sum = m_sum.Data();
  // Each slice's extremes, then the extremes of those: min and max do not depend on the order.
  std::vector<float> lows(std::size_t(D), kRangeMinStart);
  std::vector<float> highs(std::size_t(D), kRangeMaxStart);
  const bool found = ForEachSlice(D, plane, [&](std::int32_t z) {
    float low = kRangeMinStart;
    float high = kRangeMaxStart;
    const float* v = sum + z * plane;
    for (std::int64_t i = 0; i < plane; ++i) {
      if (v[i] < low)
        low = v[i];
      if (v[i] > high)
        high = v[i];
    }
    lows[std::size_t(z)] = low;
    highs[std::size_t(z)] = high;
  });
  if (!found)
    return false;
  float low = kRangeMinStart;
  float high = kRangeMaxStart;
  for (std::int32_t z = 0; z < D; ++z) {
    low = std::min(low, lows[std::size_t(z)]);
    high = std::max(high, highs[std::size_t(z)]);
  }
  const float range = high - low;
  if (range <= 0.0f)
    return ClearSum();
  const float scale = 1.0f / range;
  return ForEachSlice(D, plane, [&](std::int32_t z) {
    float* v = sum + z * plane;
    for (std::int64_t i = 0; i < plane; ++i)
      v[i] = scale * (v[i] - low);
  });
}

unsigned char LPerlinNoiseFloat::ToByte(float value)
{
  const double scaled = double(value) * 256.0;
  // Clamped before the conversion, so that no value is out of the integer's range.
  if (!(scaled >= 1.0))
    return 0;
  if (scaled >= 255.0)
    return 255;
  return static_cast<unsigned char>(std::int32_t(scaled));
}

void LPerlinNoiseFloat::ToBytes(unsigned char* destination) const
{
  if (!destination || !HasData())
    return;
  const std::int64_t plane = std::int64_t(m_width) * m_height;
  const float* sum = m_sum.Data();
  ForEachSlice(
    m_depth, plane,
    [&](std::int32_t z) {
      const float* v = sum + z * plane;
      unsigned char* out = destination + z * plane;
      for (std::int64_t i = 0; i < plane; ++i)
        out[i] = ToByte(v[i]);
    },
    false);
}
