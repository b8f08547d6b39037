#pragma once
// The application object: one per process, made as a global before the entry function. Its
// Run is the message loop: idle work (OnIdle) while the queue is empty, PreTranslateMessage
// for every message from the window up to the main window, then translation and dispatch;
// WM_QUIT ends it through ExitInstance. UI thread only.

#include <string>
#include <vector>

#include "platform/ui/framework/CWnd.h"

// The framework's exit command (File > Exit), handled by the application object.
constexpr UINT ID_APP_EXIT = 0xE141;

class CWinApp : public CCmdTarget {
public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  LPCSTR m_pszAppName { nullptr };
  LPCSTR m_pszRegistryKey { nullptr };
  LPCSTR m_pszProfileName { nullptr };
  CWnd* m_pMainWnd { nullptr };
  HINSTANCE m_hInstance { nullptr };
  LPSTR m_lpCmdLine { nullptr };
  int m_nCmdShow { SW_SHOWNORMAL };
  // The arguments in the program's code page (converted from UTF-8 by AfxWinMain).
  int m_argc { 0 };
  char** m_argv { nullptr };
  MSG m_msgCur {};

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return int(m_msgCur.wParam); }
  virtual int Run();
  // Idle work with a count from 0 since the queue ran empty; true asks for more calls.
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Takes one message (waiting for it) and handles it; false at WM_QUIT.
  virtual BOOL PumpMessage();
  virtual BOOL IsIdleMessage(MSG* msg);

  void SetRegistryKey(LPCSTR key);
  CWnd* GetMainWnd() const { return m_pMainWnd; }

  // ID_APP_EXIT: asks the main window to close (WM_CLOSE), which may refuse.
  void OnAppExit();

protected:
  DECLARE_MESSAGE_MAP()

private:
  std::string m_appName;
  std::string m_registryKey;
  std::string m_commandLine;
  std::vector<std::string> m_args;
  std::vector<char*> m_argPointers;
  POINT m_lastMousePoint { -1, -1 };
  UINT m_lastMouseMessage { 0 };
  friend int AfxWinMain(int argc, char** argv);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Runs the application object: InitInstance, then Run, or ExitInstance when it failed.
int AfxWinMain(int argc, char** argv);
// The framework start-up calls of the application; nothing to do here.
inline void AfxEnableControlContainer() {}
inline BOOL AfxInitRichEdit2() { return TRUE; }
