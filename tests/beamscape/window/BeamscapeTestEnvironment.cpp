// The one environment of the visualisation tests (BeamscapeTestSupport.h).

#include "platform/gl/WinGL.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

namespace {

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new BeamscapeEnvironment);

// Loads the GL driver once with a context of its own and keeps its libraries mapped for the whole
// run: a test that makes and ends a window before pinning them would otherwise leave what the
// driver keeps for its life under an unloaded, unnamed module, past the leak check's suppressions.
class DriverPinEnvironment : public testing::Environment {
public:
  void SetUp() override
  {
    WNDCLASSA wc {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "DriverPinWnd";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "DriverPinWnd", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
      return;
    HDC dc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    const int format = dc ? ChoosePixelFormat(dc, &pfd) : 0;
    if (format && SetPixelFormat(dc, format, &pfd)) {
      if (HGLRC rc = wglCreateContext(dc)) {
        pin_driver_libraries();
        wglDeleteContext(rc);
      }
    }
    if (dc)
      ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
  }
};

[[maybe_unused]] testing::Environment* const g_driverPins = testing::AddGlobalTestEnvironment(new DriverPinEnvironment);

} // namespace
