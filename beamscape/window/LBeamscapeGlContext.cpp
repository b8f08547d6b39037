// LBeamscape: the device context's pixel format and the GL context.

#include "beamscape/window/LBeamscape.h"

#include <cstdlib>

#include "platform/ui/core/MessageBox.h"

namespace {

constexpr char kUnexpectedGlFailure[] = "Unexpected OpenGL failure! (471)";
constexpr char kGlFailureCaption[] = "Beamscape";
constexpr BYTE kColourBits = 32;

} // namespace

bool LBeamscape::SetUpDeviceAndContext()
{
  const HWND owner = ::GetParent(m_hWnd);
  dc = ::GetDC(m_hWnd);
  if (!dc)
    return FailCreation("the window has no device context");

  // Colour only: no depth, stencil or accumulation buffer.
  PIXELFORMATDESCRIPTOR request;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  if (pars.o_force_generic_opengl)
    request.dwFlags |= PFD_GENERIC_FORMAT;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = kColourBits;
  int format = 0;
  for (int attempt = 0; attempt <= kPixelFormatRetries && !format; ++attempt)
    format = ::ChoosePixelFormat(dc, &request);
  if (!format)
    return FailCreation("no OpenGL pixel format is offered for the window");

  // A driver may answer a request for the generic renderer with an accelerated format.
  if (pars.o_force_generic_opengl) {
    PIXELFORMATDESCRIPTOR chosen;
    if (DescribePixelFormat(dc, format, sizeof(chosen), &chosen) && (chosen.dwFlags & request.dwFlags) != request.dwFlags) {
      const int generic = FindGenericPixelFormat(dc, request);
      if (generic)
        format = generic;
    }
  }

  if (!::SetPixelFormat(dc, format, &request)) {
    FailCreation("the pixel format could not be set");
    ::MessageBoxA(owner, kUnexpectedGlFailure, kGlFailureCaption, MB_OK | MB_ICONERROR);
    return false;
  }
  if (!CreateGlContext())
    return FailCreation("no OpenGL context could be made for the window");
  return true;
}

int LBeamscape::FindGenericPixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR& request)
{
  PIXELFORMATDESCRIPTOR d;
  const int count = DescribePixelFormat(dc, 1, sizeof(d), &d);
  int best = 0;
  int bestDistance = 0;
  int bestBits = 0;
  for (int i = 1; i <= count; ++i) {
    if (!DescribePixelFormat(dc, i, sizeof(d), &d))
      continue;
    if ((d.dwFlags & request.dwFlags) != request.dwFlags || d.iPixelType != request.iPixelType ||
        d.cAlphaBits < request.cAlphaBits || d.cAccumBits < request.cAccumBits || d.cDepthBits < request.cDepthBits)
      continue;
    const int distance = std::abs(int(d.cColorBits) - int(request.cColorBits));
    const int bits = d.cColorBits + d.cAlphaBits + d.cAccumBits + d.cDepthBits + d.cStencilBits;
    if (!best || distance < bestDistance || (distance == bestDistance && bits < bestBits)) {
      best = i;
      bestDistance = distance;
      bestBits = bits;
    }
  }
  return best;
}

bool LBeamscape::CreateGlContext()
{
  DeleteGlContext();
  glContext = wglCreateContext(dc);
  if (!glContext)
    return false;
  if (!MakeCurrent()) {
    DeleteGlContext();
    return false;
  }
  RECT client {};
  GetClientRect(&client);
  SetupViewport(client.right - client.left, client.bottom - client.top);
  if (!OnGlReady()) {
    DeleteGlContext();
    return false;
  }
  return true;
}

void LBeamscape::DeleteGlContext()
{
  StopTimer();
  if (!glContext)
    return;
  // The hook and the texture names belong to this context: make it current for them.
  const bool current = MakeCurrent();
  OnGlRelease();
  glReady = false;
  for (Texture& t : textures) {
    if (t.name && current)
      gl->DeleteTextures(1, &t.name);
    t.name = 0;
    t.valid = false;
  }
  if (wglGetCurrentContext() == glContext)
    wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(glContext);
  glContext = nullptr;
}

bool LBeamscape::MakeCurrent()
{
  if (!dc || !glContext)
    return false;
  // Also when the context is current already: making it current is where the GL layer gives
  // the window's buffers a changed client size, before the frame is drawn into them.
  return wglMakeCurrent(dc, glContext) != FALSE;
}
