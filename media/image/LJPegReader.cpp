#include "media/image/LJPegReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "media/image/LRasterImage.h"
#include "platform/fs/NativeNames.h"
#include "system/modules/hmem/LHMemString.h"

namespace {

constexpr const char* kErrorOpen = "Read error (jpg1)!";
constexpr const char* kErrorMemory = "Read error (jpg2)!";
constexpr const char* kErrorLibrary = "Read error!\nJPEG: %s";
// What the error exit throws; Read catches it and asks the library for its message.
constexpr const char* kThrownText = "JPeg-Error";
// The reader's own message, after the library's table.
constexpr int kTooManyScans = 1000;
const char* const kOwnMessages[] = { "Too many scans in progressive JPEG file (more than %d)", nullptr };

// One colour of an RGB pixel from the ink that takes it away and the black ink: without ink the
// colour is full, each ink scales it down. Inverted samples give the remaining light directly.
unsigned char InkToLight(unsigned int ink, unsigned int black, bool inverted)
{
  if (!inverted) {
    ink = 255 - ink;
    black = 255 - black;
  }
  return static_cast<unsigned char>((ink * black + 127) / 255);
}

} // namespace

LJPegReader::LJPegReader()
{
  std::memset(static_cast<jpeg_decompress_struct*>(this), 0, sizeof(jpeg_decompress_struct));
  jpeg_std_error(&m_errorManager);
  m_errorManager.error_exit = &ErrorExit;
  m_errorManager.addon_message_table = kOwnMessages;
  m_errorManager.first_addon_message = kTooManyScans;
  m_errorManager.last_addon_message = kTooManyScans;
  m_progress.progress_monitor = &Progress;
  err = &m_errorManager;
}

LJPegReader::~LJPegReader()
{
  CleanUp();
  if (m_created)
    jpeg_destroy_decompress(m_decompressor);
}

LJPegReader* LJPegReader::From(j_common_ptr info)
{
  return static_cast<LJPegReader*>(reinterpret_cast<jpeg_decompress_struct*>(info));
}

void LJPegReader::ErrorExit(j_common_ptr)
{
  // Never returns to the library and never ends the process: the throw unwinds to Read.
  throw kThrownText;
}

void LJPegReader::Progress(j_common_ptr info)
{
  // Called as the library reads each scan of a multi-scan picture.
  j_decompress_ptr decompressor = reinterpret_cast<j_decompress_ptr>(info);
  if (decompressor->input_scan_number > kMaxScans)
    ERREXIT1(info, kTooManyScans, kMaxScans);
}

void LJPegReader::InitSource(j_decompress_ptr) {}

void LJPegReader::TermSource(j_decompress_ptr) {}

boolean LJPegReader::FillInputBuffer(j_decompress_ptr info)
{
  LJPegReader* self = From(reinterpret_cast<j_common_ptr>(info));
  LArchiveBase* archive = self->m_archive;
  // The chunk given last time is consumed only now that the library wants more, so the archive's
  // buffer is read in place.
  if (self->m_handedOver > 0) {
    archive->SkipRaw(self->m_handedOver, self->m_handedOver);
    self->m_handedOver = 0;
  }
  int count = archive->ReadBufferedCount();
  if (count <= 0)
    count = archive->FillReadBuffer(1);
  if (count <= 0 || archive->IsError())
    ERREXIT(info, JERR_FILE_READ);
  info->src->next_input_byte = reinterpret_cast<const JOCTET*>(archive->ReadCursor());
  info->src->bytes_in_buffer = std::size_t(count);
  self->m_handedOver = count;
  return TRUE;
}

void LJPegReader::SkipInputData(j_decompress_ptr info, long count)
{
  if (count < 1)
    return;
  jpeg_source_mgr* source = info->src;
  if (std::size_t(count) <= source->bytes_in_buffer) {
    source->next_input_byte += count;
    source->bytes_in_buffer -= std::size_t(count);
    return;
  }
  LJPegReader* self = From(reinterpret_cast<j_common_ptr>(info));
  LArchiveBase* archive = self->m_archive;
  // The rest of the handed-over chunk and the remainder of the skip.
  const std::int64_t skip = std::int64_t(count) + self->m_handedOver - std::int64_t(source->bytes_in_buffer);
  const int bounded = int(std::min<std::int64_t>(skip, INT32_MAX));
  archive->SkipRaw(bounded, bounded);
  source->next_input_byte = nullptr;
  source->bytes_in_buffer = 0;
  self->m_handedOver = 0;
  if (archive->IsError())
    ERREXIT(info, JERR_FILE_READ);
}

void LJPegReader::CleanUp()
{
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (m_started) {
    m_started = false;
    jpeg_abort_decompress(m_decompressor);
  }
}

CError LJPegReader::Read(LHMemPtr& result, const char* fileName, LArchiveBase* archive, std::int32_t maxWidth,
                         std::int32_t maxHeight)
{
  CleanUp();
  result.Reset();
  m_archive = archive;
  m_handedOver = 0;
  m_statedWidth = m_statedHeight = 0;
  if (!archive) {
    m_file = fileName && *fileName ? std::fopen(fs_native_path(fileName).c_str(), "rb") : nullptr;
    if (!m_file) {
      CleanUp();
      m_archive = nullptr;
      return CError::FromText(kErrorOpen);
    }
  }
  // A reader used again starts from a fresh decompressor, so that nothing of the last picture's
  // memory is left behind.
  if (m_created) {
    jpeg_destroy_decompress(m_decompressor);
    m_created = false;
  }
  m_started = true;
  m_created = true;

  CError error;
  try {
    error = Decode(result, maxWidth, maxHeight);
  } catch (const char*) {
    char message[JMSG_LENGTH_MAX] = {};
    m_errorManager.format_message(reinterpret_cast<j_common_ptr>(m_decompressor), message);
    error = CError::FromText(XAString<char>::Format(kErrorLibrary, message));
    result.Reset();
  }
  CleanUp();
  m_archive = nullptr;
  m_handedOver = 0;
  return error;
}

CError LJPegReader::Decode(LHMemPtr& result, std::int32_t maxWidth, std::int32_t maxHeight)
{
  jpeg_CreateDecompress(m_decompressor, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  // The library's own working memory (progressive coefficients of a huge picture, say) is held to
  // the limit of the pixels themselves; past it the library reports an error.
  mem->max_memory_to_use = long(LRasterImage::kMaxPixelBytes);
  progress = &m_progress;
  if (m_archive) {
    m_sourceManager.init_source = &InitSource;
    m_sourceManager.fill_input_buffer = &FillInputBuffer;
    m_sourceManager.skip_input_data = &SkipInputData;
    m_sourceManager.resync_to_restart = &jpeg_resync_to_restart;
    m_sourceManager.term_source = &TermSource;
    m_sourceManager.next_input_byte = nullptr;
    m_sourceManager.bytes_in_buffer = 0;
    src = &m_sourceManager;
  } else {
    jpeg_stdio_src(m_decompressor, m_file);
  }
  jpeg_read_header(m_decompressor, TRUE);
  m_statedWidth = image_width;
  m_statedHeight = image_height;
  // The limits hold for the picture as the file states it, also when it would be decoded
  // smaller: every kind of picture is refused at the same size.
  if (LRasterImage::IsTooLarge(image_width, image_height))
    return CError::FromText(kErrorMemory);

  // Halve until the picture fits; the library then decodes at 1/2, 1/4 or 1/8 at most and rounds
  // up, so the result may stay above the maxima.
  const std::int64_t limitWidth = std::max<std::int32_t>(maxWidth, 1);
  const std::int64_t limitHeight = std::max<std::int32_t>(maxHeight, 1);
  std::int64_t w = image_width;
  std::int64_t h = image_height;
  unsigned int scale = 1;
  while (w > limitWidth || h > limitHeight) {
    w /= 2;
    h /= 2;
    scale *= 2;
  }
  // Print workflows store CMYK or YCCK: the library delivers CMYK (turning YCCK into it), and the
  // reader turns that into RGB itself, as the library does not.
  const bool cmyk = jpeg_color_space == JCS_CMYK || jpeg_color_space == JCS_YCCK;
  // Files with an Adobe marker store every ink inverted (255 is no ink), as the programs that
  // write that marker do.
  const bool inverted = saw_Adobe_marker != 0;
  out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  scale_num = 1;
  scale_denom = scale;
  jpeg_calc_output_dimensions(m_decompressor);
  w = output_width;
  h = output_height;
  const int components = output_components;

  if (w < 1 || h < 1 || w > LRasterImage::kMaxSide || h > LRasterImage::kMaxSide || components < 1 ||
      w * h * 4 > LRasterImage::kMaxPixelBytes)
    return CError::FromText(kErrorMemory);
  std::unique_ptr<JSAMPLE[]> row(new (std::nothrow) JSAMPLE[std::size_t(w) * std::size_t(components)]);
  LHMemPtr pixels;
  if (!row || !pixels.AllocWords(std::int32_t(w * h * 2), 0))
    return CError::FromText(kErrorMemory);

  jpeg_start_decompress(m_decompressor);
  auto* out = pixels.As<unsigned char>();
  while (output_scanline < output_height) {
    const JDIMENSION line = output_scanline;
    JSAMPROW rows[1] = { row.get() };
    if (jpeg_read_scanlines(m_decompressor, rows, 1) != 1)
      ERREXIT(m_decompressor, JERR_FILE_READ);
    if (line >= JDIMENSION(h))
      continue;
    unsigned char* target = out + std::size_t(line) * std::size_t(w) * 4;
    const JSAMPLE* p = row.get();
    if (cmyk && components == 4) {
      for (std::int64_t x = 0; x < w; ++x, p += 4, target += 4) {
        target[0] = InkToLight(p[2], p[3], inverted); // yellow takes away blue
        target[1] = InkToLight(p[1], p[3], inverted); // magenta takes away green
        target[2] = InkToLight(p[0], p[3], inverted); // cyan takes away red
        target[3] = 0;
      }
      continue;
    }
    for (std::int64_t x = 0; x < w; ++x, p += components, target += 4) {
      const unsigned char red = p[0];
      const unsigned char green = components >= 3 ? p[1] : p[0];
      const unsigned char blue = components >= 3 ? p[2] : p[0];
      target[0] = blue;
      target[1] = green;
      target[2] = red;
      target[3] = 0;
    }
  }
  jpeg_finish_decompress(m_decompressor);
  CleanUp();

  result = LRasterImage::CreateFromHandles(LHMemString(), std::int32_t(w), std::int32_t(h), std::int32_t(2 * w),
                                           LRasterImage::kFlagBits32, 0, kHMemNoBlock, pixels.Handle());
  if (result.IsNull())
    return CError::FromText(kErrorMemory);
  return CError();
}
