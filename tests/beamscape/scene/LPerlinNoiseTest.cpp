// The fog noise volume: the computation against a plain transcription of the algorithm, the
// same bytes on one and several threads, cancelling, and the cache file body.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "beamscape/scene/LPerlinNoiseCallback.h"
#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/Crc32.h"
#include "system/modules/LSysTaskPool.h"
#include "system/modules/SysRandom.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The algorithm written out step by step over plain arrays, as directly as it reads: every
// loop in its own order, no slicing, no pool. The volume class must give the very same floats.
class ReferenceNoise {
public:
  // Octave adds one layer of noise at a time to m_sum, each with twice the frequency and p times
  // the amplitude of the one before. With f0 4, three octaves and p 0.5 the layers have
  // frequencies 4, 8, 16 and weights 1, 0.5, 0.25. The sums are then stretched to the range 0 to
  // 1.
  std::vector<float> Generate(int W, int H, int D, int f0, int octaves, float p, int seed)
  {
    m_w = W;
    m_h = H;
    m_d = D;
    // Room for the largest lattice an octave can need: its points are capped at the volume's size,
    // and each axis has two wrapped cells on either side. All octaves share these arrays.
    const std::size_t n = std::size_t(W + 4) * (H + 4) * (D + 4);
    m_lattice.assign(n, 0.0f);
    m_work.assign(n, 0.0f);
    m_sum.assign(n, 0.0f);
    // Seeded once for all octaves. Each octave goes on from the state the last one left, so both
    // the number and the order of the draws are part of the result.
    random_seed_state(seed, m_s0, m_s1);
    float a = 1.0f;
    int f = f0;
    for (int o = 0; o < octaves; ++o) {
      Octave(f, a);
      f = 2 * f;
      a = a * p;
    }
    float lo = 1000000.0f, hi = -1000000.0f;
    for (int i = 0; i < W * H * D; ++i) {
      lo = std::min(lo, m_sum[std::size_t(i)]);
      hi = std::max(hi, m_sum[std::size_t(i)]);
    }
    const float range = hi - lo;
    // All sums are equal, as with a single cell or no octaves. There is nothing to stretch and the
    // reciprocal below would divide by zero, so the volume becomes zeros.
    if (range <= 0.0f) {
      std::fill(m_sum.begin(), m_sum.end(), 0.0f);
    } else {
      // The reciprocal is taken in double, rounded to float once and then multiplied. Dividing
      // each sum by the range could round differently, and the comparison is bit for bit.
      const float scale = float(1.0 / double(range));
      for (int i = 0; i < W * H * D; ++i)
        m_sum[std::size_t(i)] = scale * (m_sum[std::size_t(i)] - lo);
    }
    // The sums lie without padding in the first W * H * D places; the rest of the array goes, so
    // that the sizes can be compared.
    m_sum.resize(std::size_t(W) * H * D);
    return m_sum;
  }

private:
  // x runs fastest and z slowest. Coordinates count the padding: point 0 of an axis is at index 2,
  // and indices 0, 1, n + 2 and n + 3 are the wrapped cells.
  static std::size_t Idx(int nx, int ny, int x, int y, int z) { return (std::size_t(z) * (ny + 4) + y) * (nx + 4) + x; }

  // Makes the lattice periodic by copying the points at each end into the padding at the other.
  // With nx 4 the points are at 2 to 5, so 6 and 7 take 2 and 3, while 0 and 1 take 4 and 5.
  // Smoothing and interpolation can then read past an edge without a special case.
  static void Wrap(std::vector<float>& a, int nx, int ny, int nz)
  {
    for (int z = 2; z < nz + 2; ++z)
      for (int y = 2; y < ny + 2; ++y) {
        auto at = [&](int x) -> float& { return a[Idx(nx, ny, x, y, z)]; };
        at(nx + 2) = at(2);
        at(nx + 3) = at(3);
        at(0) = at(nx);
        at(1) = at(nx + 1);
      }
    // Now x covers the padding filled just before, and the z pass below covers that of x and y.
    // This is how the edges and corners get their values; the passes cannot change places without
    // changing these loop ranges.
    for (int z = 2; z < nz + 2; ++z)
      for (int x = 0; x < nx + 4; ++x) {
        auto at = [&](int y) -> float& { return a[Idx(nx, ny, x, y, z)]; };
        at(ny + 2) = at(2);
        at(ny + 3) = at(3);
        at(0) = at(ny);
        at(1) = at(ny + 1);
      }
    for (int y = 0; y < ny + 4; ++y)
      for (int x = 0; x < nx + 4; ++x) {
        auto at = [&](int z) -> float& { return a[Idx(nx, ny, x, y, z)]; };
        at(nz + 2) = at(2);
        at(nz + 3) = at(3);
        at(0) = at(nz);
        at(1) = at(nz + 1);
      }
  }

  // Fills a small periodic lattice with random values, smooths it along x, y and z, stretches it
  // to the volume one axis at a time and adds it, weighted, to m_sum. lat and work take turns as
  // source and target, and the row lengths given to Idx change as each axis is stretched.
  void Octave(int f, float amp)
  {
    const int W = m_w, H = m_h, D = m_d;
    // More points than cells would add nothing, so each axis stops at its own size: 5 x 7 x 3 with
    // f 8 gives a lattice of 5 x 7 x 3.
    const int nx = std::min(W, f), ny = std::min(H, f), nz = std::min(D, f);
    auto& lat = m_lattice;
    auto& work = m_work;
    // Padding cells draw a number too, though Wrap overwrites them at once. Leaving them out would
    // shift every later draw. Whole numbers up to 2^24 are exact in a float, so the cast loses
    // nothing.
    for (std::size_t i = 0; i < std::size_t(nx + 4) * (ny + 4) * (nz + 4); ++i)
      lat[i] = float(double(random_below_state(16777216, m_s0, m_s1)) / 16777216.0);
    Wrap(lat, nx, ny, nz);
    // Weights of 1/4, 1/2 and 1/4, which add up to 1. The result goes to the other array, since in
    // place a cell would read a neighbour already smoothed. The outermost cells lack a neighbour
    // and are copied.
    for (int z = 0; z < nz + 4; ++z)
      for (int y = 0; y < ny + 4; ++y) {
        auto in = [&](int x) { return lat[Idx(nx, ny, x, y, z)]; };
        auto out = [&](int x) -> float& { return work[Idx(nx, ny, x, y, z)]; };
        out(0) = in(0);
        for (int i = 1; i <= nx + 2; ++i)
          out(i) = 0.25f * (in(i - 1) + in(i + 1)) + 0.5f * in(i);
        out(nx + 3) = in(nx + 3);
      }
    for (int z = 0; z < nz + 4; ++z)
      for (int x = 0; x < nx + 4; ++x) {
        auto in = [&](int y) { return work[Idx(nx, ny, x, y, z)]; };
        auto out = [&](int y) -> float& { return lat[Idx(nx, ny, x, y, z)]; };
        out(0) = in(0);
        out(ny + 3) = in(ny + 3);
        for (int y = 1; y <= ny + 2; ++y)
          out(y) = 0.25f * (in(y - 1) + in(y + 1)) + 0.5f * in(y);
      }
    // Slices 0 and nz + 3 are not written here and still hold old values. The Wrap that follows
    // fills them, and renews the other padding from the smoothed points.
    for (int z = 1; z <= nz + 2; ++z)
      for (int y = 0; y < ny + 4; ++y)
        for (int x = 0; x < nx + 4; ++x)
          work[Idx(nx, ny, x, y, z)] = 0.25f * (lat[Idx(nx, ny, x, y, z - 1)] + lat[Idx(nx, ny, x, y, z + 1)]) +
                                       0.5f * lat[Idx(nx, ny, x, y, z)];
    Wrap(work, nx, ny, nz);
    // Linear interpolation along x. With W 8 and nx 2, x = 5 gives u = 1.25, so i = 1 and t =
    // 0.25: a quarter of cell 4 and three quarters of cell 3. Cell 4 is the wrapped copy of cell
    // 2, which makes the noise join up at its edges. The target already has rows of W + 4.
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < W; ++x) {
          const float u = float(double(x * nx) / double(W));
          const int i = int(u);
          const float t = u - float(i);
          lat[Idx(W, ny, x + 2, y + 2, z + 2)] =
            t * work[Idx(nx, ny, i + 3, y + 2, z + 2)] + (1.0f - t) * work[Idx(nx, ny, i + 2, y + 2, z + 2)];
        }
    // The y step reads up to j + 3, which is padding for the last lattice row, so the stretched
    // array has to be wrapped again first. The same holds for z after the y step.
    Wrap(lat, W, ny, nz);
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < H; ++y) {
        const float v = float(double(y * ny) / double(H));
        const int j = int(v);
        const float t = v - float(j);
        for (int x = 0; x < W + 4; ++x)
          work[Idx(W, H, x, y + 2, z + 2)] =
            t * lat[Idx(W, ny, x, j + 3, z + 2)] + (1.0f - t) * lat[Idx(W, ny, x, j + 2, z + 2)];
      }
    Wrap(work, W, H, nz);
    // A plane has D 1 and nz 1, so w, k and t are 0 and its one slice is taken whole. The target
    // has no padding any more, matching the layout of m_sum.
    for (int z = 0; z < D; ++z) {
      const float w = float(double(z * nz) / double(D));
      const int k = int(w);
      const float t = w - float(k);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          lat[(std::size_t(z) * H + y) * W + x] =
            t * work[Idx(W, H, x + 2, y + 2, k + 3)] + (1.0f - t) * work[Idx(W, H, x + 2, y + 2, k + 2)];
    }
    for (int i = 0; i < W * H * D; ++i)
      m_sum[std::size_t(i)] = m_sum[std::size_t(i)] + lat[std::size_t(i)] * amp;
  }

  int m_w { 0 }, m_h { 0 }, m_d { 0 };
  // Lattice and work are scratch space whose contents mean nothing between octaves; only the sum
  // and the random state below carry over.
  std::vector<float> m_lattice, m_work, m_sum;
  std::uint32_t m_s0 { 0 }, m_s1 { 0 };
};

struct Shape {
  int w, h, d, f0, octaves;
};

std::vector<float> FloatsOf(const LPerlinNoiseFloat& v)
{
  return std::vector<float>(v.Data(), v.Data() + std::size_t(v.Width()) * v.Height() * v.Depth());
}

Bytes BytesOf(const LPerlinNoiseUChar& v)
{
  return Bytes(v.Data(), v.Data() + std::size_t(v.Width()) * v.Height() * v.Depth());
}

// The body contains zero bytes, so its end comes from Length and not from a terminator.
Bytes Serialise(const LPerlinNoiseUChar& v)
{
  LArchiveXString<XAString<char>> out(64);
  v.Write(out);
  XAString<char> s = out.GetString();
  return Bytes(s.CStr(), s.CStr() + s.Length());
}

// Reads a volume from bytes; returns the archive's error text.
std::string ReadFrom(LPerlinNoiseUChar& v, const Bytes& bytes)
{
  LArchiveXString<XAString<char>> in(bytes.data(), int(bytes.size()), false);
  v.Read(in);
  return in.GetErrorText().CStr();
}

// Answers true from its limit-th question on (0: never).
struct CountingCallback : LPerlinNoiseCallback {
  int limit { 0 };
  int asked { 0 };
  // The question is counted before the limit is looked at, so a callback with limit 0 never
  // cancels but still tells how many questions a whole run asks.
  bool IsCancelled() override { return ++asked >= limit && limit > 0; }
};

TEST(LPerlinNoiseFloat, MatchesThePlainAlgorithmStepByStep)
{
  const Shape shapes[] = {
    { 8, 6, 5, 2, 3 },     // ordinary octaves
    { 16, 16, 1, 4, 3 },   // a plane: one lattice slice, z weight 0
    { 5, 7, 3, 8, 2 },     // start frequency above every dimension
    { 3, 1, 2, 1, 3 },     // one-point lattices along every axis
    { 32, 32, 32, 4, 4 },  // the pinned volume below
  };
  for (const Shape& s : shapes) {
    LPerlinNoiseFloat volume;
    volume.SetTaskPool(nullptr);
    ASSERT_TRUE(volume.Generate(s.w, s.h, s.d, s.f0, s.octaves, 0.5f, 7));
    const std::vector<float> expected = ReferenceNoise().Generate(s.w, s.h, s.d, s.f0, s.octaves, 0.5f, 7);
    const std::vector<float> got = FloatsOf(volume);
    ASSERT_EQ(got.size(), expected.size());
    // Compared as bytes, so even a difference in the last bit or in the sign of a zero fails.
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
      << s.w << "x" << s.h << "x" << s.d << " f0 " << s.f0;
    // Both ends of the range must be reached, which also shows that these volumes are not flat:
    // two volumes of zeros would pass the comparison above.
    EXPECT_EQ(*std::max_element(got.begin(), got.end()), 1.0f);
    EXPECT_EQ(*std::min_element(got.begin(), got.end()), 0.0f);
  }
}

TEST(LPerlinNoiseFloat, WorkersGiveTheBytesOfOneThread)
{
  LSysTaskPool pool(3, "NoiseTest");
  LPerlinNoiseFloat alone;
  alone.SetTaskPool(nullptr);
  LPerlinNoiseFloat shared;
  shared.SetTaskPool(&pool);
  // The same two objects generate both shapes, so nothing left from the first size may show in the
  // second.
  for (const Shape& s : { Shape { 64, 64, 64, 4, 5 }, Shape { 72, 40, 33, 2, 6 } }) {
    ASSERT_TRUE(alone.Generate(s.w, s.h, s.d, s.f0, s.octaves, 0.5f, 0));
    ASSERT_TRUE(shared.Generate(s.w, s.h, s.d, s.f0, s.octaves, 0.5f, 0));
    const std::vector<float> a = FloatsOf(alone), b = FloatsOf(shared);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  }
  // The workers' result checked against the plain algorithm too, at a size that uses them.
  ASSERT_TRUE(shared.Generate(40, 36, 33, 4, 4, 0.5f, 3));
  const std::vector<float> expected = ReferenceNoise().Generate(40, 36, 33, 4, 4, 0.5f, 3);
  EXPECT_EQ(std::memcmp(FloatsOf(shared).data(), expected.data(), expected.size() * sizeof(float)), 0);
}

TEST(LPerlinNoiseFloat, PinnedCrcOfA32Cube)
{
  // The texture builder's parameters for a 32 cube: f0 4, octaves 4, 8, 16, 32, persistence 0.5,
  // seed 0. The value pins the algorithm: any change to the noise changes every cache file.
  LPerlinNoiseFloat volume;
  ASSERT_TRUE(volume.Generate(32, 32, 32, 4, 4, 0.5f, 0));
  LPerlinNoiseUChar bytes;
  ASSERT_TRUE(bytes.FromFloat(volume));
  // Taken over the converted bytes, so the value pins the conversion from float as well as the
  // noise.
  EXPECT_EQ(crc32_calc(bytes.Data(), 32 * 32 * 32), 0xA51B8109u);
}

TEST(LPerlinNoiseFloat, EqualSumsNormaliseToZero)
{
  // The first shape has a single cell, whose sum is both lowest and highest; the second has no
  // octaves, so its sums stay 0.
  for (const Shape& s : { Shape { 1, 1, 1, 1, 3 }, Shape { 4, 4, 4, 2, 0 } }) {
    LPerlinNoiseFloat volume;
    ASSERT_TRUE(volume.Generate(s.w, s.h, s.d, s.f0, s.octaves, 0.5f, 1));
    LPerlinNoiseUChar bytes;
    ASSERT_TRUE(bytes.FromFloat(volume));
    const Bytes b = BytesOf(bytes);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](unsigned char c) { return c == 0; }));
  }
}

TEST(LPerlinNoiseFloat, ToByteScalesBy256AndClamps)
{
  // The product is cut off, not rounded: 0.999 x 256 = 255.744 gives 255 and 0.0039 x 256 = 0.9984
  // gives 0. 1.0 would give 256 and is held at 255; negative values are held at 0.
  const struct {
    float v;
    int byte;
  } cases[] = { { 0.999f, 255 }, { 0.5f, 128 }, { 0.0f, 0 }, { 1.0f, 255 }, { 0.00390625f, 1 }, { 0.0039f, 0 }, { -0.5f, 0 } };
  for (const auto& c : cases)
    EXPECT_EQ(LPerlinNoiseFloat::ToByte(c.v), c.byte) << c.v;
}

TEST(LPerlinNoiseFloat, CancelOrBadArgumentsLeaveItEmpty)
{
  CountingCallback first;
  first.limit = 1;
  LPerlinNoiseFloat volume(&first);
  EXPECT_FALSE(volume.Generate(16, 16, 16, 2, 4, 0.5f, 0));
  EXPECT_EQ(first.asked, 1); // after the first slice of clearing the sum
  EXPECT_FALSE(volume.HasData());
  EXPECT_EQ(volume.Width(), 0);

  // Cancelled while workers run a step: they finish their slices before the arrays go.
  LSysTaskPool pool(3, "NoiseCancel");
  CountingCallback never;
  LPerlinNoiseFloat whole(&never);
  whole.SetTaskPool(&pool);
  ASSERT_TRUE(whole.Generate(64, 64, 64, 4, 5, 0.5f, 0));
  const int asked = never.asked;
  ASSERT_GT(asked, 100); // at least once per step, more while a step runs
  // Fractions of a whole run's count, so that the cancel falls near the start, early, midway and
  // late in the work.
  for (int limit : { 2, asked / 4, asked / 2, asked * 3 / 4 }) {
    CountingCallback later;
    later.limit = limit;
    LPerlinNoiseFloat pooled(&later);
    pooled.SetTaskPool(&pool);
    EXPECT_FALSE(pooled.Generate(64, 64, 64, 4, 5, 0.5f, 0)) << limit;
    EXPECT_FALSE(pooled.HasData());
    EXPECT_EQ(pooled.Depth(), 0);
  }

  LPerlinNoiseFloat plain;
  for (const Shape& s : { Shape { 0, 4, 4, 2, 1 }, Shape { 4, -1, 4, 2, 1 }, Shape { 4, 4, 4, 0, 1 }, Shape { 4, 4, 4, INT32_MIN, 1 } }) {
    EXPECT_FALSE(plain.Generate(s.w, s.h, s.d, s.f0, s.octaves, 0.5f, 0));
    EXPECT_FALSE(plain.HasData());
  }
  // Doubling far past 32 bits is harmless: the lattice stops at the volume's size.
  EXPECT_TRUE(plain.Generate(4, 4, 2, 1 << 30, 40, 0.5f, 0));
}

TEST(LPerlinNoiseUChar, CacheBodyOfASmallVolume)
{
  LPerlinNoiseUChar volume;
  const Bytes file = { 0x00, 0x00, 0x03, 0x02, 0x01, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06 };
  EXPECT_EQ(ReadFrom(volume, file), "");
  ASSERT_TRUE(volume.HasData());
  // Three different dimensions, so that a swapped pair would be noticed.
  EXPECT_EQ(volume.Width(), 3);
  EXPECT_EQ(volume.Height(), 2);
  EXPECT_EQ(volume.Depth(), 1);
  EXPECT_EQ(BytesOf(volume), Bytes({ 1, 2, 3, 4, 5, 6 }));
  EXPECT_EQ(Serialise(volume), file);

  LPerlinNoiseUChar empty;
  EXPECT_EQ(Serialise(empty), Bytes({ 0, 0, 0, 0, 0, 0 }));
}

TEST(LPerlinNoiseUChar, HeadersOfTheCachedCubes)
{
  const struct {
    int edge;
    Bytes header;
  } cases[] = {
    { 64, { 0x00, 0x00, 0x40, 0x40, 0x40, 0xFF, 0x00, 0x04, 0x00, 0x00 } },
    { 256, { 0x00, 0x00, 0xFE, 0x01, 0x00, 0xFE, 0x01, 0x00, 0xFE, 0x01, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x00 } },
  };
  for (const auto& c : cases) {
    const std::size_t count = std::size_t(c.edge) * c.edge * c.edge;
    Bytes file = c.header;
    file.resize(c.header.size() + count);
    unsigned char* data = file.data() + c.header.size();
    // 7 is odd, so every 256 bytes in a row hold each value once.
    for (std::size_t i = 0; i < count; ++i)
      data[i] = static_cast<unsigned char>(i * 7);
    LPerlinNoiseUChar volume;
    ASSERT_EQ(ReadFrom(volume, file), "");
    ASSERT_EQ(volume.Depth(), c.edge);
    EXPECT_EQ(Serialise(volume), file);
  }
}

TEST(LPerlinNoiseUChar, DamagedFilesAreRefusedAndLeaveItEmpty)
{
  // A null error accepts any text but an empty one. The 1 GiB count agrees with its dimensions, so
  // it passes that comparison and fails for want of bytes instead.
  const struct {
    const char* what;
    Bytes file;
    const char* error;
  } cases[] = {
    { "needs a newer reader", { 0x00, 0x01, 0x03, 0x02, 0x01, 0x06, 1, 2, 3, 4, 5, 6 }, "Cannot handle incompatible (newer) format!" },
    { "truncated data", { 0x00, 0x00, 0x03, 0x02, 0x01, 0x06, 1, 2, 3, 4, 5 }, "End of file!" },
    { "truncated header", { 0x00, 0x00, 0x03, 0x02 }, nullptr }, // the archive's own text
    { "count below the size", { 0x00, 0x00, 0x03, 0x02, 0x01, 0x05, 1, 2, 3, 4, 5 }, "Fog data size does not match its dimensions!" },
    { "count above the size", { 0x00, 0x00, 0x03, 0x02, 0x01, 0x07, 1, 2, 3, 4, 5, 6, 7 }, "Fog data size does not match its dimensions!" },
    { "count -1", { 0x00, 0x00, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, "Fog data size does not match its dimensions!" },
    { "zero dimension", { 0x00, 0x00, 0x00, 0x02, 0x01, 0x00 }, "Fog data size does not match its dimensions!" },
    // 2048 x 1024 x 1024 bytes announced, a handful present: refused before allocating 2 GiB.
    { "huge count", { 0x00, 0x00, 0xFE, 0x08, 0x00, 0xFE, 0x04, 0x00, 0xFE, 0x04, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 1, 2 },
      "Fog data size does not match its dimensions!" },
    { "1 GiB count", { 0x00, 0x00, 0xFE, 0x04, 0x00, 0xFE, 0x04, 0x00, 0xFE, 0x04, 0x00, 0xFF, 0x40, 0x00, 0x00, 0x00, 1, 2 }, "End of file!" },
  };
  for (const auto& c : cases) {
    LPerlinNoiseUChar volume;
    // The volume is filled first, so the checks below show that a failed read also drops what was
    // there before.
    ASSERT_EQ(ReadFrom(volume, Bytes({ 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 9 })), "");
    ASSERT_TRUE(volume.HasData());
    const std::string error = ReadFrom(volume, c.file);
    if (c.error)
      EXPECT_EQ(error, c.error) << c.what;
    else
      EXPECT_NE(error, "") << c.what;
    EXPECT_FALSE(volume.HasData()) << c.what;
    EXPECT_EQ(volume.Width(), 0) << c.what;
  }
}

// An archive that cannot tell its size, as a socket: the bytes are trusted only as they come.
class UnsizedArchive : public LArchiveBase {
public:
  explicit UnsizedArchive(Bytes bytes) : m_bytes(std::move(bytes)) { SetReadBuffer(m_buffer, int(sizeof(m_buffer))); }
  // Hands over what is left, up to max. Coming short of max is normal; only fewer than min bytes
  // is an error, and the bytes that were there are still copied and counted.
  int UnbufferedReadRaw(void* destination, int min, int max) override
  {
    const int n = std::min<int>(max, int(m_bytes.size() - m_position));
    std::memcpy(destination, m_bytes.data() + m_position, std::size_t(n));
    m_position += std::size_t(n);
    if (n < min)
      Error().SetError("End of file!");
    return n;
  }
  int UnbufferedWriteRaw(const void*, int) override { return 0; }
  bool Close(bool) override { return true; }

private:
  Bytes m_bytes;
  std::size_t m_position { 0 };
  char m_buffer[256];
};

TEST(LPerlinNoiseUChar, ReadsFromAnArchiveOfUnknownSize)
{
  Bytes file = { 0x00, 0x00, 0xFE, 0x04, 0x00, 0xFE, 0x04, 0x00, 0x02, 0xFF, 0x00, 0x20, 0x00, 0x00 };
  const std::size_t header = file.size();
  file.resize(header + 1024 * 1024 * 2);
  // 251 is odd, so data displaced by a power of two would not match. The last byte, at 2097151,
  // must be 46.
  for (std::size_t i = 0; i < 1024 * 1024 * 2; ++i)
    file[header + i] = static_cast<unsigned char>(i % 251);
  LPerlinNoiseUChar volume;
  UnsizedArchive whole(file);
  volume.Read(whole);
  ASSERT_FALSE(whole.IsError()) << whole.GetErrorText().CStr();
  ASSERT_TRUE(volume.HasData());
  EXPECT_EQ(volume.Data()[1024 * 1024 * 2 - 1], (1024 * 1024 * 2 - 1) % 251);

  // One byte short. The volume still holds the whole read from above, which the failed one must
  // clear.
  file.resize(file.size() - 1);
  UnsizedArchive cut(file);
  volume.Read(cut);
  EXPECT_TRUE(cut.IsError());
  EXPECT_FALSE(volume.HasData());
}

TEST(LPerlinNoiseUChar, RoundTripThroughACacheFile)
{
  // The process number keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nzq_fog_" + std::to_string(::getpid()));
  const std::string name = (dir / "Quorvane" / "Beamscape" / "F16x16x16.dat").string();
  LPerlinNoiseFloat noise;
  ASSERT_TRUE(noise.Generate(16, 16, 16, 4, 3, 0.5f, 0));
  LPerlinNoiseUChar stored;
  ASSERT_TRUE(stored.FromFloat(noise));
  {
    LArchiveFile out(name.c_str(), int(LArchiveFileMode::CreatePath), true);
    stored.Write(out);
    // The writer is closed and gone before the file is opened for reading, so the reader finds all
    // of it.
    ASSERT_TRUE(out.Close(true));
  }
  LPerlinNoiseUChar loaded;
  LArchiveFile in(name.c_str(), int(LArchiveFileMode::Read), true);
  loaded.Read(in);
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(BytesOf(loaded), BytesOf(stored));
  EXPECT_EQ(std::filesystem::file_size(name), 8u + 16 * 16 * 16); // 00 00 10 10 10 FE 10 00
  in.Close(true);
  std::filesystem::remove_all(dir);

  // One process-wide volume (the windows of other tests may have filled it with their fog).
  EXPECT_EQ(&LPerlinNoiseUChar::Global(), &LPerlinNoiseUChar::Global());
}

} // namespace
