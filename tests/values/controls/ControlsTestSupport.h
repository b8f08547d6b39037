#pragma once
// A headless window layer on the virtual clock for the bound controls: a top-level page to put
// controls on, injected input in client coordinates, a bounded pump that runs the framework's
// pre-translation as the application's loop does, value handlers that record every modify
// message they receive, and pixel comparison with stored images.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"
#include "system/modules/SysTime.h"
#include "values/controls/LDialog.h"
#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

// One modify message as a handler received it.
struct ModifyRecord {
  int32_t kind { 0 };
  uint32_t flags { 0 };
  // The step count in whole steps (16.16 / 65536) and its remainder.
  int32_t steps { 0 };
  int32_t stepFraction { 0 };
  std::string text;
  int32_t intValue { 0 };
  double doubleValue { 0.0 };
};

// A value handler that records the modify messages reaching it, then handles them as usual.
// Optionally it refuses texts with an error, as a value that rejects a choice does.
template <typename V> class RecordingHandler : public LValueHandlerT<V> {
public:
  explicit RecordingHandler(const V& value) : LValueHandlerT<V>(value) {}

  bool Receive(LMsg& message) override
  {
    LValueModifyMsg* modify = dynamic_cast<LValueModifyMsg*>(&message);
    if (modify && modify->m_kind != VALUE_MODIFY_QUERY) {
      ModifyRecord r;
      r.kind = modify->m_kind;
      r.flags = modify->m_flags;
      r.steps = modify->m_stepCount / VALUE_STEP_ONE;
      r.stepFraction = modify->m_stepCount % VALUE_STEP_ONE;
      r.text = std::string(modify->m_text.CStr(), std::size_t(modify->m_text.Length()));
      r.intValue = modify->m_intValue;
      r.doubleValue = modify->m_doubleValue;
      log.push_back(r);
      if (rejectText && modify->m_kind == VALUE_MODIFY_SET_TEXT && modify->GetText().NotEqualChars(rejectText) == false) {
        modify->SetErrorText("rejected", -1);
        return true;
      }
    }
    return LValueHandlerT<V>::Receive(message);
  }

  // Sends a programmatic change straight to the handler.
  void SetInt(int32_t value) { LValueModifyMsgToReceiver(this->AsReceiver()).SetInt(0x10400, value, VALUE_ATTR_VALUE); }
  void SetDouble(double value) { LValueModifyMsgToReceiver(this->AsReceiver()).SetDouble(0x10400, value, VALUE_ATTR_VALUE); }
  void SetText(const char* text) { LValueModifyMsgToReceiver(this->AsReceiver()).SetTextSz(0x10400, text, VALUE_ATTR_VALUE); }
  void SetEnabled(bool enabled) { LValueModifyMsgToReceiver(this->AsReceiver()).SetBool(0x10400, enabled, VALUE_ATTR_ENABLED); }
  int32_t Int() const { return this->GetValue()->GetInt(VALUE_ATTR_VALUE); }
  double Double() const { return this->GetValue()->GetDouble(VALUE_ATTR_VALUE); }
  std::string Text() const
  {
    const XAString<char> t = this->GetValue()->GetText(VALUE_ATTR_VALUE);
    return std::string(t.CStr(), std::size_t(t.Length()));
  }

  std::vector<ModifyRecord> log;
  const char* rejectText { nullptr };
};

using IntHandler = RecordingHandler<LValueInt>;
using DoubleHandler = RecordingHandler<LValueDoubleFmt1>;
using StringHandler = RecordingHandler<LValueString>;

// The test pages: a top-level page of 240 x 160 dialog units.
constexpr UINT kTestPageTemplate = 9101;

class ControlsTest : public ::testing::Test {
protected:
  static constexpr std::uint64_t kStartUs = 6'000'000'000ull;

  void SetUp() override
  {
    m_backend = ui_use_headless();
    ASSERT_NE(m_backend, nullptr);
    const std::uint64_t now = clock_now_us();
    clock_set_virtual(now > kStartUs ? now : kStartUs);
    // Presses land on a tick boundary, so that tick counts are the same in every run.
    const std::uint64_t us = GetSysTimeUsEx(false);
    clock_advance_us((10000 - us % 10000) % 10000);
    ui_input_reset();
    RegisterTestPage();
    ++s_testNumber;
  }

  void TearDown() override
  {
    for (CWnd* w : m_windows)
      if (w->m_hWnd)
        w->DestroyWindow();
    m_windows.clear();
    Pump();
    CWnd::DeleteTempMap();
    clock_set_real();
  }

  static void RegisterTestPage()
  {
    static const UiDialogTemplate page = [] {
      UiDialogTemplate t;
      t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
      t.x = 10;
      t.y = 10;
      t.cx = 240;
      t.cy = 160;
      t.fontFace = "MS Sans Serif";
      t.fontPoints = 8;
      return t;
    }();
    ui_register_resource(UiResourceType::Dialog, kTestPageTemplate, &page);
  }

  // A unique registry path for this test.
  static std::string Path(const char* name) { return "ControlsTest" + std::to_string(s_testNumber) + "." + name; }

  // Makes a top-level page, kept for TearDown.
  void MakePage(LDialog& page)
  {
    ASSERT_TRUE(page.Create(kTestPageTemplate, nullptr));
    m_windows.push_back(&page);
    Pump();
  }
  void Keep(CWnd& window) { m_windows.push_back(&window); }

  // Dispatches what the queue has, with the framework's pre-translation from the window up.
  static int Pump(int limit = 10000)
  {
    MSG msg;
    int n = 0;
    while (n < limit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ++n;
      bool taken = false;
      for (HWND h = msg.hwnd; h && !taken; h = GetParent(h))
        if (CWnd* w = CWnd::FromHandlePermanent(h))
          taken = w->PreTranslateMessage(&msg) != FALSE;
      if (!taken) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    return n;
  }

  // Moves the virtual clock in steps of 10 ms, pumping after each.
  static void AdvanceMs(int ms)
  {
    for (int t = 0; t < ms; t += 10) {
      clock_advance_us(10000);
      Pump();
    }
  }

  static POINT Screen(const CWnd& w, int x, int y)
  {
    POINT p { x, y };
    ClientToScreen(w.m_hWnd, &p);
    return p;
  }
  static void Move(const CWnd& w, int x, int y)
  {
    ui_input_mouse_move(Screen(w, x, y));
    Pump();
  }
  static void Button(const CWnd& w, int x, int y, bool down, UiMouseButton b = UiMouseButton::Left)
  {
    ui_input_mouse_button(b, down, Screen(w, x, y));
    Pump();
  }
  static void Click(const CWnd& w, int x, int y, UiMouseButton b = UiMouseButton::Left)
  {
    Button(w, x, y, true, b);
    Button(w, x, y, false, b);
  }
  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
    Pump();
  }
  static void CtrlKey(int vk)
  {
    ui_input_key(VK_CONTROL, true);
    ui_input_key(vk, true);
    ui_input_key(vk, false);
    ui_input_key(VK_CONTROL, false);
    Pump();
  }
  static void Type(const std::string& text)
  {
    for (char c : text) {
      const int vk = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
      Key(vk);
    }
  }

  // The window's pixels inside the top-level composition, top-down BGRA.
  static std::vector<std::uint32_t> Pixels(const CWnd& w, int& width, int& height)
  {
    std::vector<std::uint32_t> all;
    int tw = 0, th = 0;
    HWND top = GetAncestor(w.m_hWnd, GA_ROOT);
    if (!ui_compose_window(top, all, tw, th))
      return {};
    RECT topRect, r;
    GetWindowRect(top, &topRect);
    GetWindowRect(w.m_hWnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    std::vector<std::uint32_t> out(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int sx = r.left - topRect.left + x, sy = r.top - topRect.top + y;
        out[std::size_t(y) * width + x] = (sx >= 0 && sy >= 0 && sx < tw && sy < th) ? all[std::size_t(sy) * tw + sx] : 0;
      }
    return out;
  }
  static COLORREF PixelAt(const CWnd& w, int x, int y)
  {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> px = Pixels(w, width, height);
    if (x < 0 || y < 0 || x >= width || y >= height)
      return CLR_INVALID;
    const std::uint32_t p = px[std::size_t(y) * width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

  HeadlessBackend* m_backend { nullptr };
  std::vector<CWnd*> m_windows;
  static inline int s_testNumber = 0;
};

// Stored images: binary PPM files in the golden folder. NZQ_UPDATE_GOLDEN=1 writes them (and
// the caller looks at them before keeping them). Pixels must match exactly, except inside the
// given text rectangles, where antialiased text may differ a little between font builds.
struct GoldenImage {
  std::vector<std::uint32_t> pixels;
  int width { 0 };
  int height { 0 };
};

inline std::string GoldenPath(const std::string& name) { return std::string(NZQ_GOLDEN_DIR) + "/" + name + ".ppm"; }

inline void WritePpm(const std::string& path, const GoldenImage& image)
{
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::uint32_t p : image.pixels) {
    const char rgb[3] = { char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF) };
    out.write(rgb, 3);
  }
}

inline bool ReadPpm(const std::string& path, GoldenImage& image)
{
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255 || image.width <= 0 ||
      image.height <= 0 || image.width > 4096 || image.height > 4096)
    return false;
  in.get();
  image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0);
  for (std::uint32_t& p : image.pixels) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3))
      return false;
    p = 0xFF000000u | (std::uint32_t(rgb[0]) << 16) | (std::uint32_t(rgb[1]) << 8) | rgb[2];
  }
  return true;
}

inline ::testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<std::uint32_t>& pixels, int width,
  int height, const std::vector<RECT>& textRects = {})
{
  GoldenImage actual { pixels, width, height };
  for (std::uint32_t& p : actual.pixels)
    p |= 0xFF000000u;
  if (std::getenv("NZQ_UPDATE_GOLDEN"))
    WritePpm(GoldenPath(name), actual);
  GoldenImage golden;
  if (!ReadPpm(GoldenPath(name), golden))
    return ::testing::AssertionFailure() << "missing golden " << GoldenPath(name) << " (NZQ_UPDATE_GOLDEN=1 writes it)";
  if (golden.width != width || golden.height != height)
    return ::testing::AssertionFailure() << name << ": size " << width << "x" << height << ", golden " << golden.width << "x"
                                         << golden.height;
  int textPixels = 0, textFar = 0;
  long textTotal = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = actual.pixels[std::size_t(y) * width + x], g = golden.pixels[std::size_t(y) * width + x];
      bool inText = false;
      for (const RECT& r : textRects)
        inText = inText || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!inText) {
        if (a != g) {
          WritePpm(GoldenPath(name) + ".actual.ppm", actual);
          return ::testing::AssertionFailure() << name << ": pixel (" << x << ", " << y << ") is " << std::hex << (a & 0xFFFFFF)
                                               << ", golden " << (g & 0xFFFFFF);
        }
        continue;
      }
      ++textPixels;
      int d = 0;
      for (int shift = 0; shift <= 16; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((g >> shift) & 0xFF)));
      textTotal += d;
      if (d > 96)
        ++textFar;
    }
  if (textPixels > 0 && (textFar > textPixels / 20 || textTotal / textPixels > 12)) {
    WritePpm(GoldenPath(name) + ".actual.ppm", actual);
    return ::testing::AssertionFailure() << name << ": caption text differs (" << textFar << " of " << textPixels << " far)";
  }
  return ::testing::AssertionSuccess();
}
