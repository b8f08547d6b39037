#pragma once
// LPic: a laser picture: a growable list of points with their positions and colours, and six
// picture-level info fields that this layer initialises and copies without reading them.
//
// The point count and the first-point pointer mirror the point array and are refreshed
// whenever it is resized. A picture owns its points; it is used by one thread at a time.
// Resizing that runs out of memory leaves the array as it was and reports nothing beyond the
// results of Init.

#include <cstdint>

#include "convert/LPicPoint.h"
#include "system/defines/HArray.h"

class LPic {
public:
  // An empty picture; the array grows in steps of growth points.
  explicit LPic(int growth = 0);
  // A copy of the source's info and points (Assign) in an array with the given growth.
  LPic(const LPic& source, int growth);
  virtual ~LPic();
  LPic(const LPic&) = delete;
  LPic& operator=(const LPic&) = delete;

  // Sets the growth and resizes the array to count points (new points default-constructed, to
  // be written by the caller); info 1 becomes 0 and ResetInfo runs. True when the array now
  // holds count points.
  bool Init(int count, int growth);
  // Info 2 to 6 to -1, -1, 0, 0, -1.0; info 1 is left.
  void ResetInfo();
  // Copies the source's info and points. A picture assigned to itself stays as it is. When the
  // array cannot take the source's size it keeps its own, and at most the source's points are
  // copied into it.
  LPic& Assign(const LPic& source);

  int GetCount() const { return m_count; }
  // The first point, null when there is none; valid until the array is resized.
  LPicPoint* GetPoints() const { return m_first; }
  const HArray<LPicPoint>& GetArray() const { return m_points; }

  // Info 1 to 5.
  std::int32_t GetInfo(int number) const;
  void SetInfo(int number, std::int32_t value);
  double GetInfo6() const { return m_info6; }
  void SetInfo6(double value) { m_info6 = value; }

  // The colour operations of LPicColor, applied to every point in order.
  void SetColor(const LPicColor& color);
  void SetWhite();
  void Threshold(int level);
  void MapPalette64ByHue(bool apply, bool keepBrightness, bool keepSaturation);
  void QuantiseHue(bool apply);
  void MapPalette64(int mode, bool apply);
  void MapPalette256(bool apply);
  void MapThirdPaletteByHue(bool apply, bool keepBrightness, bool keepSaturation);
  void MapThirdPalette(bool apply);

private:
  void Refresh();
  template <typename Op> void ForEachColor(Op op)
  {
    for (int i = 0; i < m_count; ++i)
      op(m_first[i].color);
  }

  HArray<LPicPoint> m_points;
  std::int32_t m_count { 0 };
  // Not owned: the array's first element.
  LPicPoint* m_first { nullptr };
  std::int32_t m_info[5] { 0, -1, -1, 0, 0 };
  double m_info6 { -1.0 };
};
