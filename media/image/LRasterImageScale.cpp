// Nearest-neighbour resampling of LRasterImage in 16.16 fixed point: one pass over the result,
// no floating point and no per-pixel division. Every format is scaled as it is.

#include <cstdlib>
#include <cstring>

#include "media/image/LRasterImage.h"
#include "media/image/LRowShrinker.h"

namespace {

constexpr int kFixedShift = 16;
constexpr std::int64_t kFixedOne = std::int64_t(1) << kFixedShift;

// value reduced into [0, modulus) for a positive modulus.
std::int64_t Wrap(std::int64_t value, std::int64_t modulus)
{
  std::int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// Copies count pixels of Bytes bytes from source columns p >> 16, p advancing by step and kept in
// [0, span) when wrap is set.
template <int Bytes>
void SampleRow(const unsigned char* source, unsigned char* target, std::int32_t count, std::int64_t p,
               std::int64_t step, std::int64_t span, bool wrap)
{
  for (std::int32_t i = 0; i < count; ++i) {
    std::memcpy(target + std::size_t(i) * Bytes, source + std::size_t(p >> kFixedShift) * Bytes, Bytes);
    p += step;
    if (wrap) {
      if (p < 0)
        p += span;
      else if (p >= span)
        p -= span;
    }
  }
}

void SampleRowAny(int bytes, const unsigned char* source, unsigned char* target, std::int32_t count, std::int64_t p,
                  std::int64_t step, std::int64_t span, bool wrap)
{
  switch (bytes) {
  case 1:
    SampleRow<1>(source, target, count, p, step, span, wrap);
    break;
  case 2:
    SampleRow<2>(source, target, count, p, step, span, wrap);
    break;
  default:
    SampleRow<4>(source, target, count, p, step, span, wrap);
    break;
  }
}

// |value|, or -1 for the one value that has none in 32 bits.
std::int32_t Magnitude(std::int32_t value)
{
  if (value == INT32_MIN)
    return -1;
  return value < 0 ? -value : value;
}

} // namespace

LHMemPtr LRasterImage::BuildSibling(std::int32_t width, std::int32_t height) const
{
  const int bytes = PixelBytesFor(m_flags);
  if (bytes == 0 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return LHMemPtr();
  const std::int32_t rowLength = RowLengthFor(m_flags, width);
  const std::int64_t total = std::int64_t(rowLength) * 2 * height;
  if (total > kMaxPixelBytes)
    return LHMemPtr();
  LHMemPtr pixels;
  if (!pixels.AllocWords(std::int32_t(total / 2), 0))
    return LHMemPtr();
  // Padding bytes at the ends of rows are never sampled; clear them so that no stale heap bytes
  // travel on in the picture.
  std::memset(pixels.Data(), 0, std::size_t(total));
  // The new header shares the name and palette blocks and keeps the flags exactly as they are:
  // Build may add the small-image mark for the new size, which a scaled copy does not.
  LHMemPtr result = Build(m_nameHandle, m_nameLength, width, height, rowLength, m_flags, m_paletteCount,
                          m_paletteHandle, pixels.Handle());
  if (LRasterImage* image = result.As<LRasterImage>())
    image->m_flags = m_flags;
  return result;
}

bool LRasterImage::BeginScale(std::int32_t w, std::int32_t h, LHMemPtr& source, LHMemPtr& result,
                              LHMemPtr& pixels) const
{
  const int bytes = PixelBytesFor(m_flags);
  if (w < 1 || h < 1 || m_width < 1 || m_height < 1 || m_width > kMaxSide || m_height > kMaxSide || bytes == 0 ||
      std::int64_t(m_rowLength) * 2 < std::int64_t(m_width) * bytes)
    return false;
  source = LockPixels();
  HMemBlockHeader header;
  if (source.IsNull() || !hmem_header(m_pixelHandle, &header) ||
      std::int64_t(header.capacity) < std::int64_t(m_rowLength) * 2 * m_height)
    return false;
  result = BuildSibling(w, h);
  if (result.IsNull())
    return false;
  pixels = result.As<LRasterImage>()->LockPixels();
  return true;
}

LHMemPtr LRasterImage::Scale(std::int32_t width, std::int32_t height) const
{
  if (width == m_width && height == m_height && width > 0 && height > 0)
    return SelfReference();
  const std::int32_t w = Magnitude(width);
  const std::int32_t h = Magnitude(height);
  const int bytes = PixelBytesFor(m_flags);
  LHMemPtr source;
  LHMemPtr result;
  LHMemPtr pixels;
  if (!BeginScale(w, h, source, result, pixels))
    return LHMemPtr();
  const LRasterImage* target = result.As<LRasterImage>();

  const std::int64_t span = std::int64_t(m_width) * kFixedOne;
  std::int64_t step = span / w;
  std::int64_t start = 0;
  if (width < 0) {
    step = -step;
    start = span - 1;
  }
  const std::size_t sourceRow = std::size_t(m_rowLength) * 2;
  const std::size_t targetRow = std::size_t(target->m_rowLength) * 2;
  for (std::int32_t i = 0; i < h; ++i) {
    std::int64_t s = (std::int64_t(i) * m_height) / h;
    if (height < 0)
      s = m_height - 1 - s;
    SampleRowAny(bytes, source.As<const unsigned char>() + std::size_t(s) * sourceRow,
                 pixels.As<unsigned char>() + std::size_t(i) * targetRow, w, start, step, span, false);
  }
  return result;
}

LHMemPtr LRasterImage::ScaleRegion(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
                                   std::int32_t regionWidth, std::int32_t regionHeight) const
{
  if (x == 0 && y == 0 && regionWidth == m_width && regionHeight == m_height)
    return Scale(width, height);
  const std::int32_t w = Magnitude(width);
  const std::int32_t h = Magnitude(height);
  const int bytes = PixelBytesFor(m_flags);
  LHMemPtr source;
  LHMemPtr result;
  LHMemPtr pixels;
  if (regionWidth < 1 || regionHeight < 1 || !BeginScale(w, h, source, result, pixels))
    return LHMemPtr();
  const LRasterImage* target = result.As<LRasterImage>();

  const std::int64_t span = std::int64_t(m_width) * kFixedOne;
  std::int64_t step = (std::int64_t(regionWidth) * kFixedOne) / w;
  std::int64_t start = std::int64_t(x) * kFixedOne;
  if (width < 0) {
    start = (std::int64_t(x) + regionWidth) * kFixedOne - 1;
    step = -step;
  }
  start = Wrap(start, span);
  // Positions only matter modulo the span, so whole turns of the step are dropped: each pixel
  // then needs at most one correction.
  step %= span;

  const std::size_t sourceRow = std::size_t(m_rowLength) * 2;
  const std::size_t targetRow = std::size_t(target->m_rowLength) * 2;
  for (std::int32_t i = 0; i < h; ++i) {
    std::int64_t s = (std::int64_t(i) * regionHeight) / h;
    if (height < 0)
      s = regionHeight - s - 1;
    s = Wrap(s + y, m_height);
    SampleRowAny(bytes, source.As<const unsigned char>() + std::size_t(s) * sourceRow,
                 pixels.As<unsigned char>() + std::size_t(i) * targetRow, w, start, step, span, true);
  }
  return result;
}

LHMemPtr LRasterImage::Shrink(std::int32_t width, std::int32_t height) const
{
  if (!(m_flags & kFlagBits32)) {
    const LHMemPtr converted = ConvertTo32Bit();
    const LRasterImage* image = converted.As<LRasterImage>();
    return image ? image->Shrink(width, height) : LHMemPtr();
  }
  if (width == m_width && height == m_height && width > 0 && height > 0)
    return SelfReference();
  const std::int64_t rowBytes = std::int64_t(m_rowLength) * 2;
  HMemBlockHeader header;
  if (m_width < 1 || m_height < 1 || rowBytes < std::int64_t(m_width) * 4 || !hmem_header(m_pixelHandle, &header) ||
      std::int64_t(header.capacity) < rowBytes * m_height)
    return LHMemPtr();
  const LHMemPtr source = LockPixels();
  LRowShrinker shrinker;
  if (source.IsNull() || !shrinker.Start(m_width, m_height, width, height, (m_flags & kFlagAlpha) != 0))
    return LHMemPtr();
  for (std::int32_t y = 0; y < m_height; ++y)
    shrinker.AddRow(source.As<const unsigned char>() + std::size_t(y) * std::size_t(rowBytes));
  return shrinker.Finish();
}
