#include "platform/ui/core/UiScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/WinGdi.h"

namespace {

constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4.0;

std::atomic<double> g_scale { 1.0 };

// A positive number that fills the whole text (blanks around it allowed); 0 otherwise.
double PositiveNumber(const char* text)
{
  if (!text || !*text)
    return 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t'))
    ++end;
  if (end == text || !end || *end || !std::isfinite(value) || value <= 0)
    return 0;
  return value;
}

// The value of "Xft.dpi" in a resource database text ("name:\tvalue" lines).
double XftDpi(const char* resources)
{
  if (!resources)
    return 0;
  static const char kName[] = "Xft.dpi";
  double dpi = 0;
  const char* line = resources;
  while (*line) {
    const char* end = std::strchr(line, '\n');
    const std::size_t length = end ? std::size_t(end - line) : std::strlen(line);
    std::string text(line, length);
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string name = text.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
      if (name == kName) {
        std::string value = text.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        dpi = PositiveNumber(value.c_str()); // the last entry wins, as in the database
      }
    }
    line += length;
    if (*line == '\n')
      ++line;
  }
  return dpi;
}

double Clamp(double scale)
{
  if (!std::isfinite(scale) || scale <= 0)
    return 1.0;
  return std::clamp(scale, kMinScale, kMaxScale);
}

} // namespace

// The desktop's scale reaches X11 programs in two ways. The session's scale setting (the display
// settings of the common desktops) is published as Xft.dpi in the X resources: 96 is 100 %, 192
// is 200 %. A user may also scale programs of one toolkit through the environment: GDK_SCALE (a
// whole number) and GDK_DPI_SCALE (a factor for text) for GTK programs, QT_SCALE_FACTOR for Qt
// ones. Those toolkits apply their factor on top of Xft.dpi, and so do we: the scale is
// Xft.dpi / 96 times GDK_SCALE x GDK_DPI_SCALE when either is set (the program's look is closest
// to GTK's), else times QT_SCALE_FACTOR. So "GDK_SCALE=2 GDK_DPI_SCALE=0.5" on a 192-dpi session
// gives 2, as it does for GTK programs. A value that is no positive number counts as unset.
double ui_scale_from(const UiScaleSources& sources)
{
  const double dpi = XftDpi(sources.xResources);
  double scale = dpi > 0 ? dpi / kGdiReferenceDpi : 1.0;
  const double gdk = std::floor(PositiveNumber(sources.gdkScale)), gdkDpi = PositiveNumber(sources.gdkDpiScale);
  if (gdk >= 1 || gdkDpi > 0)
    scale *= (gdk >= 1 ? gdk : 1.0) * (gdkDpi > 0 ? gdkDpi : 1.0);
  else if (const double qt = PositiveNumber(sources.qtScaleFactor); qt > 0)
    scale *= qt;
  // Hundredths are as fine as the desktops offer; this keeps 96 dpi at exactly 1.
  return Clamp(std::round(scale * 100.0) / 100.0);
}

double ui_text_scale() { return g_scale.load(); }

void ui_set_text_scale(double scale)
{
  g_scale.store(Clamp(scale));
  // Point sizes follow: a font made for so many points is as much larger as the text.
  gdi_set_screen_dpi(int(std::lround(kGdiReferenceDpi * g_scale.load())));
}

int ui_scale(int pixels)
{
  const double scale = g_scale.load();
  if (scale == 1.0)
    return pixels;
  return int(std::lround(pixels * scale));
}

int ui_scale_unit() { return std::max(1, ui_scale(1)); }
