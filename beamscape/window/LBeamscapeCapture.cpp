// LBeamscape: reading the rendered frame back (for the clipboard, screenshot files and the AVI
// writer), and screenshots below the temporary folder. UI thread only, with the window's GL
// context.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "beamscape/window/LBeamscape.h"
#include "media/image/LRasterImage.h"
#include "platform/fs/FileApi.h"
#include "showfile/QuillonPassFiles.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirSearch.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"

namespace {

// Two captures of one attempt must agree; a driver that has not finished the frame yet may
// deliver a half-drawn one first.
constexpr int kCaptureAttempts = 5;
// Rows read by one glReadPixels at most; a driver that cannot read so many at once reports an
// error or leaves the destination untouched, and gets half as many.
constexpr int kMaxBandRows = 1024;
// A band this tall whose first two pixels still hold the markers was not written.
constexpr int kMarkerCheckRows = 128;
constexpr std::uint32_t kMarker0 = 0x12345678u;
constexpr std::uint32_t kMarker1 = 0x9ABCFEF0u;
// Stale errors drained before a band is read, at most.
constexpr int kMaxStaleErrors = 16;
constexpr int kPackAlignment = 4;

// Show times in screenshot names count frames of 1/25 s.
constexpr std::int64_t kFrameUs = 40000;

struct SeriesSize {
  int width;
  int height;
};
constexpr SeriesSize kSeriesSizes[] = { { 160, 120 },   { 320, 240 },   { 640, 480 },   { 800, 600 },   { 1024, 768 },
                                        { 1024, 1024 }, { 1280, 1024 }, { 1280, 1280 }, { 1600, 1200 }, { 2048, 1536 } };

std::size_t PixelBytes(const LRasterImage* image) { return std::size_t(image->RowLength()) * 2 * std::size_t(image->Height()); }

bool SamePixels(const LHMemPtr& a, const LHMemPtr& b)
{
  const LRasterImage* x = a.As<LRasterImage>();
  const LRasterImage* y = b.As<LRasterImage>();
  if (x->Width() != y->Width() || x->Height() != y->Height() || x->RowLength() != y->RowLength())
    return false;
  const LHMemPtr px = x->LockPixels();
  const LHMemPtr py = y->LockPixels();
  return !px.IsNull() && !py.IsNull() && std::memcmp(px.Data(), py.Data(), PixelBytes(x)) == 0;
}

// Mirrors a freshly captured image vertically, in place.
void FlipRows(const LHMemPtr& image)
{
  const LRasterImage* raster = image.As<LRasterImage>();
  const LHMemPtr pixels = raster->LockPixels();
  if (pixels.IsNull())
    return;
  const std::size_t rowBytes = std::size_t(raster->RowLength()) * 2;
  auto* bytes = pixels.As<unsigned char>();
  for (int top = 0, bottom = raster->Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bytes + std::size_t(top) * rowBytes, bytes + std::size_t(top + 1) * rowBytes,
                     bytes + std::size_t(bottom) * rowBytes);
}

std::uint32_t LoadWord(const unsigned char* p)
{
  std::uint32_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void StoreWord(unsigned char* p, std::uint32_t w) { std::memcpy(p, &w, sizeof w); }

XAString<char> SizeText(int width, int height) { return XAString<char>::Format("%dx%d", width, height); }

} // namespace

bool LBeamscape::ReadBackFrame(LHMemPtr& out)
{
  // An image of the client size is read into again (the Write AVI run alternates two); else a
  // fresh one, which starts zeroed, so that what a driver leaves unwritten compares equal
  // between two captures.
  if (out.IsNull() || out.As<LRasterImage>()->Width() != clientWidth || out.As<LRasterImage>()->Height() != clientHeight)
    out = LRasterImage::CreateBlank("Beamscape", clientWidth, clientHeight, true, false);
  if (out.IsNull())
    return false;
  const LRasterImage* raster = out.As<LRasterImage>();
  const LHMemPtr pixels = raster->LockPixels();
  if (pixels.IsNull()) {
    out.Reset();
    return false;
  }
  const int width = raster->Width();
  const int height = raster->Height();
  const std::size_t rowBytes = std::size_t(raster->RowLength()) * 2;
  auto* bytes = pixels.As<unsigned char>();
  readback->PixelStorei(GL_PACK_ALIGNMENT, kPackAlignment);
  int band = kMaxBandRows;
  for (int row = 0; row < height;) {
    const int rows = std::min(band, height - row);
    unsigned char* destination = bytes + std::size_t(row) * rowBytes;
    // The markers only where the band itself has room for them.
    const bool marked = std::int64_t(width) * rows >= 2;
    if (marked) {
      StoreWord(destination, kMarker0);
      StoreWord(destination + 4, kMarker1);
    }
    for (int i = 0; i < kMaxStaleErrors; ++i)
      if (readback->GetError() == GL_NO_ERROR)
        break;
    readback->ReadPixels(0, row, width, rows, GL_BGRA, GL_UNSIGNED_BYTE, destination);
    const bool failed = readback->GetError() != GL_NO_ERROR;
    const bool untouched =
      marked && rows >= kMarkerCheckRows && LoadWord(destination) == kMarker0 && LoadWord(destination + 4) == kMarker1;
    if (failed || untouched) {
      band = rows / 2;
      if (band == 0) {
        out.Reset();
        return false;
      }
      continue;
    }
    row += rows;
  }
  return true;
}

bool LBeamscape::CaptureFrame(LHMemPtr& image, bool flip)
{
  image.Reset();
  // Each read-back renders the frame again.
  const auto captureOnce = [this](LHMemPtr& out) -> bool {
    out.Reset();
    return RenderFrame() && ReadBackFrame(out);
  };

  LHMemPtr first;
  for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
    LHMemPtr second;
    if (!captureOnce(first) || !captureOnce(second))
      return false;
    if (SamePixels(first, second))
      break;
  }
  if (flip)
    FlipRows(first);
  image = first;
  return true;
}

void LBeamscape::CopyFrame()
{
  LHMemPtr image;
  if (CaptureFrame(image, true))
    image.As<LRasterImage>()->CopyToClipboard();
}

void LBeamscape::CutFrame()
{
  CopyFrame();
  ClearBackground(0);
}

bool LBeamscape::Screenshot(bool series)
{
  const XAFsName<char> beamscapeFolder = XAFsName<char>(quillon_pass::TmpFolder()).Combine("Beamscape");
  ::CreateDirectoryA(beamscapeFolder.CStr(), nullptr);
  const XAFsName<char> folder = beamscapeFolder.Combine("Bmp");
  ::CreateDirectoryA(folder.CStr(), nullptr);
  const XAString<char> sizeText = SizeText(clientWidth, clientHeight);

  XAString<char> base;
  if (IsShowOpen()) {
    // The show's name and the time shown, as hh.mm.ss.ff (the timecode text writes a blank
    // before a single-digit hour: names keep two digits); a second shot of that moment replaces
    // the first.
    const std::int64_t time = playClock.ValueAt(GetSysTimeUs());
    const std::int64_t frames = std::clamp<std::int64_t>(time < 0 ? -1 : time / kFrameUs, -1, INT32_MAX);
    const XAString<char> timecode = XAString<char>(timecode_text(std::int32_t(frames))).Replace(" ", "0").Trim(true, true);
    base = XAFsName<char>(XAFsName<char>(currentPath).NamePart()).BaseName() + "-" +
           timecode.Replace(":", ".").Replace(",", ".");
  } else {
    // The next number that no shot of this size has yet.
    const XAFsName<char> sizeFolder = folder.Combine(sizeText);
    do {
      base = XAString<char>::Format("Beamscape-%0i", screenshotCounter, 4);
      ++screenshotCounter;
    } while (CDirSearch(sizeFolder.Combine(base + "*.bmp").CStr()).HasEntry());
  }
  const XAString<char> path = folder.Combine(base);
  if (!SaveScreenshotAtSize(path, clientWidth, clientHeight))
    return false;

  if (series) {
    ShowWindow(SW_SHOWNORMAL);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    bool screenDone = false;
    for (const SeriesSize& size : kSeriesSizes) {
      if (size.width > screenWidth || size.height > screenHeight)
        continue;
      if (!SaveScreenshotAtSize(path, size.width, size.height))
        return false;
      screenDone = screenDone || (size.width == screenWidth && size.height == screenHeight);
    }
    if (!screenDone && !SaveScreenshotAtSize(path, screenWidth, screenHeight))
      return false;
  }
  Redraw();
  return true;
}

bool LBeamscape::SaveScreenshotAtSize(const XAString<char>& path, int width, int height)
{
  if (!m_hWnd)
    return false;
  RECT before {};
  GetWindowRect(&before);
  if (GetStyle() & WS_CHILD) {
    if (CWnd* parent = GetParent())
      parent->ScreenToClient(&before);
  }
  constexpr UINT kQuiet = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(nullptr, 0, 0, width, height, kQuiet | SWP_SHOWWINDOW);
  const bool written = SaveScreenshot(path, width, height);
  SetWindowPos(nullptr, 0, 0, before.right - before.left, before.bottom - before.top, kQuiet);
  return written;
}

bool LBeamscape::SaveScreenshot(const XAString<char>& path, int width, int height)
{
  LHMemPtr image;
  if (!CaptureFrame(image, true))
    return false;
  const XAString<char> sizeText = SizeText(width, height);
  const XAFsName<char> name(path);
  const XAFsName<char> folder = XAFsName<char>(name.DirPart()).Combine(sizeText);
  ::CreateDirectoryA(folder.CStr(), nullptr);
  const XAFsName<char> file = folder.Combine(name.NamePart() + "-" + sizeText + ".bmp");
  return !image.As<LRasterImage>()->SaveBmpFile(file.CStr()).IsError();
}
