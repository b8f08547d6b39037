#pragma once
// LWBmpBase: an off-screen drawing surface. It owns a memory device context with a 32-bit
// bitmap selected into it, so that text and shapes can be drawn with the drawing layer and the
// result taken as an LRasterImage. The player's text atlas draws the glyphs of a font into one
// and turns the pixels into a texture.
//
// The device context a creation returns stays owned by the object; the caller selects fonts,
// sets colours and draws into it, and must put back what it selected before the surface is
// released, but never deletes the context itself.
//
// An object is empty after construction and after Release; every creation releases what it held
// first, and every failed creation leaves it empty. No lock: an object belongs to one thread.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/WinGdi.h"
#include "system/modules/hmem/LHMemPtr.h"

class LWBmpBase {
public:
  // The surfaces made here are always 32 bits per pixel.
  static constexpr std::int32_t kSurfaceBits = 32;
  // Room GetImage keeps for the bitmap information the drawing layer reports: the 40-byte header
  // and up to 256 colour entries.
  static constexpr std::size_t kInfoBufferBytes = 1068;

  LWBmpBase() = default;
  LWBmpBase(const LWBmpBase&) = delete;
  LWBmpBase& operator=(const LWBmpBase&) = delete;
  virtual ~LWBmpBase();

  // Puts back the object that was selected before the bitmap, deletes the bitmap and the device
  // context, and forgets all three. Harmless on an empty object.
  virtual void Release() = 0;

  // A device-independent surface of width x height at bitsPerPixel whose rows lie bottom-up in
  // memory (GetBits), in a context compatible with reference (null: with the screen). The memory
  // device context, or null when the drawing layer refuses any step.
  HDC CreateDibSection(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, HDC reference);

  // A 32-bit surface filled black (or white). Its size starts at startWidth x startHeight and is
  // doubled while it is below the minimum, then halved while it is above the maximum, width and
  // height always together, so that a power-of-two start stays a power of two. Falls back to a
  // DIB section when the device-dependent bitmap cannot be selected. The memory device context,
  // or null; a size that ends at 0 is refused.
  HDC CreateCompatible(std::int32_t startWidth, std::int32_t startHeight, std::int32_t maxWidth,
                       std::int32_t maxHeight, std::int32_t minWidth, std::int32_t minHeight, bool black);

  // Reads the surface into a new unnamed 32-bit image with rows top-down (flags 0x104 when alpha
  // is set, else 4). result is released first; false, with result null, when there is no
  // surface, the drawing layer refuses a read, the size is beyond what an image may hold, or
  // memory runs out. The surface stays as it was either way.
  bool GetImage(LHMemPtr& result, bool alpha) const;

  HDC GetDC() const { return m_dc; }
  HBITMAP GetBitmap() const { return m_bitmap; }
  // The pixel memory of a DIB section (bottom-up rows); null for a device-dependent bitmap.
  void* GetBits() const { return m_bits; }
  std::int32_t GetWidth() const { return m_width; }
  std::int32_t GetHeight() const { return m_height; }
  std::int32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
  // (0, 0, width, height) after a successful creation.
  const RECT& GetRect() const { return m_rect; }

private:
  HDC m_dc { nullptr };
  HBITMAP m_bitmap { nullptr };
  // Points into the bitmap's own memory; valid only while m_bitmap lives.
  void* m_bits { nullptr };
  // What the context held before our bitmap; selected back on release so that the bitmap is
  // free when it is deleted.
  HGDIOBJ m_previous { nullptr };
  std::int32_t m_width { 0 };
  std::int32_t m_height { 0 };
  std::int32_t m_bitsPerPixel { 0 };
  RECT m_rect {};
};
