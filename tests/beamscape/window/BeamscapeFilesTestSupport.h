#pragma once
// Helpers for the tests of the visualisation window's files: parameter files, pictures,
// screenshots. A temporary folder that is also the "TMP" folder, a visualisation window as the
// child of a parent whose modal loops run a script (file dialogs), picture files made on the
// fly, and the parameters back at their built-in values around every test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapePars.h"
#include "media/image/LRasterImage.h"
#include "platform/ui/controls/FileDialog.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/WinCtrl.h"
#include "system/archive/LArchiveXString.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace files_test {

using Bytes = std::string;

inline Bytes ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

inline Bytes ToBytes(const XAString<char>& s) { return Bytes(s.CStr(), std::size_t(s.Length())); }

inline XAString<char> ToXString(const Bytes& b)
{
  XAString<char> s;
  if (char* buffer = s.AllocBuffer(int(b.size())))
    std::copy(b.begin(), b.end(), buffer);
  return s;
}

// What write puts into a memory archive.
template <typename Write> Bytes Written(Write write)
{
  LArchiveXString<XAString<char>> archive(1024);
  write(archive);
  return ToBytes(archive.GetString());
}

// A 32-bit image of one colour (0xRRGGBB).
inline LHMemPtr SolidImage(int width, int height, std::uint32_t rgb)
{
  LHMemPtr image = LRasterImage::CreateBlank("solid", width, height, false, false);
  if (image.IsNull())
    return image;
  const LRasterImage* raster = image.As<LRasterImage>();
  LHMemPtr pixels = raster->LockPixels();
  auto* words = pixels.As<std::uint32_t>();
  for (int i = 0; i < raster->RowLength() / 2 * height; ++i)
    words[i] = rgb;
  return image;
}

// A BMP file of one colour; its bytes.
inline Bytes MakeBmpFile(const std::string& path, int width, int height, std::uint32_t rgb)
{
  LHMemPtr image = SolidImage(width, height, rgb);
  EXPECT_FALSE(image.As<LRasterImage>()->SaveBmpFile(path.c_str()).IsError());
  return ReadBytes(path);
}

// Decodes a BMP file; null when it does not read.
inline LHMemPtr ReadBmpFile(const std::string& path)
{
  const XAString<char> bytes = ToXString(ReadBytes(path));
  LArchiveXString<XAString<char>> in(bytes, -1);
  LHMemPtr image;
  if (!LRasterImage::ReadBmp(image, in, "read", true, false))
    image.Reset();
  return image;
}

// Pixel (x, y) of a 32-bit image, rows counted from its first, as 0xRRGGBB.
inline std::uint32_t PixelAt(const LHMemPtr& image, int x, int y)
{
  const LRasterImage* raster = image.As<LRasterImage>();
  LHMemPtr pixels = raster->LockPixels();
  const auto* words = pixels.As<std::uint32_t>();
  return words[std::size_t(y) * std::size_t(raster->RowLength() / 2) + std::size_t(x)] & 0xFFFFFFu;
}

// With NZQ_SCREENSHOT_DIR set, the top-level window of hwnd as composed on screen, written there
// as name.ppm.
inline void ScreenshotOf(HWND hwnd, const char* name)
{
  const char* folder = std::getenv("NZQ_SCREENSHOT_DIR");
  if (!folder)
    return;
  PumpMessages();
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(ui_compose_window(hwnd, pixels, width, height));
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (std::uint32_t p : pixels)
    out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
}

// The parameters' built-in values and defaults in the handlers, and no settings path.
inline void RestoreBuiltIn()
{
  set_beamscape_settings_path(XAString<char>());
  const LBeamscapePars builtIn;
  builtIn.SetAsDefaults();
  builtIn.SendToHandlers(kBeamscapeMaskAll);
}

// A parent whose modal loops run a script on their idle turns (a dialog's owner is the
// top-level window); a script that has run out ends the dialog with Cancel. Like the main frame,
// it keeps its child window over its whole client area.
class ScriptedParent : public ParentWindow {
public:
  using Step = std::function<void(HWND dlg)>;
  std::vector<Step> script;
  std::size_t step { 0 };
  int dialogs { 0 };

  void Run(std::vector<Step> steps)
  {
    script = std::move(steps);
    step = 0;
  }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_SIZE) {
      if (HWND child = ::GetWindow(m_hWnd, GW_CHILD))
        ::SetWindowPos(child, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (message != WM_ENTERIDLE || wParam != 0)
      return ParentWindow::WindowProc(message, wParam, lParam);
    HWND dlg = reinterpret_cast<HWND>(lParam);
    if (step < script.size() && step < kStepBound) {
      script[step++](dlg);
      PostMessageA(dlg, WM_NULL, 0, 0);
    } else {
      EndDialog(dlg, IDCANCEL);
    }
    return 0;
  }

private:
  static constexpr std::size_t kStepBound = 40;
};

// The step that types a path into a file dialog and presses OK.
inline std::vector<ScriptedParent::Step> ChooseFile(const std::string& path)
{
  return { [path](HWND dlg) {
    SetWindowTextA(GetDlgItem(dlg, int(FileDialogItem::FileName)), path.c_str());
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  } };
}

// A temporary folder that stands for "TMP", and a visualisation window (of class W) as the child
// of a scripted parent.
template <typename W = LBeamscape> class WindowFilesTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    const char* tmp = std::getenv("TMP");
    m_savedTmp = tmp ? tmp : "";
    m_hadTmp = tmp != nullptr;
    setenv("TMP", m_tree.Root().c_str(), 1);
    RestoreBuiltIn();
    message_box_take_log();
    ASSERT_NE(Make(m_window), nullptr);
    ASSERT_TRUE(m_window->CreateAsChild(&m_parent, nullptr));
    PumpMessages();
    Sync();
  }
  void TearDown() override
  {
    pin_driver_libraries();
    m_window.Clear();
    RestoreBuiltIn();
    if (m_hadTmp)
      setenv("TMP", m_savedTmp.c_str(), 1);
    else
      unsetenv("TMP");
    message_box_take_log();
  }
  virtual W* Make(AMem<W>& window) { return window.template New<W>(false); }
  W& Win() { return *m_window; }
  // The window's copy of the parameters follows the committed values.
  void Sync() { m_window->pars.ReadFromHandlers(); }
  std::string Path(const std::string& relative) const { return m_tree.Path(relative); }

  TempTree m_tree;
  ScriptedParent m_parent;
  AMem<W> m_window;
  std::string m_savedTmp;
  bool m_hadTmp { false };
};

} // namespace files_test
