#pragma once
// OpenGL with the WGL calls the system was written against: pixel formats, contexts, the
// current context, extension entry points and SwapBuffers. The GL itself is Mesa's, reached
// through SDL2 contexts. A window that has a pixel format renders into framebuffer objects of
// its own, one back and one front colour buffer of the client size: drawing and glReadPixels
// go to the back buffer, SwapBuffers exchanges the two and hands the front buffer to the window
// layer, which places it over the window's client area.
//
// Thread: a context is current on one thread at a time; windows belong to the UI thread.

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/ui/core/WinUser.h"

struct HGLRC__;
using HGLRC = HGLRC__*;
using PROC = void (*)();

struct PIXELFORMATDESCRIPTOR {
  WORD nSize { sizeof(PIXELFORMATDESCRIPTOR) };
  WORD nVersion { 1 };
  DWORD dwFlags { 0 };
  BYTE iPixelType { 0 };
  BYTE cColorBits { 0 };
  BYTE cRedBits { 0 };
  BYTE cRedShift { 0 };
  BYTE cGreenBits { 0 };
  BYTE cGreenShift { 0 };
  BYTE cBlueBits { 0 };
  BYTE cBlueShift { 0 };
  BYTE cAlphaBits { 0 };
  BYTE cAlphaShift { 0 };
  BYTE cAccumBits { 0 };
  BYTE cAccumRedBits { 0 };
  BYTE cAccumGreenBits { 0 };
  BYTE cAccumBlueBits { 0 };
  BYTE cAccumAlphaBits { 0 };
  BYTE cDepthBits { 0 };
  BYTE cStencilBits { 0 };
  BYTE cAuxBuffers { 0 };
  BYTE iLayerType { 0 };
  BYTE bReserved { 0 };
  DWORD dwLayerMask { 0 };
  DWORD dwVisibleMask { 0 };
  DWORD dwDamageMask { 0 };
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

enum : DWORD {
  PFD_DOUBLEBUFFER = 0x00000001,
  PFD_STEREO = 0x00000002,
  PFD_DRAW_TO_WINDOW = 0x00000004,
  PFD_DRAW_TO_BITMAP = 0x00000008,
  PFD_SUPPORT_GDI = 0x00000010,
  PFD_SUPPORT_OPENGL = 0x00000020,
  PFD_GENERIC_FORMAT = 0x00000040,
  PFD_NEED_PALETTE = 0x00000080,
  PFD_SWAP_EXCHANGE = 0x00000200,
  PFD_GENERIC_ACCELERATED = 0x00001000,
  PFD_DEPTH_DONTCARE = 0x20000000,
  PFD_DOUBLEBUFFER_DONTCARE = 0x40000000,
};
enum : BYTE { PFD_TYPE_RGBA = 0, PFD_TYPE_COLORINDEX = 1 };
enum : BYTE { PFD_MAIN_PLANE = 0 };

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
int GetPixelFormat(HDC dc);
HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
PROC wglGetProcAddress(LPCSTR name);
BOOL SwapBuffers(HDC dc);
// SwapBuffers for a caller that has just read the whole back buffer (glReadPixels of the client
// size, GL_BGRA bytes, rows bottom-up without padding): the window shows those pixels instead
// of the buffer being read a second time. Pixels of another size than the buffers' are not
// taken: the back buffer is read as SwapBuffers reads it.
BOOL gl_swap_buffers_showing(HDC dc, const void* rows, int width, int height);

// Test seam: the next count calls of the named entry point fail as a driver without a suitable
// format or context fails them (ChoosePixelFormat 0, SetPixelFormat FALSE, wglCreateContext
// null) before looking at their arguments; count 0 ends the failures. Any thread.
enum class GlFailingCall { ChoosePixelFormat, SetPixelFormat, CreateContext };
void gl_fail_next_calls(GlFailingCall call, int count);
