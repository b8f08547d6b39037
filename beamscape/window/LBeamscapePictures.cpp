// LBeamscape: the user's background pictures (files, the clipboard, nothing), the pictures a
// converted show is to carry, and the rebuilds of the picture textures. UI thread only.
//
// userBackgrounds 0 ... 3 are the pictures of the four backgrounds; their parameters o_bgN say
// what each background shows: 0 nothing, 1 the user's picture (or, without a file name, the
// show's own picture placed by the background's parameters), 2 the show's picture as stored.

#include <algorithm>
#include <climits>
#include <cstdint>

#include "beamscape/scene/LBeamscapeTextureBuilder.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LFlagGuard.h"
#include "media/image/LRasterImage.h"
#include "platform/ui/core/MessageBox.h"
#include "system/archive/LArchiveXString.h"
#include "values/controls/LFileDialog.h"

namespace {

constexpr int kBackgrounds = LBeamscapePars::kBackgroundCount;
// o_bgN: what a background shows.
constexpr int kBackgroundOff = 0;
constexpr int kBackgroundUser = 1;
constexpr int kBackgroundShow = 2;

constexpr char kLoadFailed[] = "Load failed";
constexpr char kClipboardName[] = "Clipboard.bmp";
// Room for a BMP file's headers beyond its pixels.
constexpr std::int64_t kBmpHeaderRoom = 1000;
constexpr char kPictureFilter[] = "All Known Formats|*.jpg;*.jpeg;*.bmp;*.png|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|"
                                  "Bitmaps (*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|All Files (*.*)|*.*||";
constexpr DWORD kPictureDialogFlags =
  OFN_ENABLESIZING | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;

// A background's intensity parameter combined with a picture's own intensity.
float CombinedIntensity(float parameter, float picture)
{
  return parameter > 1.0f ? picture + (parameter - 1.0f) : parameter * picture;
}

// A copy of picture placed by background n's parameters.
LQuillonBitmap Placed(const LQuillonBitmap& picture, const LBeamscapePars& pars, int n)
{
  const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
  LQuillonBitmap placed(picture);
  placed.SetPlacement(*bg.sizeX[n] * picture.SizeX(), *bg.sizeY[n] * picture.SizeY(), *bg.posX[n] + picture.PositionX(),
                      *bg.posY[n] + picture.PositionY(), CombinedIntensity(*bg.intensity[n], picture.Intensity()));
  return placed;
}

} // namespace

bool LBeamscape::LoadBackground(XAString<char> path, int index, const XAString<char>* data)
{
  const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
  if (index == -1) {
    for (int n = 0; n < kBackgrounds && index < 0; ++n)
      if (bg.fileName[n]->IsEmpty())
        index = n;
  }
  if (index < 0 || index >= kBackgrounds)
    return false;

  LQuillonBitmap picture;
  // Decoded at the size its texture takes: a huge picture is never held at its full size.
  constexpr int kSide = LBeamscapeTextureBuilder::kMaxPictureSide;
  const CError error = picture.Load(path.CStr(), data, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, kSide, kSide);
  if (error.IsError()) {
    const XAString<char> text = path + "\n\n" + error.GetErrorText();
    ::MessageBoxA(m_hWnd, text.CStr(), kLoadFailed, MB_OK | MB_ICONERROR);
    return false;
  }
  LBeamscapePars next(pars);
  *next.Backgrounds().fileName[index] = path;
  *next.Backgrounds().bg[index] = kBackgroundUser;
  next.SendToHandlers(kBeamscapeMaskAll);
  userBackgrounds[index] = picture;
  RebuildUserBackgroundTexture(index);
  Redraw();
  return true;
}

void LBeamscape::ChooseBackground(int index)
{
  if (busy)
    return;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  if (index < 0 || index >= kBackgrounds)
    return;
  const XAString<char> current = *pars.Backgrounds().fileName[index];
  LFileDialog dialog(true, nullptr, current.CStr(), kPictureDialogFlags, kPictureFilter, this, true);
  XAString<char> chosen;
  if (dialog.DoModal() == IDOK && dialog.GetChosenPath(chosen))
    LoadBackground(chosen, index, nullptr);
}

bool LBeamscape::ClearBackground(int index)
{
  const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
  if (index == -1) {
    for (int n = kBackgrounds - 1; n >= 0 && index < 0; --n)
      if (!bg.fileName[n]->IsEmpty())
        index = n;
  }
  if (index < 0 || index >= kBackgrounds)
    return false;
  LBeamscapePars next(pars);
  *next.Backgrounds().bg[index] = kBackgroundShow;
  next.Backgrounds().fileName[index]->Clear();
  next.SendToHandlers(kBeamscapeMaskAll);
  return true;
}

bool LBeamscape::GetBackgroundBitmaps(LQuillonStream* stream, int max, LQuillonBitmap* out, int* count)
{
  *count = 0;
  if (max <= 0 || !out)
    return false;
  const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
  const bool open = stream && stream->IsOpen();
  const int showPictures = open ? stream->PictureCount() : 0;
  bool changed = false;
  for (int i = 0; (i < showPictures || i < kUserBackgrounds) && *count < max; ++i) {
    if (i < kBackgrounds && *bg.bg[i] == kBackgroundUser && !bg.fileName[i]->IsEmpty() && userBackgrounds[i].HasFile()) {
      out[(*count)++] = Placed(userBackgrounds[i], pars, i);
      changed = true;
      continue;
    }
    if (i >= showPictures)
      continue;
    if (i >= kBackgrounds) {
      // Pictures beyond the four backgrounds travel unchanged.
      out[(*count)++] = stream->Picture(i);
      continue;
    }
    switch (*bg.bg[i]) {
    case kBackgroundOff:
      changed = true;
      break;
    case kBackgroundShow:
      out[(*count)++] = stream->Picture(i);
      break;
    case kBackgroundUser:
      // A file name without a loaded picture leaves the background out.
      if (bg.fileName[i]->IsEmpty()) {
        out[(*count)++] = Placed(stream->Picture(i), pars, i);
        changed = true;
      }
      break;
    default:
      break;
    }
  }
  return changed;
}

bool LBeamscape::PasteBackground()
{
  LHMemPtr image;
  if (LRasterImage::PasteFromClipboard(image, kClipboardName, true, false).IsError() || image.IsNull())
    return false;
  const LRasterImage* raster = image.As<LRasterImage>();
  const std::int64_t room = std::int64_t(raster->Width()) * raster->Height() * 4 + kBmpHeaderRoom;
  LArchiveXString<XAString<char>> archive(int(std::min<std::int64_t>(room, INT_MAX)));
  if (!raster->WriteBmp(archive))
    return false;
  const XAString<char> bytes = archive.GetString();
  if (archive.IsError())
    return false;
  return LoadBackground(kClipboardName, 0, &bytes);
}

bool LBeamscape::RebuildAllTextures()
{
  if (!MakeCurrent())
    return false;
  bool all = true;
  for (int slot = 0; slot < kTextureSlots; ++slot)
    all = CreateTexture(slot) && all;
  return all;
}

void LBeamscape::RebuildShowBackgroundTextures()
{
  if (!MakeCurrent())
    return;
  for (int k = 0; k < kUserBackgrounds; ++k)
    CreateTexture(kShowPictureSlot + k);
}

void LBeamscape::RebuildUserBackgroundTextures()
{
  if (!MakeCurrent())
    return;
  for (int k = 0; k < kUserBackgrounds; ++k)
    CreateTexture(kUserPictureSlot + k);
}

void LBeamscape::RebuildUserBackgroundTexture(int k)
{
  if (k < 0 || k >= kUserBackgrounds || !MakeCurrent())
    return;
  CreateTexture(kUserPictureSlot + k);
}
