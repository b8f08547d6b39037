#include "platform/ui/core/UiRestingPointer.h"

#include "platform/ui/core/UiBackend.h"

namespace {

// Where the pointer is: as the desktop says now where it can tell, else as last reported.
POINT PointerAt(POINT reported)
{
  POINT now;
  return ui_backend().PointerNow(now) ? now : reported;
}

} // namespace

void UiRestingPointer::Appear()
{
  POINT reported {};
  GetCursorPos(&reported);
  m_seen = PointerAt(reported);
}

bool UiRestingPointer::Moved(POINT screen)
{
  const POINT at = PointerAt(screen);
  if (at.x == m_seen.x && at.y == m_seen.y)
    return false;
  m_seen = at;
  return true;
}
