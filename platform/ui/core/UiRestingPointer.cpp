#include "platform/ui/core/UiRestingPointer.h"

void UiRestingPointer::Appear() { GetCursorPos(&m_seen); }

bool UiRestingPointer::Moved(POINT screen)
{
  if (screen.x == m_seen.x && screen.y == m_seen.y)
    return false;
  m_seen = screen;
  return true;
}
