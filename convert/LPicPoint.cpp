/*
 * Gives points their starting values; the constructor goes through Set, so both share one list of
 * defaults.
 */
#include "convert/LPicPoint.h"

LPicPoint::LPicPoint() { Set(0.0, 0.0, 0.0, LPicColor(255, 255, 255, 0), 0, 0, 0); }

void LPicPoint::Set(double px, double py, double pz, const LPicColor& pointColor, std::uint8_t pointFlag1, std::int32_t pointAttribute,
                    std::uint8_t pointFlag2)
{
  x = px;
  y = py;
  z = pz;
  color = pointColor;
  flag1 = pointFlag1;
  attribute = pointAttribute;
  flag2 = pointFlag2;
  attributes1[0] = attributes1[1] = attributes1[2] = 0;
  attribute2 = kDefaultAttribute2;
  attribute3 = 0;
  // Set clears both markers, so a caller wanting blanking requests must write them afterwards.
  immediateBlanking = 0;
  rampedBlanking = 0;
  attributes4[0] = attributes4[1] = 0;
  extra[0] = extra[1] = 0.0;
}
