#pragma once
// LRowShrinker: reduces a 32-bit picture that arrives one row at a time, top row first, to a
// smaller 32-bit LRasterImage. Every result pixel is the mean of the block of source pixels that
// falls on it (all four bytes), so fine lines and text fade rather than vanish or flicker. Only
// the result and one row of sums are held: a decoder that hands its rows over as it makes them
// never holds the picture at its full size.
//
// A shrinker is used by one thread at a time.

#include <cstdint>
#include <memory>

#include "system/modules/hmem/LHMemPtr.h"

class LRowShrinker {
public:
  // The size of a sourceWidth x sourceHeight picture reduced to fit maxWidth x maxHeight with
  // its proportions kept (each side at least 1); the picture's own size when it fits. False for a
  // source or maximum side below 1.
  static bool FitSize(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int32_t maxWidth,
                      std::int32_t maxHeight, std::int32_t& width, std::int32_t& height);

  LRowShrinker() = default;
  LRowShrinker(const LRowShrinker&) = delete;
  LRowShrinker& operator=(const LRowShrinker&) = delete;

  // Prepares a width x height result (flags 4, or 0x104 with alpha) of a sourceWidth x
  // sourceHeight picture; neither side of the result may exceed the source's. False when the
  // sizes do not allow it or memory is short.
  bool Start(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width, std::int32_t height, bool alpha);
  // The next source row: sourceWidth pixels of 4 bytes. Rows beyond the source's height are
  // ignored.
  void AddRow(const unsigned char* row);
  // The result once every source row was added; null before, or when not started. The shrinker
  // is then free for the next picture.
  LHMemPtr Finish();
  void Reset();

private:
  // Writes the sums of the rows gathered so far as result row m_targetRow and clears them.
  void EmitRow();

  std::int32_t m_sourceWidth { 0 };
  std::int32_t m_sourceHeight { 0 };
  std::int32_t m_width { 0 };
  std::int32_t m_height { 0 };
  std::int32_t m_rowBytes { 0 };
  std::int32_t m_sourceRow { 0 };
  std::int32_t m_targetRow { 0 };
  std::int32_t m_rowsGathered { 0 };
  LHMemPtr m_image;
  LHMemPtr m_pixels;
  // Result column of every source column, and the number of source columns of every result one.
  std::unique_ptr<std::int32_t[]> m_columnOf;
  std::unique_ptr<std::int32_t[]> m_columnCount;
  // Four sums per result pixel of the rows gathered for the current result row.
  std::unique_ptr<std::uint64_t[]> m_sums;
};
