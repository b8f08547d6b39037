#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gl/WinGL.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "tests/platform/ui/PinDriverLibraries.h"

namespace {

// Real GL without a display: SDL2's offscreen driver (EGL, Mesa's llvmpipe).
const bool kOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 1), true);

LRESULT GlProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_ERASEBKGND)
    return 1;
  return DefWindowProcA(h, m, w, l);
}

class WinGLTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(kOffscreen);
    ASSERT_NE(ui_use_headless(), nullptr);
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASSA wc;
      wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
      wc.lpfnWndProc = &GlProc;
      wc.lpszClassName = "GlTestWnd";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    m_hwnd = CreateWindowExA(0, "GlTestWnd", "Beamscape", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
      kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    m_dc = GetDC(m_hwnd);
    ASSERT_NE(m_dc, nullptr);
  }
  void TearDown() override
  {
    if (m_rc) {
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(m_rc);
    }
    ReleaseDC(m_hwnd, m_dc);
    DestroyWindow(m_hwnd);
  }
  bool MakeContext()
  {
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    const int format = ChoosePixelFormat(m_dc, &pfd);
    if (!format || !SetPixelFormat(m_dc, format, &pfd))
      return false;
    m_rc = wglCreateContext(m_dc);
    const bool ok = m_rc && wglMakeCurrent(m_dc, m_rc);
    pin_driver_libraries();
    return ok;
  }

  static constexpr int kW = 64;
  static constexpr int kH = 48;
  HWND m_hwnd { nullptr };
  HDC m_dc { nullptr };
  HGLRC m_rc { nullptr };
};

TEST_F(WinGLTest, PixelFormatsAreChosenByFlagsAndDescribed)
{
  PIXELFORMATDESCRIPTOR want;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_GENERIC_FORMAT;
  want.cColorBits = 32;
  const int generic = ChoosePixelFormat(m_dc, &want);
  ASSERT_GT(generic, 0);
  PIXELFORMATDESCRIPTOR got;
  const int count = DescribePixelFormat(m_dc, generic, sizeof(got), &got);
  EXPECT_GE(count, generic);
  EXPECT_TRUE(got.dwFlags & PFD_GENERIC_FORMAT);
  EXPECT_TRUE(got.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_EQ(got.cColorBits, 32);
  want.dwFlags &= ~DWORD(PFD_GENERIC_FORMAT);
  const int plain = ChoosePixelFormat(m_dc, &want);
  DescribePixelFormat(m_dc, plain, sizeof(got), &got);
  EXPECT_FALSE(got.dwFlags & PFD_GENERIC_FORMAT);
  EXPECT_EQ(DescribePixelFormat(m_dc, count + 1, sizeof(got), &got), 0);
  want.nSize = 12; // a wrong record size is refused
  EXPECT_EQ(ChoosePixelFormat(m_dc, &want), 0);
  // A window takes one format for its life; no context without one.
  EXPECT_EQ(wglCreateContext(m_dc), nullptr);
  ASSERT_TRUE(SetPixelFormat(m_dc, plain, nullptr));
  EXPECT_FALSE(SetPixelFormat(m_dc, generic, nullptr));
  EXPECT_EQ(GetPixelFormat(m_dc), plain);
}

TEST_F(WinGLTest, ClearsAndDrawsATriangleReadBackBeforeAndShownAfterSwap)
{
  ASSERT_TRUE(MakeContext());
  EXPECT_EQ(wglGetCurrentContext(), m_rc);
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  glBegin(GL_TRIANGLES); // the lower left half of the window
  glVertex2f(0, 0);
  glVertex2f(kW, 0);
  glVertex2f(0, kH);
  glEnd();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Before the swap, glReadPixels reads the back buffer (rows from the bottom).
  std::vector<unsigned char> rgba(kW * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  auto at = [&](int x, int y) { return &rgba[std::size_t(y * kW + x) * 4]; };
  EXPECT_EQ(at(4, 4)[0], 255); // lower left: red
  EXPECT_EQ(at(4, 4)[2], 0);
  EXPECT_EQ(at(kW - 4, kH - 4)[0], 0); // upper right: blue
  EXPECT_EQ(at(kW - 4, kH - 4)[2], 255);

  // Nothing is on the window until the swap; then its front buffer is.
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(SwapBuffers(m_dc));
  ASSERT_TRUE(ui_compose_window(m_hwnd, px, w, h));
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  EXPECT_EQ(px[std::size_t(kH - 5) * kW + 4] & 0xFFFFFF, 0xFF0000u); // bottom left on screen: red
  EXPECT_EQ(px[std::size_t(4) * kW + kW - 5] & 0xFFFFFF, 0x0000FFu); // top right: blue

  // The next frame draws into the other buffer; the window keeps the last swapped one.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(ui_compose_window(m_hwnd, px, w, h));
  EXPECT_EQ(px[std::size_t(4) * kW + kW - 5] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(WinGLTest, SwapShowingGivenPixelsShowsThemAndReadsTheBufferForAnotherSize)
{
  ASSERT_TRUE(MakeContext());
  glClearColor(0, 1, 0, 1); // the back buffer: green
  glClear(GL_COLOR_BUFFER_BIT);
  // What a caller read back: rows from the bottom, the bottom row red, the rest blue, alpha 0.
  std::vector<std::uint32_t> rows(std::size_t(kW) * kH, 0x000000FFu);
  std::fill(rows.begin(), rows.begin() + kW, 0x00FF0000u);
  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gl_swap_buffers_showing(m_dc, rows.data(), kW, kH));
  ASSERT_TRUE(ui_compose_window(m_hwnd, px, w, h));
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  EXPECT_EQ(px[std::size_t(kH - 1) * kW + 3], 0xFFFF0000u); // the bottom row on screen, opaque
  EXPECT_EQ(px[std::size_t(kH - 2) * kW + 3], 0xFF0000FFu);
  EXPECT_EQ(px[3], 0xFF0000FFu);

  // The swap took place: drawing goes to the other buffer, and pixels of another size are not
  // taken, the buffer is read instead.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(gl_swap_buffers_showing(m_dc, rows.data(), kW - 1, kH));
  ASSERT_TRUE(ui_compose_window(m_hwnd, px, w, h));
  EXPECT_EQ(px[std::size_t(kH / 2) * kW + kW / 2], 0xFFFF0000u);
  ASSERT_TRUE(SwapBuffers(m_dc)); // back to the first buffer, still green
  ASSERT_TRUE(ui_compose_window(m_hwnd, px, w, h));
  EXPECT_EQ(px[std::size_t(kH / 2) * kW + kW / 2], 0xFF00FF00u);
}

TEST_F(WinGLTest, ExtensionEntryPointsComeFromTheCurrentContext)
{
  EXPECT_EQ(wglGetProcAddress("glTexImage3D"), nullptr); // no context yet
  ASSERT_TRUE(MakeContext());
  using TexImage3D = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  auto texImage3D = reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3D"));
  ASSERT_NE(texImage3D, nullptr);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(0x806F /* GL_TEXTURE_3D */, tex);
  std::vector<unsigned char> voxels(8 * 8 * 8, 128);
  texImage3D(0x806F, 0, GL_ALPHA8, 8, 8, 8, 0, GL_ALPHA, GL_UNSIGNED_BYTE, voxels.data());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteTextures(1, &tex);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  ASSERT_TRUE(wglDeleteContext(m_rc));
  EXPECT_FALSE(wglDeleteContext(m_rc));
  m_rc = nullptr;
}

TEST_F(WinGLTest, InjectedFailuresHitOnlyTheNextCallsOfTheirEntryPoint)
{
  PIXELFORMATDESCRIPTOR pfd;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.cColorBits = 32;

  gl_fail_next_calls(GlFailingCall::ChoosePixelFormat, 2);
  EXPECT_EQ(ChoosePixelFormat(m_dc, &pfd), 0);
  EXPECT_EQ(ChoosePixelFormat(m_dc, &pfd), 0);
  const int format = ChoosePixelFormat(m_dc, &pfd);
  ASSERT_GT(format, 0);

  gl_fail_next_calls(GlFailingCall::SetPixelFormat, 1);
  EXPECT_FALSE(SetPixelFormat(m_dc, format, &pfd));
  EXPECT_EQ(GetPixelFormat(m_dc), 0); // the failed call set nothing
  ASSERT_TRUE(SetPixelFormat(m_dc, format, &pfd));

  gl_fail_next_calls(GlFailingCall::CreateContext, 3);
  gl_fail_next_calls(GlFailingCall::CreateContext, 0); // called off again
  gl_fail_next_calls(GlFailingCall::CreateContext, 1);
  EXPECT_EQ(wglCreateContext(m_dc), nullptr);
  m_rc = wglCreateContext(m_dc);
  ASSERT_NE(m_rc, nullptr);
  EXPECT_TRUE(wglMakeCurrent(m_dc, m_rc));
  pin_driver_libraries();
}

} // namespace
