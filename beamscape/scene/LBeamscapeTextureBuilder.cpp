// LBeamscapeTextureBuilder: the buffers of the texture slots and their upload.

#include "beamscape/scene/LBeamscapeTextureBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "media/image/LRasterImage.h"
#include "system/modules/hmem/LHMemPtr.h"

namespace {

// Start frequencies beyond every edge all give the same volume; kept within int32.
constexpr std::int64_t kFogFrequencyLimit = std::int64_t(1) << 30;
// A multiple of four, so the profile's one-byte pixels fill each row exactly and the upload's row
// alignment needs no padding.
constexpr int kProfileWidth = 512;
constexpr int kProfileHeight = 256;
// glGetError is asked at most this often to clear errors left by earlier calls.
constexpr int kMaxPendingErrors = 32;

using Build = LBeamscapeTextureBuilder::Build;

// trunc(v), for any float: NaN gives 0, and the result stays far inside int64.
std::int64_t Truncate(float v)
{
  // This test has to come first: std::clamp passes a NaN through, and converting it to an integer
  // is undefined.
  if (std::isnan(v))
    return 0;
  // Below 2^63 (about 9.22e18), so the conversion is defined for infinities too, which end at the
  // limits.
  constexpr float kLimit = 4.0e18f;
  return std::int64_t(std::clamp(v, -kLimit, kLimit));
}

int NextPowerOfTwo(int n)
{
  // The smallest power of two not below n: 300 gives 512, 256 stays 256, and zero or less gives 1.
  // The loop's bound ends p at 2^30, before the shift could overflow an int.
  int p = 1;
  while (p < n && p <= (1 << 29))
    p <<= 1;
  return p;
}

bool Allocate(Build& build, std::int64_t bytes)
{
  // Callers pass the size as a 64-bit product, so an oversized texture is refused here before the
  // narrowing to int.
  if (bytes <= 0 || bytes > INT32_MAX)
    return false;
  return build.pixels.AllocRaw(int(bytes)) != nullptr;
}

} // namespace

// Byte 0 of every pixel of the spot bitmap, rows in their stored order (a bottom-up
// section starts with the picture's last row, which is the texture's row 0).
bool LBeamscapeTextureBuilder::BuildSpot(HBITMAP bitmap, Build& build)
{
  if (!bitmap)
    return false;
  BITMAP bm;
  // For a bitmap that is not a DIB section, bmBits is null and the build is refused. At least 8
  // bits per pixel keeps pixelBytes from being 0, and the row length check keeps the copy inside
  // each stored row.
  const bool described = GetObjectA(bitmap, int(sizeof(bm)), &bm) == int(sizeof(bm)) && bm.bmBits &&
                         bm.bmWidth > 0 && bm.bmHeight != 0 && bm.bmBitsPixel >= 8 &&
                         bm.bmWidthBytes >= bm.bmWidth * (bm.bmBitsPixel / 8);
  const int width = described ? int(bm.bmWidth) : 0;
  const int height = described ? std::abs(int(bm.bmHeight)) : 0;
  // Rows of the upload start at multiples of 4 (GL_UNPACK_ALIGNMENT).
  const int rowBytes = (width + 3) & ~3;
  // A width of 5 gives rows of 8 bytes, of which the last 3 stay zero.
  if (!described || !Allocate(build, std::int64_t(rowBytes) * height))
    return false;
  const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
  const int pixelBytes = bm.bmBitsPixel / 8;
  std::memset(build.pixels.Data(), 0, std::size_t(rowBytes) * std::size_t(height));
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      build.pixels[std::ptrdiff_t(row) * rowBytes + col] = bits[std::ptrdiff_t(row) * bm.bmWidthBytes + col * pixelBytes];
  build.width = build.usedWidth = width;
  build.height = build.usedHeight = height;
  return true;
}

bool LBeamscapeTextureBuilder::BuildProfile(const LBeamscapePars& pars, Build& build)
{
  if (!Allocate(build, std::int64_t(kProfileWidth) * kProfileHeight))
    return false;
  // Samples are taken at col / 512 and row / 256, so column 256 is 0.5 and the last column is 511
  // / 512; neither coordinate reaches 1.
  for (int row = 0; row < kProfileHeight; ++row)
    for (int col = 0; col < kProfileWidth; ++col)
      build.pixels[std::ptrdiff_t(row) * kProfileWidth + col] = static_cast<unsigned char>(
        LBeamscapeGlState::BeamProfileTexel(pars, float(col) / float(kProfileWidth), float(row) / float(kProfileHeight)));
  build.width = build.usedWidth = kProfileWidth;
  build.height = build.usedHeight = kProfileHeight;
  return true;
}

bool LBeamscapeTextureBuilder::BuildPicture(LQuillonBitmap& picture, Build& build)
{
  const LHMemHandle image = picture.Decode(kMaxPictureSide, kMaxPictureSide);
  if (image.IsNull())
    return false;
  const LHMemPtr decoded(image);
  const LRasterImage* raster = decoded.As<LRasterImage>();
  if (!raster)
    return false;
  const LHMemPtr converted = raster->ConvertTo32Bit();
  const LRasterImage* rgb = converted.As<LRasterImage>();
  if (!rgb)
    return false;
  const int width = rgb->Width();
  const int height = rgb->Height();
  // RowLength counts 16-bit units, hence the factor 2 to get bytes.
  const std::int64_t sourceRowBytes = std::int64_t(rgb->RowLength()) * 2;
  const LHMemPtr pixels = rgb->LockPixels();
  // A row shorter than four bytes per pixel would make the copy below read past its end.
  if (width < 1 || height < 1 || sourceRowBytes < std::int64_t(width) * 4 || pixels.IsNull())
    return false;
  // The texture is padded to powers of two while usedWidth and usedHeight keep the picture's own
  // size: 300 by 200 is stored in 512 by 256.
  const int allocatedWidth = NextPowerOfTwo(width);
  const int allocatedHeight = NextPowerOfTwo(height);
  const std::int64_t rowBytes = std::int64_t(allocatedWidth) * 4;
  if (!Allocate(build, rowBytes * allocatedHeight))
    return false;
  // The padding right of and beyond the picture becomes black with alpha 0, unlike the picture's
  // pixels, which get alpha 255.
  std::memset(build.pixels.Data(), 0, std::size_t(rowBytes * allocatedHeight));
  const auto* source = pixels.As<const unsigned char>();
  for (int row = 0; row < height; ++row) {
    // Rows are copied in reverse: with a height of 200, texture row 0 takes source row 199.
    const unsigned char* from = source + std::int64_t(height - 1 - row) * sourceRowBytes;
    unsigned char* to = build.pixels.Data() + std::int64_t(row) * rowBytes;
    for (int x = 0; x < width; ++x) {
      to[4 * x] = from[4 * x];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x + 2];
      // The source's fourth byte is ignored, so the picture is opaque whatever it holds.
      to[4 * x + 3] = 255;
    }
  }
  picture.ReleaseImage();
  build.internalFormat = GL_RGBA8;
  build.format = GL_BGRA_EXT;
  build.width = allocatedWidth;
  build.height = allocatedHeight;
  build.usedWidth = width;
  build.usedHeight = height;
  return true;
}

// The volume must satisfy FitsFog for the same sizes, since the source is read straight through
// for width * height * depth bytes without a check here.
bool LBeamscapeTextureBuilder::BuildFog(const LBeamscapePars& pars, const LPerlinNoiseUChar& volume, int width, int height,
                                        int depth, Build& build)
{
  unsigned char table[256];
  FogDensityTable(pars, table);
  const std::int64_t count = std::int64_t(width) * height * depth;
  if (!Allocate(build, count))
    return false;
  const unsigned char* source = volume.Data();
  for (std::int64_t i = 0; i < count; ++i)
    build.pixels[std::ptrdiff_t(i)] = table[source[i]];
  build.width = build.usedWidth = width;
  build.height = build.usedHeight = height;
  build.depth = build.usedDepth = depth;
  return true;
}

bool LBeamscapeTextureBuilder::FitsFog(const LPerlinNoiseUChar& volume, int width, int height, int depth)
{
  // Width and height must match exactly, because a different row or slice length would shift every
  // voxel read linearly. A deeper volume will do: its first depth slices are used.
  return volume.Width() == width && volume.Height() == height && volume.Depth() >= depth;
}

void LBeamscapeTextureBuilder::KeepIfFits(LPerlinNoiseUChar& volume, int width, int height, int depth)
{
  if (volume.HasData() && !FitsFog(volume, width, height, depth))
    volume.Clear();
}

void LBeamscapeTextureBuilder::FogOctaves(const LBeamscapePars& pars, int width, int height, int depth,
                                          std::int32_t& start, std::int32_t& octaves)
{
  // The mask keeps the shift within 0 to 31 (33 counts as 1, giving 2), and 64 bits keep 1 << 31
  // positive.
  const std::int64_t first = std::int64_t(1) << (std::uint32_t(pars.o_fog_base_freqs) & 31u);
  std::int64_t f = first;
  octaves = 1;
  // One octave, plus one for each doubling until the frequency reaches the largest side: from 4
  // with a side of 128 there are five doublings, so 6 octaves.
  while (f < width || f < height || f < depth) {
    f *= 2;
    ++octaves;
  }
  start = std::int32_t(std::min(first, kFogFrequencyLimit));
}

void LBeamscapeTextureBuilder::FogDensityTable(const LBeamscapePars& record, unsigned char table[256])
{
  std::int64_t t[256];
  for (int i = 0; i < 256; ++i)
    t[i] = i;
  if (record.o_fog_clouds) {
    const int coverage = record.o_fog_cloud_coverage;
    const float sharpness = record.o_fog_cloud_sharpness;
    const float mix = record.o_fog_cloud_mix;
    for (int i = 0; i < 256; ++i) {
      // Values up to coverage get exponent 0, so power is 1 and cloud 0. With coverage 100 and
      // sharpness 0.95, i = 110 gives 0.95^10, about 0.599, and a cloud of 255 - 152 = 103; a mix
      // of 0.5 then stores 106.
      const std::int64_t exponent = std::max<std::int64_t>(std::int64_t(i) - coverage, 0);
      const float power = float(std::pow(double(sharpness), double(exponent)));
      const float cloud = float(255 - Truncate(power * 255.0f));
      t[i] = std::clamp<std::int64_t>(Truncate(cloud * mix + float(i) * (1.0f - mix)), 0, 255);
    }
  }
  for (int i = 0; i < 256; ++i)
    t[i] = std::clamp<std::int64_t>(Truncate(record.o_fog_mul * float(t[i])), 0, 255);
  const float structure = record.o_fog_structure;
  // These defaults leave the table unchanged and stand for a structure of 0.999 or more.
  std::int64_t offset = 0, factor = 65536;
  // Almost no structure makes every entry 255, an even fog.
  if (structure <= 0.001f) {
    offset = 255;
    factor = 0;
  } else if (structure < 0.999f) {
    // 16.16 fixed point that compresses the range towards 255: a structure of 0.5 gives factor
    // 32768 and offset 128, so 0 becomes 128 and 255 stays 255.
    factor = Truncate(structure * 65536.0f);
    offset = 255 - (factor * 255) / 65536;
  }
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<unsigned char>(std::clamp<std::int64_t>(offset + (factor * t[i]) / 65536, 0, 255));
}

bool LBeamscapeTextureBuilder::Upload(LBeamscapeGl& gl, const LBeamscapePars& pars, const LBeamscapeTexture& slot,
                                      PROC texImage3D, const Build& build, const std::function<void()>& bind)
{
  // An error left from before would make the final check reject an upload that worked. The bound
  // matters because GetError may keep reporting an error, for instance without a current context.
  for (int i = 0; i < kMaxPendingErrors && gl.GetError() != GL_NO_ERROR; ++i) {
  }
  // Messages pumped while the buffer was built may have bound another slot.
  bind();
  const bool linear = pars.o_texture_bi_linear || pars.o_texture_tri_linear;
  bool refused = false;
  if (slot.target == GL_TEXTURE_3D) {
    // Only level 0 is uploaded for a volume, so the filters must not be mipmap ones, or the
    // texture would be incomplete; trilinear therefore counts as linear here.
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexImage3D(texImage3D, GL_TEXTURE_3D, 0, build.internalFormat, build.width, build.height, build.depth, 0,
                  build.format, GL_UNSIGNED_BYTE, build.pixels.Data());
  } else if (pars.o_texture_mipmap) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Trilinear wins when both options are set.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                     pars.o_texture_tri_linear  ? GL_LINEAR_MIPMAP_LINEAR
                     : pars.o_texture_bi_linear ? GL_LINEAR_MIPMAP_NEAREST
                                                : GL_NEAREST_MIPMAP_NEAREST);
    // The mipmap builder reports failure through its return value, which GetError need not show,
    // so it is kept apart for the result.
    refused = gl.Build2DMipmaps(GL_TEXTURE_2D, build.internalFormat, build.width, build.height, build.format,
                                GL_UNSIGNED_BYTE, build.pixels.Data()) != 0;
  } else {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    // Must be set even for plain filtering, as OpenGL's default minifying filter expects mipmaps
    // that this branch does not supply.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, build.internalFormat, build.width, build.height, 0, build.format,
                  GL_UNSIGNED_BYTE, build.pixels.Data());
  }
  return gl.GetError() == GL_NO_ERROR && !refused;
}
