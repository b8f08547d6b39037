// The real program once, through SDL2's offscreen driver (EGL and Mesa): start-up as the entry
// function runs it, the first frame presented, a screenshot, and the end by WM_CLOSE. Runs as a
// test of its own (ctest "app_smoke"), in a process whose globals are the program's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/CSkinFrame.h"
#include "platform/ui/backend/sdl/SdlBackend.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/LRegistryKey.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/ui/PinDriverLibraries.h"

namespace {

TEST(AppSmoke, StartsWithABlackVisualisationAndEndsWithCodeZero)
{
  COBPreviewApp* app = TheApp();
  ASSERT_NE(app, nullptr);
  static char program[] = "nzqcreator";
  static char* argv[] = { program, nullptr };
  app->m_argc = 1;
  app->m_argv = argv;

  ASSERT_TRUE(app->InitInstance());
  pin_driver_libraries();
  // Work files of recordings and conversions are journaled below the local application data.
  if (const char* data = std::getenv("XDG_DATA_HOME")) {
    EXPECT_EQ(std::string(LWorkFileJournal::JournalFolder().CStr()), std::string(data) + "/Quorvane/Nzq Creator/Work Files");
  }
  ASSERT_STREQ(ui_backend().Name(), "sdl2") << "the smoke test needs SDL2's offscreen driver";
  const SdlBackend& sdl = static_cast<const SdlBackend&>(ui_backend());
  CSkinFrame* frame = dynamic_cast<CSkinFrame*>(app->m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  LBeamscapeDsp* visualisation = frame->View().Beamscape();
  ASSERT_NE(visualisation, nullptr);

  // Pump until the first frame is drawn and presented.
  MSG msg;
  for (int i = 0; i < 2000 && !(visualisation->frameRendered && sdl.PresentCount() > 0); ++i) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // What start-up posted, up to the next frame: the live view keeps the frame timer running, and
  // every tick is a frame of tens of milliseconds in a sanitised build.
  for (int i = 0; i < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_TIMER; ++i)
    DispatchMessageA(&msg);
  ASSERT_TRUE(visualisation->frameRendered);
  ASSERT_GT(sdl.PresentCount(), 0);
  EXPECT_FALSE(COBPreviewApp::StartFailed());

  RECT r;
  frame->GetWindowRect(&r);
  EXPECT_EQ(r.left, 64);
  EXPECT_EQ(r.top, 64);
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  EXPECT_EQ(frame->GetWindowText(), "Nzq Creator");
  EXPECT_TRUE(visualisation->GetStyle() & WS_CHILD);

  // The visualisation's client area is the GL clear colour below the overlay's lines at the top
  // left: the live view asks for a DSP and the new window size is shown.
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(frame->m_hWnd, px, w, h));
  EXPECT_NE(WriteBmp("nzqcreator-first-frame.bmp", px, w, h), "");
  POINT origin {};
  visualisation->ClientToScreen(&origin);
  RECT client;
  visualisation->GetClientRect(&client);
  ASSERT_GT(client.right, 600);
  ASSERT_GT(client.bottom, 400);
  ASSERT_GT(visualisation->overlayText.glyphHeight, 0);
  const int textRows = 3 * visualisation->overlayText.glyphHeight;
  int lit = 0, textLit = 0, textRed = 0;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      const int fx = origin.x - r.left + x, fy = origin.y - r.top + y;
      ASSERT_TRUE(fx >= 0 && fy >= 0 && fx < w && fy < h);
      const std::uint32_t p = px[std::size_t(fy) * std::size_t(w) + std::size_t(fx)];
      if (!(p & 0xFFFFFFu))
        continue;
      if (y >= textRows) {
        ++lit;
      } else {
        ++textLit;
        textRed += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80;
      }
    }
  EXPECT_EQ(lit, 0);
  EXPECT_GT(textLit, 0) << "the overlay's lines";
  EXPECT_GT(textRed, 0) << "the red request for a DSP";

  ASSERT_TRUE(visualisation->MakeCurrent());
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  ASSERT_NE(renderer, nullptr);
  EXPECT_STRNE(renderer, "");

  // The update library's settings, written by the application object's construction.
  {
    LRegistryKey updater(HKEY_CURRENT_USER, "\\Software\\Quorvane\\Nzq Creator\\WinSparkle", false);
    XAString<char> check, interval;
    EXPECT_TRUE(updater.ReadString("CheckForUpdates", check));
    EXPECT_TRUE(updater.ReadString("UpdateInterval", interval));
    EXPECT_STREQ(check.CStr(), "1");
    EXPECT_STREQ(interval.CStr(), "86400");
  }

  // While a modal operation of the visualisation runs, closing is refused.
  visualisation->busy = true;
  frame->SendMessage(WM_CLOSE);
  ASSERT_EQ(app->m_pMainWnd, frame);
  EXPECT_TRUE(frame->IsWindowVisible());
  visualisation->busy = false;

  frame->PostMessage(WM_CLOSE);
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
}

} // namespace
