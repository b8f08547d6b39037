// The automatic value dialog on the real backend, once, through SDL2's offscreen driver: it
// opens, presents its pixels, takes a click on a check box, and takes the program's hand cursor
// during a background drag (the offscreen driver has no cursors to show it with).

#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/backend/sdl/SdlBackend.h"
#include "platform/ui/core/UiInput.h"
#include "tests/platform/ui/PinDriverLibraries.h"
#include "tests/values/controls/ControlsTestSupport.h"
#include "values/controls/ControlResources.h"
#include "values/controls/LAutoValueHandlerDialog.h"

namespace {

void PumpSdl()
{
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TEST(SdlDialogSmoke, AutomaticValueDialogOpensOnSdl)
{
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SdlBackend* sdl = ui_make_sdl_backend();
  ASSERT_NE(sdl, nullptr) << "SDL2 could not start";
  pin_driver_libraries();
  ui_set_backend(sdl);
  {
    IntHandler toggle(LValueInt(0, 0, 1, 1.0, 0.0, true, true));
    ASSERT_TRUE(toggle.Register("SdlSmoke.Toggle", nullptr));
    IntHandler count(LValueInt(7, 0, 100, 1.0, 0.0, true, true));
    ASSERT_TRUE(count.Register("SdlSmoke.Count", nullptr));
    const LAutoDialogEntry entries[] = { { AUTO_ENTRY_PAGE, "Smoke" }, { AUTO_ENTRY_BOOL, "SdlSmoke.Toggle" },
      { AUTO_ENTRY_INT, "SdlSmoke.Count" }, { AUTO_ENTRY_END, "" } };
    LAutoValueHandlerDialog dialog;
    ASSERT_TRUE(dialog.SetEntries(entries, "Smoke Values"));
    ASSERT_TRUE(dialog.Create(nullptr, 0));
    ASSERT_TRUE(dialog.Show());
    pin_driver_libraries();
    PumpSdl();
    EXPECT_NE(sdl->NativeId(dialog.m_hWnd), 0u);
    EXPECT_GT(sdl->PresentCount(), 0);

    // A click on the check box through the window layer's input path.
    ASSERT_EQ(dialog.GetCheckboxes().GetSize(), 1);
    RECT box;
    dialog.GetCheckboxes()[0]->GetWindowRect(&box);
    ui_input_mouse_button(UiMouseButton::Left, true, POINT { box.left + 5, box.top + 10 });
    ui_input_mouse_button(UiMouseButton::Left, false, POINT { box.left + 5, box.top + 10 });
    PumpSdl();
    EXPECT_EQ(toggle.Int(), 1);

    // The hand of a background drag.
    LDialog* page = dialog.GetPageManager()->GetEntry(0).page.Data();
    RECT pageRect;
    page->GetWindowRect(&pageRect);
    const POINT empty { pageRect.right - 10, pageRect.bottom - 5 };
    ui_input_mouse_button(UiMouseButton::Left, true, empty);
    PumpSdl();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CONTROLS_HAND)));
    ui_input_mouse_button(UiMouseButton::Left, false, empty);
    PumpSdl();
    dialog.DestroyPages();
  }
  ui_set_backend(new HeadlessBackend()); // the other tests run headless
}

} // namespace
