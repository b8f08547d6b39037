#include "media/image/LWBmpBase.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "media/image/LRasterImage.h"

namespace {

// The bitmap information GetDIBits fills: the header and room for a colour table. Passed to the
// drawing layer as a BITMAPINFO, whose leading part it shares.
struct DibInfoBuffer {
  BITMAPINFOHEADER header;
  RGBQUAD colors[257];
};
static_assert(sizeof(DibInfoBuffer) == LWBmpBase::kInfoBufferBytes);

constexpr DWORD kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);

} // namespace

LWBmpBase::~LWBmpBase()
{
  // Qualified: the derived part is gone here, and this Release has no virtual dispatch.
  LWBmpBase::Release();
}

void LWBmpBase::Release()
{
  if (m_previous) {
    SelectObject(m_dc, m_previous);
    m_previous = nullptr;
  }
  if (m_bitmap) {
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_bits = nullptr;
  }
  if (m_dc) {
    DeleteDC(m_dc);
    m_dc = nullptr;
  }
  m_width = 0;
  m_height = 0;
  m_bitsPerPixel = 0;
  m_rect = RECT {};
}

HDC LWBmpBase::CreateDibSection(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, HDC reference)
{
  Release();
  // A positive height is what makes the rows bottom-up; zero or negative sizes make no surface.
  if (width < 1 || height < 1 || bitsPerPixel < 1)
    return nullptr;
  const std::int64_t imageBytes = (std::int64_t(width) * bitsPerPixel + 31) / 32 * 4 * height;
  if (imageBytes > std::int64_t(UINT32_MAX))
    return nullptr;
  m_bitsPerPixel = bitsPerPixel;
  m_width = width;
  m_height = height;

  m_dc = CreateCompatibleDC(reference);
  if (!m_dc) {
    Release();
    return nullptr;
  }

  BITMAPINFO info {};
  info.bmiHeader.biSize = kInfoHeaderBytes;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = DWORD(imageBytes);
  m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);

  if (m_bitmap && m_bits) {
    m_previous = SelectObject(m_dc, m_bitmap);
    if (m_previous) {
      SetMapMode(m_dc, MM_TEXT);
      m_rect = RECT { 0, 0, width, height };
      return m_dc;
    }
  }
  m_bits = nullptr;
  Release();
  return nullptr;
}

HDC LWBmpBase::CreateCompatible(std::int32_t startWidth, std::int32_t startHeight, std::int32_t maxWidth,
                                std::int32_t maxHeight, std::int32_t minWidth, std::int32_t minHeight, bool black)
{
  Release();
  m_bitsPerPixel = kSurfaceBits;

  // 64-bit so that doubling cannot overflow: a positive side reaches any 32-bit minimum within
  // 31 doublings, and nothing doubles once every positive side has reached its minimum.
  std::int64_t w = startWidth;
  std::int64_t h = startHeight;
  while ((w > 0 && w < minWidth) || (h > 0 && h < minHeight)) {
    w *= 2;
    h *= 2;
  }
  // Halving reaches 0 from either side; a maximum below 0 would otherwise halve 0 forever.
  while ((w > maxWidth || h > maxHeight) && (w != 0 || h != 0)) {
    w /= 2;
    h /= 2;
  }
  if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) {
    Release();
    return nullptr;
  }
  const std::int32_t width = std::int32_t(w);
  const std::int32_t height = std::int32_t(h);

  m_dc = CreateCompatibleDC(nullptr);
  if (!m_dc) {
    Release();
    return nullptr;
  }
  m_bitmap = CreateBitmap(width, height, 1, UINT(kSurfaceBits), nullptr);
  if (!m_bitmap) {
    Release();
    return nullptr;
  }
  m_previous = SelectObject(m_dc, m_bitmap);
  if (!m_previous) {
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    if (!CreateDibSection(width, height, kSurfaceBits, nullptr))
      return nullptr;
  } else {
    m_width = width;
    m_height = height;
    SetMapMode(m_dc, MM_TEXT);
    m_rect = RECT { 0, 0, width, height };
  }

  FillRect(m_dc, &m_rect, static_cast<HBRUSH>(GetStockObject(black ? BLACK_BRUSH : WHITE_BRUSH)));
  return m_dc;
}

bool LWBmpBase::GetImage(LHMemPtr& result, bool alpha) const
{
  result.Reset();
  if (!m_dc || !m_bitmap)
    return false;

  DibInfoBuffer buffer {};
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(&buffer);
  buffer.header.biSize = kInfoHeaderBytes;
  if (GetDIBits(m_dc, m_bitmap, 0, UINT(m_height), nullptr, info, DIB_RGB_COLORS) == 0)
    return false;

  // The size as the drawing layer reports it; everything else of the header stays as reported.
  const std::int64_t width = buffer.header.biWidth;
  const std::int64_t height = std::llabs(buffer.header.biHeight);
  if (width < 1 || height < 1 || width > LRasterImage::kMaxSide || height > LRasterImage::kMaxSide)
    return false;
  const std::int64_t pixelBytes = width * height * 4;
  if (pixelBytes > LRasterImage::kMaxPixelBytes)
    return false;
  buffer.header.biBitCount = WORD(kSurfaceBits);
  // A negative height asks for the rows top-down, as images keep them.
  buffer.header.biHeight = -LONG(height);

  std::unique_ptr<std::uint32_t[]> pixels(new (std::nothrow) std::uint32_t[std::size_t(width * height)]());
  if (!pixels)
    return false;
  if (GetDIBits(m_dc, m_bitmap, 0, UINT(height), pixels.get(), info, DIB_RGB_COLORS) != int(height))
    return false;

  const std::int32_t flags = alpha ? LRasterImage::kFlagsBits32Alpha : LRasterImage::kFlagBits32;
  result = LRasterImage::CreateFromPixels(nullptr, std::int32_t(width), std::int32_t(height),
                                          LRasterImage::RowLengthFor(flags, std::int32_t(width)), flags, 0, nullptr,
                                          pixels.get());
  return !result.IsNull();
}
