/*
 * Creates raster images as counted header blocks that refer to separate name, palette and pixel
 * blocks, and converts or copies their pixels. The creation routes come together in Build, which
 * adds the image's own references; DestroyHeader gives them back when the header block goes. Row
 * lengths count 16-bit words, so byte sizes are twice the row length times the height. The
 * routines that read pixels compare those sizes with the real block capacity before they touch a
 * row, because a header can state more than its blocks hold.
 */
#include "media/image/LRasterImage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// True when the block a handle names holds at least bytes data bytes; readers of pixels and
// palettes check it so that a header whose sizes do not match its blocks is never read beyond.
bool BlockHolds(HMemHandleValue handle, std::int64_t bytes)
{
  HMemBlockHeader header;
  // A handle without a header counts as holding nothing, so callers treat it like a block that is
  // too short.
  if (!hmem_header(handle, &header))
    return false;
  return std::int64_t(header.capacity) >= bytes;
}

// Adds one reference to a block and returns its handle (kHMemNoBlock stays).
HMemHandleValue AddReference(HMemHandleValue handle)
{
  if (handle != kHMemNoBlock)
    addref_hmem(&handle);
  return handle;
}

} // namespace

// Result is in 16-bit words, with rows padded to a multiple of four bytes. An indexed row of 5
// pixels gives ((5 + 3) / 4) * 2 = 4 words, or 8 bytes; a 16-bit row of 3 pixels gives ((6 + 3) /
// 4) * 2 = 4 words as well. An unknown format or a width below 1 gives 0.
std::int32_t LRasterImage::RowLengthFor(std::int32_t flags, std::int32_t width)
{
  if (width < 1)
    return 0;
  const std::int64_t w = width;
  if (flags & kFlagIndexed)
    return std::int32_t(((w + 3) / 4) * 2);
  if (flags & kFlagBits16)
    return std::int32_t(((2 * w + 3) / 4) * 2);
  if (flags & kFlagBits32)
    return std::int32_t(2 * w);
  return 0;
}

// Tests the flags in the same order as RowLengthFor, so both agree on the format when several
// flags are set.
int LRasterImage::PixelBytesFor(std::int32_t flags)
{
  if (flags & kFlagIndexed)
    return 1;
  if (flags & kFlagBits16)
    return 2;
  if (flags & kFlagBits32)
    return 4;
  return 0;
}

// The reference is added before the handle is attached, so the block outlives the image's own
// reference for as long as the returned pointer is held.
LHMemPtr LRasterImage::LockBlock(HMemHandleValue handle)
{
  if (handle == kHMemNoBlock)
    return LHMemPtr();
  addref_hmem(&handle);
  LHMemHandle reference;
  reference.Attach(handle);
  return LHMemPtr(reference);
}

void LRasterImage::DestroyHeader(void* data, std::int32_t)
{
  auto* image = static_cast<LRasterImage*>(data);
  const HMemHandleValue pixels = image->m_pixelHandle;
  const HMemHandleValue palette = image->m_paletteHandle;
  const HMemHandleValue name = image->m_nameHandle;
  // The handles are cleared before anything is released, so the header never names a block it has
  // already given up.
  image->m_pixelHandle = image->m_paletteHandle = image->m_nameHandle = kHMemNoBlock;
  if (pixels != kHMemNoBlock)
    release_hmem(pixels);
  if (palette != kHMemNoBlock)
    release_hmem(palette);
  if (name != kHMemNoBlock)
    release_hmem(name);
}

// Callers keep their own references: the image adds one for each block it stores. Every refusal
// comes before the first of these, so a null result leaves the counts unchanged.
LHMemPtr LRasterImage::Build(HMemHandleValue nameHandle, std::int32_t nameLength, std::int32_t width,
                             std::int32_t height, std::int32_t rowLength, std::int32_t flags,
                             std::int32_t paletteCount, HMemHandleValue palette, HMemHandleValue pixels)
{
  LHMemPtr result;
  if (pixels == kHMemNoBlock || (paletteCount > 0 && palette == kHMemNoBlock))
    return result;
  const std::int64_t total = std::int64_t(height) * rowLength;
  // A negative total passes here; the pixel routines reject negative heights themselves. 40000
  // rows of 60000 words make 2,400,000,000, which does not fit the 32-bit total and is refused.
  if (total < INT32_MIN || total > INT32_MAX)
    return result;
  void* data = result.Alloc(sizeof(LRasterImage), 0, &DestroyHeader, 0);
  if (!data)
    return result;
  auto* image = new (data) LRasterImage;
  // Stored without adding a reference, and DestroyHeader does not release it: a counted handle to
  // its own block would keep the image alive forever.
  image->m_ownHandle = result.Handle();
  if (nameLength > 0 && nameHandle != kHMemNoBlock) {
    image->m_nameHandle = AddReference(nameHandle);
    image->m_nameLength = nameLength;
  }
  image->m_width = width;
  image->m_height = height;
  image->m_rowLength = rowLength;
  image->m_totalLength = std::int32_t(total);
  image->m_flags = flags;
  // The small flag is added on top of the caller's flags, and only when the palette and both sides
  // are within their limits.
  if ((flags & kFlagIndexed) && paletteCount <= kSmallPaletteEntries && width <= kSmallSide && height <= kSmallSide)
    image->m_flags |= kFlagSmallIndexed;
  image->m_paletteCount = paletteCount;
  image->m_paletteHandle = AddReference(palette);
  image->m_pixelHandle = AddReference(pixels);
  return result;
}

LHMemPtr LRasterImage::CreateFromHandles(const LHMemString& name, std::int32_t width, std::int32_t height,
                                         std::int32_t rowLength, std::int32_t flags, std::int32_t paletteCount,
                                         HMemHandleValue palette, HMemHandleValue pixels)
{
  return Build(name.Handle(), name.Length(), width, height, rowLength, flags, paletteCount, palette, pixels);
}

LHMemPtr LRasterImage::CopyPalette(const void* entries, std::int32_t count)
{
  LHMemPtr block;
  // The division keeps the byte count below from overflowing 32 bits.
  if (count <= 0 || !entries || count > INT32_MAX / kPaletteEntryBytes)
    return block;
  if (void* data = block.AllocBytes(count * kPaletteEntryBytes, 0))
    std::memcpy(data, entries, std::size_t(count) * kPaletteEntryBytes);
  return block;
}

// The count is in 16-bit words, hence the doubling for the byte copy.
LHMemPtr LRasterImage::CopyPixels(const void* words, std::int32_t count)
{
  LHMemPtr block;
  if (count <= 0 || !words)
    return block;
  if (void* data = block.AllocWords(count, 0))
    std::memcpy(data, words, std::size_t(count) * 2);
  return block;
}

// Unlike CopyPalette, this refuses counts above kMaxPaletteEntries; the entries start as zeros.
LHMemPtr LRasterImage::AllocPalette(std::int32_t count)
{
  LHMemPtr block;
  if (count <= 0 || count > kMaxPaletteEntries)
    return block;
  if (void* data = block.AllocBytes(count * kPaletteEntryBytes, 0))
    std::memset(data, 0, std::size_t(count) * kPaletteEntryBytes);
  return block;
}

LHMemPtr LRasterImage::CreateFromPixels(const char* name, std::int32_t width, std::int32_t height,
                                        std::int32_t rowLength, std::int32_t flags, std::int32_t paletteCount,
                                        const void* paletteEntries, const void* pixelWords)
{
  const std::int64_t words = std::int64_t(height) * rowLength;
  // Stricter than Build: an empty or negative total is refused, since it is also the number of
  // words to copy.
  if (words <= 0 || words > INT32_MAX)
    return LHMemPtr();
  LHMemPtr pixels = CopyPixels(pixelWords, std::int32_t(words));
  if (pixels.IsNull())
    return LHMemPtr();
  LHMemPtr palette;
  if (paletteCount > 0) {
    palette = CopyPalette(paletteEntries, paletteCount);
    if (palette.IsNull())
      return LHMemPtr();
  }
  LHMemString nameBlock(name);
  // The local pointers drop their references on return; those added by Build keep the copies
  // alive.
  return CreateFromHandles(nameBlock, width, height, rowLength, flags, paletteCount, palette.Handle(),
                           pixels.Handle());
}

LHMemPtr LRasterImage::CreateBlank(const char* name, std::int32_t width, std::int32_t height, bool zeroFill,
                                   bool alpha)
{
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return LHMemPtr();
  const std::int32_t rowLength = RowLengthFor(kFlagBits32, width);
  // A picture of 1000 x 500 has rows of 2000 words and needs 2,000,000 bytes, which is allocated
  // below as 1,000,000 words.
  const std::int64_t bytes = std::int64_t(rowLength) * 2 * height;
  if (bytes > kMaxPixelBytes)
    return LHMemPtr();
  LHMemPtr pixels;
  void* data = pixels.AllocWords(std::int32_t(bytes / 2), 0);
  if (!data)
    return LHMemPtr();
  if (zeroFill)
    std::memset(data, 0, std::size_t(bytes));
  LHMemString nameBlock(name);
  return CreateFromHandles(nameBlock, width, height, rowLength, alpha ? kFlagsBits32Alpha : kFlagBits32, 0,
                           kHMemNoBlock, pixels.Handle());
}

namespace {

// A stated size for the texts below: files state sizes beyond int32 only as garbage.
int SizeForText(std::int64_t value) { return int(std::clamp<std::int64_t>(value, 0, INT32_MAX)); }

// The side of the largest square picture within kMaxPixels.
constexpr int kMaxSquareSide = 16384;
// Ties the side quoted in the message to the real limit: 16384 * 16384 = 268,435,456 pixels.
// Changing one without the other stops the build.
static_assert(std::int64_t(kMaxSquareSide) * kMaxSquareSide == LRasterImage::kMaxPixels);

} // namespace

// The sides are tested first, which also keeps the product within 64 bits. Zero or negative sizes
// are not reported as too large, so callers must refuse them separately.
bool LRasterImage::IsTooLarge(std::int64_t width, std::int64_t height)
{
  if (width > kMaxSide || height > kMaxSide)
    return true;
  return width > 0 && height > 0 && width * height > kMaxPixels;
}

XAString<char> LRasterImage::TooLargeText(std::int64_t width, std::int64_t height)
{
  // The same side test as in IsTooLarge picks the text, so the message names the limit that was
  // exceeded.
  if (width > kMaxSide || height > kMaxSide)
    return XAString<char>::Format("The picture is too large: %k x %k pixels, at most %k are allowed on a side!",
                                  SizeForText(width), SizeForText(height), int(kMaxSide));
  return XAString<char>::Format("The picture is too large: %k x %k pixels, at most %k (%k x %k) are allowed!",
                                SizeForText(width), SizeForText(height), int(kMaxPixels), kMaxSquareSide,
                                kMaxSquareSide);
}

XAString<char> LRasterImage::GetName() const
{
  if (m_nameLength <= 0 || m_nameHandle == kHMemNoBlock)
    return XAString<char>();
  LHMemPtr name = LockBlock(m_nameHandle);
  // A stated length beyond the block's capacity yields an empty name instead of a read past its
  // end.
  if (name.IsNull() || !BlockHolds(m_nameHandle, std::int64_t(m_nameLength)))
    return XAString<char>();
  return XAString<char>(name.As<const char>(), m_nameLength);
}

LHMemPtr LRasterImage::ConvertTo32Bit() const
{
  // No copy is made for a picture that is already 32-bit, so writing to the result's pixels
  // changes this image too.
  if (m_flags & kFlagBits32)
    return SelfReference();
  if (!(m_flags & (kFlagIndexed | kFlagBits16)) || m_width < 1 || m_height < 1)
    return LHMemPtr();
  const int sourceBytes = PixelBytesFor(m_flags);
  // Both checks are needed for the unchecked indexing in the loops: a row must hold all its
  // pixels, and the block must hold all the rows.
  if (std::int64_t(m_rowLength) * 2 < std::int64_t(m_width) * sourceBytes ||
      !BlockHolds(m_pixelHandle, std::int64_t(m_rowLength) * 2 * m_height))
    return LHMemPtr();

  LHMemPtr palette;
  std::int32_t entries = 0;
  if (m_flags & kFlagIndexed) {
    palette = LockPalette();
    if (palette.IsNull())
      return LHMemPtr();
    HMemBlockHeader header;
    hmem_header(m_paletteHandle, &header);
    // The usable entries are the smaller of the stated count and what fits in the block: a count
    // of 256 over a block with room for 16 gives 16.
    entries = std::min<std::int32_t>(std::max(m_paletteCount, 0), std::int32_t(header.capacity / kPaletteEntryBytes));
  }
  LHMemPtr source = LockPixels();
  if (source.IsNull())
    return LHMemPtr();

  // The blank result shares this image's name block.
  const std::int64_t bytes = std::int64_t(m_width) * 4 * m_height;
  if (bytes > kMaxPixelBytes)
    return LHMemPtr();
  LHMemPtr blank;
  if (!blank.AllocWords(std::int32_t(bytes / 2), 0))
    return LHMemPtr();
  // The image and blank refer to the same pixel block, so the loop can fill it through blank after
  // the image is built.
  LHMemPtr result = Build(m_nameHandle, m_nameLength, m_width, m_height, RowLengthFor(kFlagBits32, m_width),
                          kFlagBits32, 0, kHMemNoBlock, blank.Handle());
  if (result.IsNull())
    return result;

  const auto* in = source.As<const unsigned char>();
  auto* out = blank.As<unsigned char>();
  const auto* colours = palette.As<const unsigned char>();
  const std::size_t inRow = std::size_t(m_rowLength) * 2;
  const std::size_t outRow = std::size_t(m_width) * 4;
  for (std::int32_t y = 0; y < m_height; ++y) {
    const unsigned char* s = in + std::size_t(y) * inRow;
    unsigned char* d = out + std::size_t(y) * outRow;
    for (std::int32_t x = 0; x < m_width; ++x, d += 4) {
      if (m_flags & kFlagIndexed) {
        const int index = s[x];
        // An index beyond the usable entries becomes black. Entries hold red, green and blue in
        // bytes 1 to 3, so they are read backwards to give blue first.
        if (index < entries) {
          const unsigned char* entry = colours + std::size_t(index) * kPaletteEntryBytes;
          d[0] = entry[3];
          d[1] = entry[2];
          d[2] = entry[1];
        } else {
          d[0] = d[1] = d[2] = 0;
        }
      } else {
        // The low byte comes first; each colour takes five bits, blue lowest, and the top bit is
        // ignored. The shift by 3 leaves the low bits zero, so full intensity is 31 << 3 = 248,
        // not 255: 0x7C00 becomes blue 0, green 0, red 248.
        const unsigned w = unsigned(s[2 * x]) | (unsigned(s[2 * x + 1]) << 8);
        d[0] = static_cast<unsigned char>((w & 0x1F) << 3);
        d[1] = static_cast<unsigned char>(((w >> 5) & 0x1F) << 3);
        d[2] = static_cast<unsigned char>(((w >> 10) & 0x1F) << 3);
      }
      d[3] = 0;
    }
  }
  return result;
}

// Copies every second row, starting at row 0 or 1: with a height of 5, even takes rows 0, 2 and 4,
// odd takes 1 and 3. Format, size and row length must match, since one row size and offset serve
// both pictures.
bool LRasterImage::CopyFieldRows(const LRasterImage* other, bool even)
{
  if (!other || (m_flags & kFormatMask) != (other->m_flags & kFormatMask) || m_width != other->m_width ||
      m_height != other->m_height || m_rowLength != other->m_rowLength || m_height < 0 || m_rowLength < 0)
    return false;
  const std::int64_t bytes = std::int64_t(m_rowLength) * 2 * m_height;
  if (!BlockHolds(m_pixelHandle, bytes) || !BlockHolds(other->m_pixelHandle, bytes))
    return false;
  LHMemPtr target = LockPixels();
  LHMemPtr source = other->LockPixels();
  if (target.IsNull() || source.IsNull())
    return false;
  const std::size_t row = std::size_t(m_rowLength) * 2;
  // Images sharing one pixel block already have equal rows, and memcpy must not be given
  // overlapping memory.
  if (target.Data() == source.Data())
    return true;
  for (std::int32_t r = even ? 0 : 1; r < m_height; r += 2)
    std::memcpy(target.As<char>() + std::size_t(r) * row, source.As<const char>() + std::size_t(r) * row, row);
  return true;
}
