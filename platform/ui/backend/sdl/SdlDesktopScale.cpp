/*
 * Collects toolkit scale variables and, over a short-lived X connection of its own, the X resource
 * text, then has ui_scale_from work out the scale.
 */
#include <cstdlib>
#include <string>

#include "platform/ui/backend/sdl/SdlBackend.h"
#include "platform/ui/core/UiScale.h"

// Last: the X headers' macros would meet the window layer's names.
#include <X11/Xlib.h>

double ui_read_desktop_scale()
{
  UiScaleSources sources;
  sources.gdkScale = std::getenv("GDK_SCALE");
  sources.gdkDpiScale = std::getenv("GDK_DPI_SCALE");
  sources.qtScaleFactor = std::getenv("QT_SCALE_FACTOR");
  std::string resources;
  const char* name = std::getenv("DISPLAY");
  if (name && *name) {
    if (Display* display = XOpenDisplay(name)) {
      // Xlib frees this string with the display, so it is copied before the close.
      if (const char* text = XResourceManagerString(display))
        resources = text;
      XCloseDisplay(display);
    }
  }
  // Empty, not null, when no display opened.
  sources.xResources = resources.c_str();
  return ui_scale_from(sources);
}
