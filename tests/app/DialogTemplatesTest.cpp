// Every dialog template of the program against the font it is drawn with: each label's text and
// each check box's and radio button's caption, measured as the control draws it, fits the
// control's rectangle, at the desktop's usual 96 dpi and at 192 dpi. With NZQ_DIALOG_SHOTS=1 each
// dialog is also drawn at both scales as a BMP in the test's output folder
// (dialog-<name>-<dpi>.bmp), for a person to look at.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <strings.h>

#include <gtest/gtest.h>

#include "app/AppResources.h"
#include "beamscape/dialogs/CBeamscapePlaybackDlg.h"
#include "beamscape/dialogs/LModelessMessageBox.h"
#include "beamscape/dialogs/LSelectDspMultiDialog.h"
#include "beamscape/params/window/BeamscapeParamResources.h"
#include "net/dialogs/CVisualizationDialog.h"
#include "platform/codec/dialogs/CAcmFormatChooseDlg.h"
#include "platform/ui/controls/FileDialog.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/video/dialogs/CVideoCompressionDlg.h"
#include "platform/video/dialogs/CVideoConfigureDlg.h"
#include "production/ProductionResources.h"
#include "tests/app/AppTestSupport.h"
#include "values/controls/ControlResources.h"

namespace {

struct NamedTemplate {
  std::string name;
  UiDialogTemplate tmpl;
};

// The registered templates (every table registered first) and the window layer's and codecs' own.
std::vector<NamedTemplate> AllTemplates()
{
  register_app_resources();
  register_production_resources();
  RegisterControlResources();
  RegisterBeamscapeParamResources();
  LSelectDspMultiDialog::RegisterTemplate();
  CBeamscapePlaybackDlg::RegisterTemplate();
  LModelessMessageBox::RegisterTemplates();
  CVisualizationDialog registersItsTemplate(nullptr, nullptr, nullptr, nullptr);
  std::vector<NamedTemplate> all;
  for (UINT id : ui_resource_ids(UiResourceType::Dialog))
    all.push_back({ std::to_string(id), *ui_find_dialog(id) });
  all.push_back({ "file", ui_file_dialog_template() });
  all.push_back({ "sound-format", CAcmFormatChooseDlg::Template() });
  all.push_back({ "video-configure", CVideoConfigureDlg::Template() });
  all.push_back({ "video-compression", CVideoCompressionDlg::Template() });
  return all;
}

HFONT FontOf(const UiDialogTemplate& t)
{
  return (t.style & DS_SETFONT) ? ui_dialog_font(t.fontFace, t.fontPoints) : ui_dialog_font(nullptr, 0);
}

bool IsTextStatic(const UiDialogItem& item)
{
  const std::string cls = item.className ? item.className : WC_STATICA;
  if (strcasecmp(cls.c_str(), WC_STATICA) != 0 || !item.text || !*item.text)
    return false;
  const DWORD kind = item.style & SS_TYPEMASK;
  return kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE;
}

// A check box or radio button with a caption beside its box (the box and the gap before the
// caption take BoxRoom pixels of its width).
bool IsCaptionedBox(const UiDialogItem& item)
{
  if (!item.className || strcasecmp(item.className, WC_BUTTONA) != 0 || !item.text || !*item.text || (item.style & BS_PUSHLIKE))
    return false;
  const DWORD kind = item.style & BS_TYPEMASK;
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
         kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}
int BoxRoom() { return ui_scale(13) + ui_scale(4); }

// The rectangle the text takes when drawn as its control draws it into a box width pixels wide.
RECT TextBox(HDC dc, const UiDialogItem& item, int width)
{
  if (IsCaptionedBox(item)) {
    RECT box { 0, 0, width, 0 };
    DrawTextA(dc, item.text, -1, &box, DT_CALCRECT | ((item.style & BS_MULTILINE) ? UINT(DT_WORDBREAK) : UINT(DT_SINGLELINE)));
    return box;
  }
  const DWORD kind = item.style & SS_TYPEMASK;
  UINT format = DT_CALCRECT | DT_EXPANDTABS;
  if ((item.style & SS_CENTERIMAGE) || kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE)
    format |= DT_SINGLELINE;
  else
    format |= DT_WORDBREAK;
  if (item.style & SS_NOPREFIX)
    format |= DT_NOPREFIX;
  RECT box { 0, 0, width, 0 };
  DrawTextA(dc, item.text, -1, &box, format);
  return box;
}

class ScaleGuard {
public:
  explicit ScaleGuard(double scale) { ui_set_text_scale(scale); }
  ~ScaleGuard() { ui_set_text_scale(1.0); }
};

TEST(DialogTemplates, EveryLabelAndCaptionFitsItsRectangleAtBothScales)
{
  ASSERT_NE(ui_use_headless(), nullptr);
  const std::vector<NamedTemplate> all = AllTemplates();
  ASSERT_GE(all.size(), 20u);
  for (double scale : { 1.0, 2.0 }) {
    ScaleGuard guard(scale);
    HDC dc = CreateCompatibleDC(nullptr);
    int labels = 0;
    for (const NamedTemplate& named : all) {
      const UiDialogTemplate& t = named.tmpl;
      HFONT font = FontOf(t);
      const UiDialogUnits u = ui_dialog_units(font);
      HGDIOBJ old = SelectObject(dc, font);
      for (int i = 0; i < t.itemCount; ++i) {
        const UiDialogItem& item = t.items[i];
        if (!IsTextStatic(item) && !IsCaptionedBox(item))
          continue;
        ++labels;
        const int width = u.X(item.x + item.cx) - u.X(item.x) - (IsCaptionedBox(item) ? BoxRoom() : 0);
        const int height = u.Y(item.y + item.cy) - u.Y(item.y);
        const RECT box = TextBox(dc, item, width);
        EXPECT_LE(box.right, width) << "dialog " << named.name << " at scale " << scale << ": \"" << item.text << "\" is "
                                    << box.right << " pixels wide in " << width;
        EXPECT_LE(box.bottom, height) << "dialog " << named.name << " at scale " << scale << ": \"" << item.text << "\" is "
                                      << box.bottom << " pixels high in " << height;
      }
      SelectObject(dc, old);
    }
    DeleteDC(dc);
    EXPECT_GT(labels, 40);
  }
}

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// Every dialog opens and draws at both scales, and at twice the text scale it is about twice
// the size. With NZQ_DIALOG_SHOTS set, each picture is also written (dialog-NAME-DPI.bmp in the
// tests' output folder) to be looked at.
TEST(DialogTemplates, EveryDialogDrawsAtTwiceItsSizeAtTwiceTheScale)
{
  ASSERT_NE(ui_use_headless(), nullptr);
  const bool shots = std::getenv("NZQ_DIALOG_SHOTS") != nullptr;
  std::vector<SIZE> sizes[2];
  for (int pass = 0; pass < 2; ++pass) {
    const double scale = pass + 1.0;
    ScaleGuard guard(scale);
    for (NamedTemplate& named : AllTemplates()) {
      UiDialogTemplate t = named.tmpl;
      t.style |= WS_VISIBLE;
      if (!t.caption || !*t.caption)
        t.caption = "Dialog";
      HWND host = nullptr;
      if (t.style & WS_CHILD) {
        const UiDialogUnits u = ui_dialog_units(FontOf(t));
        host = CreateWindowExA(0, WC_STATICA, "", WS_POPUP | WS_VISIBLE, 0, 0, u.X(t.x + t.cx), u.Y(t.y + t.cy), nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
      }
      HWND dlg = CreateDialogIndirectParamA(nullptr, &t, host, &QuietProc, 0);
      ASSERT_NE(dlg, nullptr) << named.name;
      UpdateWindow(host ? host : dlg);
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        UpdateWindow(c);
      std::vector<std::uint32_t> pixels;
      int w = 0, h = 0;
      ASSERT_TRUE(ui_compose_window(host ? host : dlg, pixels, w, h)) << named.name;
      // Only the client area scales with the text: the frame keeps its borders and caption.
      RECT client;
      GetClientRect(dlg, &client);
      sizes[pass].push_back(SIZE { client.right, client.bottom });
      if (shots) {
        const std::string name = "dialog-" + named.name + "-" + std::to_string(int(96 * scale)) + ".bmp";
        EXPECT_FALSE(WriteBmp(name, pixels, w, h).empty()) << name;
      }
      DestroyWindow(dlg);
      if (host)
        DestroyWindow(host);
    }
  }
  const std::vector<NamedTemplate> all = AllTemplates();
  ASSERT_EQ(sizes[0].size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const SIZE a = sizes[0][i], b = sizes[1][i];
    ASSERT_GT(a.cx, 0) << all[i].name;
    ASSERT_GT(a.cy, 0) << all[i].name;
    EXPECT_NEAR(double(b.cx) / a.cx, 2.0, 0.2) << all[i].name << ": " << a.cx << " -> " << b.cx;
    EXPECT_NEAR(double(b.cy) / a.cy, 2.0, 0.2) << all[i].name << ": " << a.cy << " -> " << b.cy;
  }
}

// A dialog made from a template, shown with its first tab stop focused; a child template (a
// page) sits in a pop-up of its own.
class OpenTemplate {
public:
  explicit OpenTemplate(const UiDialogTemplate& tmpl)
  {
    UiDialogTemplate t = tmpl;
    t.style |= WS_VISIBLE;
    if (t.style & WS_CHILD) {
      const UiDialogUnits u = ui_dialog_units(FontOf(t));
      m_host = CreateWindowExA(0, WC_STATICA, "", WS_POPUP | WS_VISIBLE, 0, 0, u.X(t.x + t.cx), u.Y(t.y + t.cy), nullptr,
                               nullptr, nullptr, nullptr);
    }
    m_dialog = CreateDialogIndirectParamA(nullptr, &t, m_host, &QuietProc, 0);
  }
  ~OpenTemplate()
  {
    if (m_dialog)
      DestroyWindow(m_dialog);
    if (m_host)
      DestroyWindow(m_host);
  }
  OpenTemplate(const OpenTemplate&) = delete;
  OpenTemplate& operator=(const OpenTemplate&) = delete;
  HWND Dialog() const { return m_dialog; }

  // The dialog's control the focus is on (or in, for the edit of a combo box).
  HWND FocusedControl() const
  {
    HWND h = GetFocus();
    while (h && GetParent(h) != m_dialog)
      h = GetParent(h);
    return h;
  }

  // Presses Tab (with Shift: Shift+Tab) as a user does.
  void Tab(bool shift) const
  {
    if (shift)
      ui_input_key(VK_SHIFT, true);
    ui_input_key(VK_TAB, true);
    ui_input_key(VK_TAB, false);
    if (shift)
      ui_input_key(VK_SHIFT, false);
    MSG msg;
    for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n)
      if (!IsDialogMessageA(m_dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
  }

private:
  HWND m_host { nullptr };
  HWND m_dialog { nullptr };
};

// Each control's id and text for a message.
std::string Describe(const std::vector<HWND>& controls)
{
  std::string text;
  for (HWND h : controls) {
    char caption[64] = {};
    GetWindowTextA(h, caption, int(sizeof(caption)));
    text += " " + std::to_string(GetDlgCtrlID(h)) + (caption[0] ? std::string(" \"") + caption + "\"" : std::string());
  }
  return text;
}

// Tab from every control of every dialog reaches the next tab stop, Shift+Tab the one before,
// also from the edit of an editable combo box, which holds the focus for its combo box.
TEST(DialogTemplates, TabAndShiftTabVisitEveryTabStopOfEveryDialogInTurn)
{
  ASSERT_NE(ui_use_headless(), nullptr);
  for (const NamedTemplate& named : AllTemplates()) {
    SCOPED_TRACE("dialog " + named.name);
    OpenTemplate open(named.tmpl);
    ASSERT_NE(open.Dialog(), nullptr);
    std::vector<HWND> stops;
    for (HWND c = GetWindow(open.Dialog(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if ((GetWindowLongPtrA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c))
        stops.push_back(c);
    if (stops.empty())
      continue;
    ASSERT_EQ(open.FocusedControl(), stops.front());
    for (bool shift : { false, true }) {
      std::vector<HWND> expected, visited;
      for (std::size_t k = 1; k <= stops.size(); ++k)
        expected.push_back(stops[shift ? (stops.size() - k) % stops.size() : k % stops.size()]);
      for (std::size_t k = 0; k < stops.size(); ++k) {
        open.Tab(shift);
        visited.push_back(open.FocusedControl());
        // No control keeps Tab for itself (a multi-line edit lets it go), or the keyboard alone
        // would be stuck there.
        MSG tab { GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {} };
        const LRESULT code = SendMessageA(tab.hwnd, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab));
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) {
          ADD_FAILURE() << "Tab stays in" << Describe({ GetFocus() });
          break;
        }
      }
      expected.resize(visited.size());
      EXPECT_EQ(visited, expected) << (shift ? "Shift+Tab:" : "Tab:") << Describe(visited) << "\n  expected:"
                                   << Describe(expected);
    }
  }
}

} // namespace
