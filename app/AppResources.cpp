// The application's resources. Pictures are drawn here once, at registration, into buffers that
// live for the process (the resource table keeps pointers): the About box's 149, a fan of laser
// beams in fog reduced to 256 colours with an ordered dither, and 150, the logo, a glowing "N" of
// three beams in a ringed disc, in full colour; the icon 128 and the bar's skin 140 (AppSkin.cpp).
// Templates: the About box 148, the Custom Resolution dialog 151 and the main menu 128
// (AppMenu.cpp).

#include "app/AppResources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "app/AppMenu.h"
#include "app/AppResourceIds.h"
#include "app/AppSkin.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

constexpr int kPictureSize = 128;

struct Rgb {
  float r { 0 }, g { 0 }, b { 0 };
};

std::uint32_t Pack(int r, int g, int b)
{
  const auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Distance of (px, py) from the segment (ax, ay)-(bx, by).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// A smooth value noise in 0 … 1 for the fog, from a hashed lattice.
float Lattice(int x, int y)
{
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Fog(float x, float y)
{
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = Lattice(x0, y0) + (Lattice(x0 + 1, y0) - Lattice(x0, y0)) * sx;
  const float bottom = Lattice(x0, y0 + 1) + (Lattice(x0 + 1, y0 + 1) - Lattice(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Picture 149: beams fanning up from a projector at the bottom, lit by drifting fog.
void DrawBeamFan(std::uint32_t* pixels)
{
  static const Rgb kBeams[] = {
    { 1.0f, 0.15f, 0.1f }, { 1.0f, 0.8f, 0.1f }, { 0.2f, 1.0f, 0.2f }, { 0.2f, 0.9f, 1.0f },
    { 0.25f, 0.35f, 1.0f }, { 0.9f, 0.25f, 1.0f }, { 1.0f, 0.2f, 0.5f },
  };
  constexpr int kBeamCount = int(sizeof(kBeams) / sizeof(kBeams[0]));
  // Ordered dither over the 6 x 6 x 6 colour cube: 256 colours at most.
  static const int kBayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
  const float sourceX = 64.0f, sourceY = 121.0f;
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const float height = fy / kPictureSize;
      Rgb c { 0.03f + 0.02f * (1 - height), 0.03f + 0.03f * (1 - height), 0.10f + 0.10f * (1 - height) };
      const float fog = 0.55f + 0.45f * (0.6f * Fog(fx / 18.0f, fy / 14.0f) + 0.4f * Fog(fx / 7.0f + 9.0f, fy / 6.0f));
      const float dx = fx - sourceX, dy = sourceY - fy;
      const float distance = std::sqrt(dx * dx + dy * dy);
      if (dy > 0) {
        const float angle = std::atan2(dx, dy);
        for (int i = 0; i < kBeamCount; ++i) {
          const float beamAngle = -1.05f + 2.1f * float(i) / float(kBeamCount - 1);
          const float across = distance * std::sin(angle - beamAngle);
          const float width = 0.9f + distance * 0.012f;
          const float along = std::max(0.0f, 1.0f - distance / 190.0f);
          const float light = std::exp(-(across * across) / (2 * width * width)) * along * fog * 1.3f;
          c.r += kBeams[i].r * light;
          c.g += kBeams[i].g * light;
          c.b += kBeams[i].b * light;
        }
      }
      const float glow = std::exp(-(distance * distance) / 60.0f);
      c.r += glow;
      c.g += glow;
      c.b += glow;
      const float threshold = (float(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f;
      const auto level = [threshold](float v) { return std::clamp(int(std::clamp(v, 0.0f, 1.0f) * 5.0f + threshold), 0, 5) * 51; };
      pixels[y * kPictureSize + x] = Pack(level(c.r), level(c.g), level(c.b));
    }
  }
}

// Picture 150: the logo on the dialog's face colour.
void DrawLogo(std::uint32_t* pixels)
{
  const Rgb face { 240, 240, 240 };
  const float centre = 64.0f, radius = 60.0f;
  struct Stroke {
    float ax, ay, bx, by;
    Rgb glow;
  };
  static const Stroke kStrokes[] = {
    { 40, 92, 40, 36, { 1.0f, 0.2f, 0.3f } },
    { 40, 36, 88, 92, { 0.2f, 1.0f, 0.4f } },
    { 88, 92, 88, 36, { 0.25f, 0.5f, 1.0f } },
  };
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const float dx = fx - centre, dy = fy - centre;
      const float r = std::sqrt(dx * dx + dy * dy);
      // Disc: dark violet, lighter towards the middle, with a rainbow ring at its edge.
      const float t = r / radius;
      Rgb c { 18 + 30 * (1 - t), 10 + 14 * (1 - t), 36 + 50 * (1 - t) };
      if (r > radius - 5) {
        const float hue = (std::atan2(dy, dx) + 3.14159265f) / (2 * 3.14159265f) * 6.0f;
        const auto channel = [hue](float offset) {
          const float h = std::fmod(hue + offset, 6.0f);
          return std::clamp(std::fabs(h - 3.0f) - 1.0f, 0.0f, 1.0f);
        };
        const float ring = std::clamp(1.0f - std::fabs(r - (radius - 2.5f)) / 2.5f, 0.0f, 1.0f);
        c.r += ring * 255 * channel(0.0f);
        c.g += ring * 255 * channel(4.0f);
        c.b += ring * 255 * channel(2.0f);
      }
      for (const Stroke& s : kStrokes) {
        const float d = SegmentDistance(fx, fy, s.ax, s.ay, s.bx, s.by);
        const float glow = std::exp(-(d * d) / 30.0f);
        const float core = std::clamp(3.0f - d, 0.0f, 1.0f);
        c.r += 255 * (glow * s.glow.r * 0.9f + core);
        c.g += 255 * (glow * s.glow.g * 0.9f + core);
        c.b += 255 * (glow * s.glow.b * 0.9f + core);
      }
      // Anti-aliased edge of the disc over the face colour.
      const float cover = std::clamp(radius - r + 0.5f, 0.0f, 1.0f);
      pixels[y * kPictureSize + x] = Pack(int(face.r + (c.r - face.r) * cover), int(face.g + (c.g - face.g) * cover),
                                          int(face.b + (c.b - face.b) * cover));
    }
  }
}

std::uint32_t g_beamFan[kPictureSize * kPictureSize];
std::uint32_t g_logo[kPictureSize * kPictureSize];
const UiImage kBeamFanImage { kPictureSize, kPictureSize, g_beamFan, {} };
const UiImage kLogoImage { kPictureSize, kPictureSize, g_logo, {} };

// The product label: name and build date, centred between the pictures.
constexpr char kProductLabel[] = "Nzq Creator\r\n\r\nBuilt " __DATE__;

// Dialog 148 in dialog units (MS Sans Serif, 8 points). OK comes before the notice in the tab
// order, so the box opens with OK focused rather than the whole notice selected.
const UiDialogItem kAboutItems[] = {
  { WC_STATICA, "#149", WORD(-1), WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 7, 7, 86, 80 },
  { WC_STATICA, "#150", WORD(-1), WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 219, 7, 86, 80 },
  { WC_STATICA, kProductLabel, WORD(IDC_ABOUT_PRODUCT), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 96, 24, 120, 44 },
  { WC_BUTTONA, "OK", WORD(IDOK), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 131, 216, 50, 14 },
  { WC_BUTTONA, "Acknowledgments", WORD(-1), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 92, 298, 118 },
  { WC_EDITA, "", WORD(IDC_ABOUT_NOTICE),
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_WANTRETURN | ES_AUTOVSCROLL,
    WS_EX_CLIENTEDGE, 14, 104, 284, 99 },
};
const UiDialogTemplate kAboutBox { DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 312, 237,
  "About Nzq Creator", "MS Sans Serif", 8, kAboutItems, int(sizeof(kAboutItems) / sizeof(kAboutItems[0])) };

// The icon, drawn at 32 x 32; windows that show it smaller scale it.
constexpr int kIconSize = 32;
std::uint32_t g_icon[kIconSize * kIconSize];
const UiImage kIconImage { kIconSize, kIconSize, g_icon, {} };

// The skin: 3 MiB, drawn once.
std::uint32_t g_skin[kSkinWidth * kSkinHeight];
const UiImage kSkinImage { kSkinWidth, kSkinHeight, g_skin, {} };

// Dialog 151 in dialog units: the two edits side by side with an "x" between them inside the
// group box, OK and Cancel below.
const UiDialogItem kCustomResolutionItems[] = {
  { WC_BUTTONA, "Resolution", WORD(-1), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 136, 38 },
  { WC_EDITA, "", WORD(IDC_RESOLUTION_WIDTH), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 17, 19,
    50, 13 },
  { WC_STATICA, "x", WORD(-1), WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 69, 21, 12, 8 },
  { WC_EDITA, "", WORD(IDC_RESOLUTION_HEIGHT), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 83, 19,
    50, 13 },
  { WC_BUTTONA, "OK", WORD(IDOK), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 39, 49, 50, 14 },
  { WC_BUTTONA, "Cancel", WORD(IDCANCEL), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 93, 49, 50, 14 },
};
const UiDialogTemplate kCustomResolution { DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0,
  150, 70, "Custom Resolution", "MS Sans Serif", 8, kCustomResolutionItems,
  int(sizeof(kCustomResolutionItems) / sizeof(kCustomResolutionItems[0])) };

} // namespace

void register_app_resources()
{
  static std::once_flag once;
  std::call_once(once, [] {
    DrawBeamFan(g_beamFan);
    DrawLogo(g_logo);
    ui_register_resource(UiResourceType::Bitmap, IDB_ABOUT_PICTURE, &kBeamFanImage);
    ui_register_resource(UiResourceType::Bitmap, IDB_ABOUT_LOGO, &kLogoImage);
    ui_register_resource(UiResourceType::Dialog, IDD_ABOUTBOX, &kAboutBox);
    draw_app_icon(g_icon, kIconSize);
    draw_app_skin(g_skin);
    ui_register_resource(UiResourceType::Icon, IDR_MAINFRAME, &kIconImage);
    ui_register_resource(UiResourceType::Bitmap, IDB_SKIN, &kSkinImage);
    ui_register_resource(UiResourceType::Menu, IDR_MAINFRAME, &app_main_menu());
    ui_register_resource(UiResourceType::Dialog, IDD_CUSTOM_RESOLUTION, &kCustomResolution);
  });
}
