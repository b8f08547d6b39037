// Registration of the standard classes.

#include "platform/ui/controls/StandardControls.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/ui/controls/UiControls.h"

namespace {

// Registers the window classes of the standard controls and dialogs from one table that pairs a
// class name with its procedure, style and cursor. The call_once guard makes repeated or
// concurrent calls register the table a single time. ui_install_standard_controls does not
// register anything itself: it passes this function's address to the window layer. The Tab test at
// the end is independent of that and serves controls answering WM_GETDLGCODE.
void RegisterStandardClasses()
{
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const char* name;
      WNDPROC proc;
      UINT style;
      LPCSTR cursor;
    };
    const Entry entries[] = {
      { WC_BUTTONA, &ui_button_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW },
      { WC_STATICA, &ui_static_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW },
      { WC_EDITA, &ui_edit_proc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM },
      { WC_LISTBOXA, &ui_listbox_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW },
      { "ComboLBox", &ui_listbox_proc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW },
      { WC_COMBOBOXA, &ui_combobox_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW },
      { WC_SCROLLBARA, &ui_scrollbar_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW },
      { TRACKBAR_CLASSA, &ui_trackbar_proc, 0, IDC_ARROW },
      { PROGRESS_CLASSA, &ui_progress_proc, 0, IDC_ARROW },
      { UPDOWN_CLASSA, &ui_updown_proc, 0, IDC_ARROW },
      { TOOLTIPS_CLASSA, &ui_tooltip_proc, CS_SAVEBITS, IDC_ARROW },
      { TOOLBARCLASSNAMEA, &ui_toolbar_proc, CS_DBLCLKS, IDC_ARROW },
      { WC_DIALOGA, &ui_dialog_proc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW },
    };
    for (const Entry& e : entries) {
      WNDCLASSA wc;
      wc.style = e.style;
      wc.lpfnWndProc = e.proc;
      // The first slot holds the control's state; dialogs keep their result, procedure and
      // user value in the slots DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER after it.
      wc.cbWndExtra = std::strcmp(e.name, WC_DIALOGA) == 0 ? 32 : int(sizeof(void*));
      wc.hCursor = LoadCursorA(nullptr, e.cursor);
      // A system colour index plus one, cast to a brush handle, is the Win32 way to name a colour
      // as class background. The null brush of the others leaves the background to their own
      // painting.
      wc.hbrBackground = std::strcmp(e.name, WC_DIALOGA) == 0 ? reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNFACE + 1)) : nullptr;
      wc.lpszClassName = e.name;
      RegisterClassA(&wc);
    }
  });
}

} // namespace

void ui_install_standard_controls() { ui_set_standard_classes(&RegisterStandardClasses); }

bool ui_dlgcode_is_tab(LPARAM message)
{
  const MSG* msg = reinterpret_cast<const MSG*>(message);
  // GetKeyState is negative while a key is down, so >= 0 means Ctrl is up. A null message gives
  // false.
  return msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0;
}
