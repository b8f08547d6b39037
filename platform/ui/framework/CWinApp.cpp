#include "platform/ui/framework/CWinApp.h"

#include <string>

#include "platform/fs/NativeNames.h"
#include "platform/ui/backend/UiDefaultBackend.h"
#include "platform/ui/controls/StandardControls.h"

namespace {

CWinApp* g_app = nullptr; // the one application object; set by its constructor

constexpr UINT kSystemTimer = 0x0118; // the caret's blink: not a reason to leave idle

} // namespace

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

CWinApp::CWinApp(LPCSTR appName)
{
  if (appName) {
    m_appName = appName;
    m_pszAppName = m_appName.c_str();
  }
  g_app = this;
}

CWinApp::~CWinApp()
{
  if (g_app == this)
    g_app = nullptr;
}

void CWinApp::SetRegistryKey(LPCSTR key)
{
  m_registryKey = key ? key : "";
  m_pszRegistryKey = m_registryKey.c_str();
  m_pszProfileName = m_pszAppName;
}

BOOL CWinApp::OnIdle(LONG count)
{
  if (count <= 0)
    return TRUE;
  // Temporary objects made for handles while messages were handled go now.
  CWnd::DeleteTempMap();
  CGdiObject::DeleteTempMap();
  return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
  HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* wnd = CWnd::FromHandlePermanent(h))
      if (wnd->PreTranslateMessage(msg))
        return TRUE;
    if (h == stop)
      break;
  }
  return FALSE;
}

BOOL CWinApp::PumpMessage()
{
  if (!::GetMessageA(&m_msgCur, nullptr, 0, 0))
    return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinApp::IsIdleMessage(MSG* msg)
{
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    // A move to where the mouse already was does not end idle time.
    const bool same = msg->message == m_lastMouseMessage && msg->pt.x == m_lastMousePoint.x && msg->pt.y == m_lastMousePoint.y;
    m_lastMousePoint = msg->pt;
    m_lastMouseMessage = msg->message;
    return same ? FALSE : TRUE;
  }
  return msg->message != WM_PAINT && msg->message != kSystemTimer;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

void CWinApp::OnAppExit()
{
  if (m_pMainWnd && m_pMainWnd->m_hWnd)
    m_pMainWnd->SendMessage(WM_CLOSE);
}

int CWinApp::Run()
{
  bool idle = true;
  LONG idleCount = 0;
  MSG peek;
  for (;;) {
    while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++))
        idle = false;
    }
    do {
      if (!PumpMessage())
        return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

int AfxWinMain(int argc, char** argv)
{
  CWinApp* app = AfxGetApp();
  if (!app)
    return -1;
  // The window layer's parts that the program chooses: the standard controls and the backend.
  ui_install_standard_controls();
  ui_install_default_backend();
  // The desktop hands the arguments over as the bytes of names on disk (UTF-8, from a file
  // manager's "Open with" too); inside the program every name is in its code page. They are
  // converted once, here, as names: what the code page lacks (and a byte that is not UTF-8) is
  // carried, so each argument leads back to exactly the file it named.
  app->m_args.clear();
  for (int i = 0; i < argc && argv && argv[i]; ++i)
    app->m_args.push_back(fs_ansi_from_utf8(argv[i]));
  app->m_argPointers.clear();
  for (std::string& a : app->m_args)
    app->m_argPointers.push_back(a.data());
  app->m_argPointers.push_back(nullptr);
  app->m_argc = int(app->m_args.size());
  app->m_argv = app->m_argPointers.data();
  app->m_commandLine.clear();
  for (std::size_t i = 1; i < app->m_args.size(); ++i) {
    if (i > 1)
      app->m_commandLine += ' ';
    app->m_commandLine += app->m_args[i];
  }
  app->m_lpCmdLine = app->m_commandLine.data();
  if (!app->InitInstance()) {
    if (app->m_pMainWnd)
      app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}
