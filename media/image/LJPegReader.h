#pragma once
// LJPegReader: decodes a JPEG picture from a file or an archive into an unnamed 32-bit
// LRasterImage, shrinking it by powers of two while decoding when it exceeds the given maxima.
// The limits of LRasterImage apply to the size the file states, shrunk or not.
// Grey, RGB, CMYK and YCCK pictures all come out as RGB.
//
// The decompressor state is the base part of this object. Library errors reach the reader's own
// error exit, which throws; the throw is caught inside Read and becomes a CError text, so no
// exception leaves the reader and the library never ends the process. Reading from an archive
// goes through the reader's own source manager, which hands the archive's read buffer to the
// library in place. A reader is used by one thread at a time.

#include <cstdint>
#include <cstdio>

// The platform's TRUE and FALSE constants come first; the library's own macros of the same names
// are dropped again after its headers, so that includers see one definition.
#include "platform/base/Win32Types.h"

#include <jerror.h>
#include <jpeglib.h>
#undef TRUE
#undef FALSE

#include "system/archive/LArchiveBase.h"
#include "system/modules/CError.h"
#include "system/modules/hmem/LHMemPtr.h"

class LJPegReader : public jpeg_decompress_struct {
public:
  // The maxima the system passes: no limit.
  static constexpr std::int32_t kNoLimit = 0x7FFFFFFF;
  // A progressive picture of more scans is an error. Every scan passes over the whole picture,
  // and a few bytes make a scan, so the count bounds the work a small file can cause; pictures
  // that encoders write have a few dozen at most.
  static constexpr int kMaxScans = 500;

  LJPegReader();
  virtual ~LJPegReader();
  LJPegReader(const LJPegReader&) = delete;
  LJPegReader& operator=(const LJPegReader&) = delete;

  // Decodes from archive (at its position) or, without one, from the file of that name (Windows
  // character set) into result, which is released first. Empty CError on success; otherwise
  // "Read error (jpg1)!" (file cannot be opened), "Read error (jpg2)!" (no memory for the
  // picture) or "Read error!\nJPEG: <library message>", and the result stays released.
  // After a read from an archive its position is the start of the last piece the library read.
  CError Read(LHMemPtr& result, const char* fileName, LArchiveBase* archive, std::int32_t maxWidth,
              std::int32_t maxHeight);

  // The size the file states, once its header was read in the last Read (also when the picture
  // was refused afterwards); 0 before.
  std::uint32_t Width() const { return m_statedWidth; }
  std::uint32_t Height() const { return m_statedHeight; }

private:
  // The library's callbacks; each finds the reader from the library's context.
  static LJPegReader* From(j_common_ptr info);
  static void ErrorExit(j_common_ptr info);
  static void InitSource(j_decompress_ptr info);
  static boolean FillInputBuffer(j_decompress_ptr info);
  static void SkipInputData(j_decompress_ptr info, long count);
  static void TermSource(j_decompress_ptr info);
  static void Progress(j_common_ptr info);

  // Closes the file and aborts a started decompression.
  void CleanUp();
  // Steps 3 to 9 of a read; library errors leave it by the error exit's throw.
  CError Decode(LHMemPtr& result, std::int32_t maxWidth, std::int32_t maxHeight);

  jpeg_decompress_struct* m_decompressor { this };
  jpeg_error_mgr m_errorManager {};
  bool m_started { false };
  bool m_created { false };
  std::FILE* m_file { nullptr }; // owned while open
  jpeg_source_mgr m_sourceManager {};
  jpeg_progress_mgr m_progress {};
  LArchiveBase* m_archive { nullptr }; // not owned; set for the duration of a read
  // Bytes of the archive's read buffer handed to the library by the last fill and not yet
  // consumed in the archive.
  std::int32_t m_handedOver { 0 };
  std::uint32_t m_statedWidth { 0 };
  std::uint32_t m_statedHeight { 0 };
};
