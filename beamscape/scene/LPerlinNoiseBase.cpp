/*
 * Records a volume's dimensions as given, without checking them or allocating memory.
 */
#include "beamscape/scene/LPerlinNoiseBase.h"

bool LPerlinNoiseBase::SetSize(std::int32_t width, std::int32_t height, std::int32_t depth)
{
  m_width = width;
  m_height = height;
  m_depth = depth;
  // Never false, even for the zeros ClearSize passes.
  return true;
}

void LPerlinNoiseBase::ClearSize() { SetSize(0, 0, 0); }
