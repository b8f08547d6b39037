/*
 * Follows dropped files from the input layer to a window procedure and back out through the drag
 * query calls. Most tests hand ui_input_drop_files a window or null, a screen point and paths;
 * UiTest::Proc logs the resulting WM_DROPFILES, and the test takes the HDROP out of its wParam.
 * Whoever takes that handle owns it and must end with DragFinish. Malformed blocks are built by
 * hand instead, and the last test swaps in the SDL2 backend, feeds it SDL events and installs a
 * headless backend again at the end.
 */
#include "platform/ui/core/DropFiles.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "platform/ui/backend/sdl/SdlBackend.h"
#include "tests/platform/ui/PinDriverLibraries.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// Asks for the length first, then fetches into a buffer one byte longer, because the size passed
// must include the terminator; the second resize cuts that byte off again. A length of 0 gives an
// empty string.
std::string Name(HDROP drop, UINT index)
{
  const UINT length = DragQueryFileA(drop, index, nullptr, 0);
  std::string name(length + 1, '\0');
  name.resize(DragQueryFileA(drop, index, name.data(), length + 1));
  return name;
}

class DropFiles : public UiTest {
protected:
  // A top-level window at (100, 100) with a child at (20, 30) in it.
  void Build(DWORD topEx, DWORD childEx)
  {
    // A popup without caption or border has its client area at its window origin, so the child's
    // client area starts at screen (120, 130). Only the top window enters m_created; the child is
    // destroyed along with it.
    m_top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, "UiTestWnd", nullptr, topEx);
    m_child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 50, 40, m_top, "UiTestWnd", nullptr, childEx);
    Pump();
    Log().clear();
  }
  // The HDROP of the one WM_DROPFILES received, or null.
  HDROP Received(HWND* hwnd = nullptr)
  {
    // Pumps first so that a queued drop reaches the log. Two drops give null just as none does, so
    // the log must be cleared between drops. The caller has to finish the handle, since
    // UiTest::Proc leaves it alone.
    Pump();
    const auto drops = Of(WM_DROPFILES);
    if (drops.size() != 1)
      return nullptr;
    if (hwnd)
      *hwnd = drops[0].hwnd;
    return reinterpret_cast<HDROP>(drops[0].wParam);
  }
  HWND m_top { nullptr };
  HWND m_child { nullptr };
};

// Which window a drop reaches: the nearest accepting one at the point, none when nobody
// accepts or the window is disabled behind a modal dialog.
TEST_F(DropFiles, DropReachesTheNearestAcceptingWindow)
{
  struct Case {
    const char* what;
    DWORD topEx;
    DWORD childEx;
    bool disable;
    // True passes m_top to ui_input_drop_files; false passes null, so the target has to be found
    // from the screen point.
    bool knownTop;
    POINT screen;
    int expect; // 0 none, 1 top, 2 child
    POINT client;
  };
  // Screen (125, 135) is (25, 35) in the top window and (5, 5) in the child. (110, 110) lies in
  // the top window but left of and above the child, so an accepting child gets nothing there. In
  // the last row the point is outside the given window, and the client point falls back to (0, 0).
  const Case cases[] = {
    { "parent accepts for its child", WS_EX_ACCEPTFILES, 0, false, false, { 125, 135 }, 1, { 25, 35 } },
    { "child accepts itself", 0, WS_EX_ACCEPTFILES, false, false, { 125, 135 }, 2, { 5, 5 } },
    { "outside the child", 0, WS_EX_ACCEPTFILES, false, false, { 110, 110 }, 0, {} },
    { "nobody accepts", 0, 0, false, false, { 125, 135 }, 0, {} },
    { "disabled window", WS_EX_ACCEPTFILES, 0, true, false, { 125, 135 }, 0, {} },
    { "window known, point not", WS_EX_ACCEPTFILES, 0, false, true, { 900, 900 }, 1, { 0, 0 } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.topEx, c.childEx);
    if (c.disable)
      EnableWindow(m_top, FALSE);
    const HWND expected = c.expect == 1 ? m_top : c.expect == 2 ? m_child : nullptr;
    EXPECT_EQ(ui_input_drop_files(c.knownTop ? m_top : nullptr, c.screen, { "/tmp/a.nzq" }), expected);
    HWND to = nullptr;
    HDROP drop = Received(&to);
    if (!expected) {
      EXPECT_EQ(drop, nullptr);
    } else {
      ASSERT_NE(drop, nullptr);
      EXPECT_EQ(to, expected);
      POINT p;
      EXPECT_TRUE(DragQueryPoint(drop, &p));
      EXPECT_EQ(p.x, c.client.x);
      EXPECT_EQ(p.y, c.client.y);
      DragFinish(drop);
    }
    // The next case builds its windows at the same place, so these must not stay under the point.
    DestroyWindow(m_top);
    Log().clear();
  }
}

// What OnDropFiles reads: the count, each name in the system's character set, lengths and cut
// names in small buffers; DragFinish gives the block back.
TEST_F(DropFiles, QueriesGiveCountNamesAndLengths)
{
  Build(WS_EX_ACCEPTFILES, 0);
  // Counted after Build, so that the drop's own block is the only difference expected later.
  const std::size_t blocks = global_memory_block_count();
  // The two UTF-8 bytes C3 9C must come out as the single byte DC. The literal is split because
  // the "be" of "ber" would otherwise be read as more hex digits of the escape.
  ASSERT_EQ(ui_input_drop_files(m_top, { 150, 200 }, { "/shows/one.nzq", "/shows/\xC3\x9C" "ber.nzp", "", "/b.png" }), m_top);
  HDROP drop = Received();
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 3u); // the empty name is no file
  EXPECT_EQ(Name(drop, 0), "/shows/one.nzq");
  EXPECT_EQ(Name(drop, 1), "/shows/\xDC" "ber.nzp");
  EXPECT_EQ(Name(drop, 2), "/b.png");
  // 7 for "/shows/", 1 for the converted letter, 3 for "ber" and 4 for ".nzp"; the terminator is
  // not counted.
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), 15u);
  char small[5] = { 'x', 'x', 'x', 'x', 'x' };
  // Five bytes hold four characters and the terminator, and the result counts the characters
  // copied, not the full length.
  EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof(small)), 4u);
  EXPECT_STREQ(small, "/sho");
  EXPECT_EQ(DragQueryFileA(drop, 0, small, 0), 0u);
  // The empty path was skipped, so the valid indexes are 0 to 2.
  EXPECT_EQ(DragQueryFileA(drop, 3, small, sizeof(small)), 0u);
  POINT p;
  EXPECT_TRUE(DragQueryPoint(drop, &p));
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 100);
  DragFinish(drop);
  EXPECT_EQ(global_memory_block_count(), blocks); // the block is gone
  // A finished handle must still be answered with 0.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_EQ(ui_input_drop_files(m_top, { 150, 200 }, {}), nullptr);
}

// Blocks that are not well-formed HDROPs give nothing and are never read past their end.
TEST_F(DropFiles, MalformedBlocksAreRefused)
{
  struct Case {
    const char* what;
    DWORD files;
    BOOL wide;
    std::string names;
    std::size_t size; // 0: record and names exactly
    UINT count;
  };
  // An offset of 20 puts the names straight after the record. The explicit string lengths keep the
  // embedded zeros, at which a plain literal would stop. In the unterminated case "ab" counts,
  // while "cd" runs into the end of the block and is dropped, leaving one file.
  const Case cases[] = {
    { "shorter than the record", 20, FALSE, "", 10, 0 },
    { "names inside the record", 5, FALSE, std::string("a\0\0", 3), 0, 0 },
    { "names past the end", 1000, FALSE, std::string("a\0\0", 3), 0, 0 },
    { "wide names", 20, TRUE, std::string("a\0\0\0\0\0", 6), 0, 0 },
    { "last name unterminated", 20, FALSE, std::string("ab\0cd", 5), 0, 1 },
    { "no names", 20, FALSE, std::string("\0", 1), 0, 0 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DROPFILES record;
    record.pFiles = c.files;
    record.fWide = c.wide;
    std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));
    bytes += c.names;
    if (c.size)
      bytes.resize(c.size);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    EXPECT_EQ(DragQueryFileA(h, 0xFFFFFFFF, nullptr, 0), c.count);
    char buffer[8];
    // The one case with a file has "ab" as its first name, hence 2.
    EXPECT_EQ(DragQueryFileA(h, 0, buffer, sizeof(buffer)), c.count ? 2u : 0u);
    DragFinish(h);
  }
  // The address of a local variable was never allocated as a global block, so both queries must
  // refuse it.
  int local = 0;
  POINT p;
  EXPECT_EQ(DragQueryFileA(&local, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_FALSE(DragQueryPoint(&local, &p));
}

TEST_F(DropFiles, DragAcceptFilesSetsAndClearsTheStyle)
{
  Build(0, 0);
  DragAcceptFiles(m_top, TRUE);
  EXPECT_TRUE(GetWindowLongA(m_top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // The point is over the child, which does not accept files, so the drop goes up to m_top.
  EXPECT_EQ(ui_input_drop_files(nullptr, { 125, 135 }, { "/x" }), m_top);
  DragFinish(Received());
  DragAcceptFiles(m_top, FALSE);
  EXPECT_FALSE(GetWindowLongA(m_top, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  EXPECT_EQ(ui_input_drop_files(nullptr, { 125, 135 }, { "/x" }), nullptr);
}

// The names DropProc received, in order of arrival, each followed by a semicolon.
std::string g_sdlDropped;

// Unlike UiTest::Proc, this procedure finishes the drop itself, so the test never handles the
// HDROP.
LRESULT DropProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_DROPFILES) {
    HDROP drop = reinterpret_cast<HDROP>(w);
    for (UINT i = 0; i < DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0); ++i)
      g_sdlDropped += Name(drop, i) + ";";
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The real backend: SDL2's drop events (begin, one per file, complete) become one WM_DROPFILES.
TEST(DropFilesSdl, SdlDropEventsBecomeOneDrop)
{
  // SDL reads this variable when its video part starts, so it has to be set before the backend is
  // made.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SdlBackend* sdl = ui_make_sdl_backend();
  ASSERT_NE(sdl, nullptr) << "SDL2 could not start";
  pin_driver_libraries();
  ui_set_backend(sdl);
  WNDCLASSA wc;
  wc.lpfnWndProc = &DropProc;
  wc.lpszClassName = "SdlDropWnd";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(WS_EX_ACCEPTFILES, "SdlDropWnd", "Drop", WS_POPUP | WS_VISIBLE, 10, 20, 100, 80, nullptr,
    nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // Called again because the offscreen driver loads further libraries with its first window.
  pin_driver_libraries();
  const std::uint32_t id = sdl->NativeId(hwnd);
  ASSERT_NE(id, 0u);

  // The receiver of a drop event frees the file name with SDL_free, so each event needs its own
  // SDL_strdup copy. SDL_PushEvent returns 1 only when the event was queued; 0 means a filter
  // dropped it.
  auto push = [id](Uint32 type, const char* file) {
    SDL_Event e {};
    e.type = type;
    e.drop.windowID = id;
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    return SDL_PushEvent(&e) == 1;
  };
  ASSERT_TRUE(push(SDL_DROPBEGIN, nullptr));
  ASSERT_TRUE(push(SDL_DROPFILE, "/music/a.nzq"));
  ASSERT_TRUE(push(SDL_DROPFILE, "/music/b.nzq"));
  ASSERT_TRUE(push(SDL_DROPCOMPLETE, nullptr));
  MSG msg;
  for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    DispatchMessageA(&msg);
  EXPECT_EQ(g_sdlDropped, "/music/a.nzq;/music/b.nzq;");

  DestroyWindow(hwnd);
  UnregisterClassA("SdlDropWnd", nullptr);
  ui_set_backend(new HeadlessBackend()); // the other tests run headless
}

} // namespace
