#include "media/image/LPngReader.h"

#include <algorithm>
#include <csetjmp>
#include <new>

#include "media/image/LRasterImage.h"
#include "platform/fs/NativeNames.h"
#include "system/modules/hmem/LHMemString.h"

namespace {

constexpr const char* kErrorSignature = "Read error (PNG1)!";
constexpr const char* kErrorFileSignature = "Read error (PNG2)!";
constexpr const char* kErrorReadStruct = "Read error! (PNG3)";
constexpr const char* kErrorInfoStruct = "Read error! (PNG4)";
constexpr const char* kErrorLibrary = "Read error! (PNG5)";
constexpr const char* kErrorMemory = "Read error! (PNG6)";
// What the read callback tells libpng when the archive fails.
constexpr const char* kCallbackError = "Read Error";

constexpr int kSignatureBytes = 8;
// Every decoded pixel: blue, green, red and alpha or filler.
constexpr std::uint32_t kOutputPixelBytes = 4;
// The background that transparency is composited onto when the file names none: red and green
// full, blue one step less.
constexpr int kBackgroundIndex = 0;

} // namespace

LPngReader::~LPngReader() { CleanUp(); }

void LPngReader::CleanUp()
{
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (m_read)
    png_destroy_read_struct(&m_read, m_info ? &m_info : nullptr, nullptr);
  m_read = nullptr;
  m_info = nullptr;
  m_rows.reset();
  m_pixels.Reset();
  m_row.reset();
  m_shrinker.Reset();
}

void LPngReader::ReadCallback(png_structp png, png_bytep data, std::size_t length)
{
  auto* archive = static_cast<LArchiveBase*>(png_get_io_ptr(png));
  if (length > std::size_t(INT32_MAX))
    png_error(png, kCallbackError);
  if (!archive->IsError()) {
    const int n = int(length);
    if (archive->ReadRaw(data, n, n) != n && !archive->IsError())
      archive->Error().SetError(kCallbackError);
  }
  // Leaves by the long jump; nothing with a destructor lives in this frame.
  if (archive->IsError())
    png_error(png, kCallbackError);
}

const char* LPngReader::Start(const char* fileName, LArchiveBase* archive)
{
  png_byte signature[kSignatureBytes] = {};
  if (archive) {
    archive->ReadRaw(signature, kSignatureBytes, kSignatureBytes);
    if (archive->IsError() || png_sig_cmp(signature, 0, kSignatureBytes) != 0)
      return kErrorSignature;
  } else {
    m_file = fileName && *fileName ? std::fopen(fs_native_path(fileName).c_str(), "rb") : nullptr;
    if (!m_file)
      return kErrorSignature;
    if (std::fread(signature, 1, kSignatureBytes, m_file) != std::size_t(kSignatureBytes) ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0)
      return kErrorFileSignature;
  }
  m_read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!m_read)
    return kErrorReadStruct;
  m_info = png_create_info_struct(m_read);
  if (!m_info)
    return kErrorInfoStruct;
  return nullptr;
}

void LPngReader::SetTransformations()
{
  const bool gray = m_colourType == PNG_COLOR_TYPE_GRAY || m_colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (m_colourType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(m_read);
  if (gray && m_bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(m_read);
  if (gray)
    png_set_gray_to_rgb(m_read);
  if (png_get_valid(m_read, m_info, PNG_INFO_tRNS)) {
    m_alpha = true;
    png_set_tRNS_to_alpha(m_read);
  }
  if (m_bitDepth == 16)
    png_set_strip_16(m_read);
  png_set_bgr(m_read);
  png_set_filler(m_read, 0, PNG_FILLER_AFTER);
  if (!m_keepAlpha) {
    m_alpha = false;
    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(m_read, m_info, &fileBackground) && fileBackground) {
      png_set_background(m_read, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
      png_color_16 background {};
      const int full = m_bitDepth > 8 ? (1 << m_bitDepth) - 1 : 255;
      background.index = kBackgroundIndex;
      background.red = png_uint_16(full);
      background.green = png_uint_16(full);
      background.blue = png_uint_16(full - 1);
      background.gray = png_uint_16(full);
      png_set_background(m_read, &background, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
    }
  }
  double gamma = 0.0;
  if (png_get_gAMA(m_read, m_info, &gamma)) {
    m_fileGamma = gamma;
    m_screenGamma = kScreenGamma;
    png_set_gamma(m_read, m_screenGamma, m_fileGamma);
  }
  // Interlaced pictures are gathered into whole rows by the library.
  png_set_interlace_handling(m_read);
}

bool LPngReader::StoreResult(LHMemPtr& result)
{
  LHMemPtr image = LRasterImage::CreateFromHandles(
    LHMemString(), std::int32_t(m_width), std::int32_t(m_height), std::int32_t(2 * m_width),
    m_alpha ? LRasterImage::kFlagsBits32Alpha : LRasterImage::kFlagBits32, 0, kHMemNoBlock, m_pixels.Handle());
  if (image.IsNull())
    return false;
  result = image;
  m_rows.reset();
  m_pixels.Reset();
  return true;
}

const char* LPngReader::DecodeReduced(LHMemPtr& result, std::int32_t width, std::int32_t height)
{
  m_row.reset(new (std::nothrow) png_byte[m_rowBytes]);
  if (!m_row || !m_shrinker.Start(std::int32_t(m_width), std::int32_t(m_height), width, height, m_alpha))
    return kErrorMemory;
  for (std::uint32_t i = 0; i < m_height; ++i) {
    png_read_row(m_read, m_row.get(), nullptr);
    m_shrinker.AddRow(m_row.get());
  }
  LHMemPtr image = m_shrinker.Finish();
  if (image.IsNull())
    return kErrorMemory;
  result = image;
  m_row.reset();
  return nullptr;
}

const char* LPngReader::Decode(LHMemPtr& result, LArchiveBase* archive, std::int32_t maxWidth, std::int32_t maxHeight)
{
  // Every libpng error from here on returns to this point.
  if (setjmp(png_jmpbuf(m_read)))
    return kErrorLibrary;

  if (archive)
    png_set_read_fn(m_read, archive, &ReadCallback);
  else
    png_init_io(m_read, m_file);
  png_set_sig_bytes(m_read, kSignatureBytes);
  // The reader refuses sizes the picture types cannot hold itself, right after the header, so
  // that the size a refused file states is known; the library checks only what it must.
  png_set_user_limits(m_read, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(m_read, kMaxChunkBytes);
  // Ancillary chunks whose contents the reader never uses are skipped unread: the library
  // allocates (and clears) whatever length their headers state before it finds out that the
  // data is not there, 2 GiB for a file of a few dozen bytes.
  static const png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0pCAL\0sCAL";
  png_set_keep_unknown_chunks(m_read, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, 7);

  png_read_info(m_read, m_info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  png_get_IHDR(m_read, m_info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  m_width = width;
  m_height = height;
  m_bitDepth = bitDepth;
  m_colourType = colourType;
  m_alpha = (m_colourType & PNG_COLOR_MASK_ALPHA) != 0;
  // Refused before the library sizes its row buffers by the picture.
  if (m_width < 1 || m_height < 1 || m_width > std::uint32_t(LRasterImage::kMaxSide) ||
      m_height > std::uint32_t(LRasterImage::kMaxSide))
    return kErrorLibrary;
  if (LRasterImage::IsTooLarge(m_width, m_height))
    return kErrorMemory;

  SetTransformations();
  png_read_update_info(m_read, m_info);
  m_rowBytes = std::uint32_t(png_get_rowbytes(m_read, m_info));
  if (m_width < 1 || m_height < 1 || m_width > std::uint32_t(LRasterImage::kMaxSide) ||
      m_height > std::uint32_t(LRasterImage::kMaxSide) || m_rowBytes != m_width * kOutputPixelBytes)
    return kErrorLibrary;

  std::int32_t fitWidth = 0;
  std::int32_t fitHeight = 0;
  if (!LRowShrinker::FitSize(m_width, m_height, maxWidth, maxHeight, fitWidth, fitHeight))
    return kErrorLibrary;
  const bool reduce = fitWidth != std::int32_t(m_width) || fitHeight != std::int32_t(m_height);
  // An interlaced picture arrives in passes over the whole of it: it is gathered first.
  if (reduce && png_get_interlace_type(m_read, m_info) == PNG_INTERLACE_NONE) {
    if (const char* failure = DecodeReduced(result, fitWidth, fitHeight))
      return failure;
    png_read_end(m_read, nullptr);
    return nullptr;
  }

  const std::int64_t bytes = std::int64_t(m_rowBytes) * m_height;
  if (bytes > LRasterImage::kMaxPixelBytes || !m_pixels.AllocWords(std::int32_t((bytes + 1) / 2), 0))
    return kErrorMemory;
  m_rows.reset(new (std::nothrow) png_bytep[m_height]);
  if (!m_rows)
    return kErrorMemory;
  for (std::uint32_t i = 0; i < m_height; ++i)
    m_rows[i] = m_pixels.As<png_byte>() + std::size_t(i) * m_rowBytes;

  png_read_image(m_read, m_rows.get());
  if (!StoreResult(result))
    return kErrorMemory;
  if (reduce) {
    // The full picture goes as soon as its reduction is made.
    LHMemPtr reduced = result.As<LRasterImage>()->Shrink(fitWidth, fitHeight);
    if (reduced.IsNull())
      return kErrorMemory;
    result = reduced;
  }
  png_read_end(m_read, nullptr);
  return nullptr;
}

CError LPngReader::Read(LHMemPtr& result, const char* fileName, LArchiveBase* archive, std::int32_t maxWidth,
                        std::int32_t maxHeight)
{
  CleanUp();
  m_width = m_height = 0;
  m_bitDepth = m_colourType = 0;
  m_alpha = false;
  m_fileGamma = m_screenGamma = 0.0;
  m_rowBytes = 0;

  const char* failure = Start(fileName, archive);
  if (!failure)
    failure = Decode(result, archive, maxWidth, maxHeight);
  if (!failure) {
    m_rows.reset();
    m_pixels.Reset();
    return CError();
  }
  CleanUp();
  if (archive)
    archive->Error().SetError(failure);
  return CError::FromText(failure);
}
