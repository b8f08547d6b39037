#pragma once
// CChildView: the client window of the main frame. It makes the process's one-time parameter
// set-up, creates the one visualisation window as its child filling it, reads the command line,
// keeps the visualisation sized, and releases it when it is destroyed. It is the first receiver
// of the main menu's commands, nearly all of which it forwards to the visualisation window, and
// of the keys, which it offers to the frame, then to the visualisation, then takes F12 itself.
// UI thread only.

#include <string>
#include <vector>

#include "beamscape/window/LBeamscapeDsp.h"
#include "platform/ui/framework/CWnd.h"

class CCmdUI;

class CChildView : public CWnd {
public:
  // What the argument vector asks for. Options are '-' or '/' and exactly one letter, in any
  // case: D disable, F full screen, M one more window mode, O play once, T always on top; any
  // other letter is a usage error, which ends the parsing. Everything else is a path.
  struct CommandLine {
    bool disable { false };
    bool fullScreen { false };
    bool playOnce { false };
    bool topmost { false };
    int windowModes { 0 };
    bool usage { false };
    std::vector<std::string> paths;
  };
  // Parses argv[1..argc-1].
  static CommandLine ParseCommandLine(int argc, const char* const* argv);
  // The usage box's text for the program's file name.
  static std::string UsageText(const char* programName);
  // Whether a program path names the player ("NzqPlay.exe", in any case), which opens "Shows"
  // when started without arguments.
  static bool IsPlayerProgramName(const char* path);
  static constexpr const char* kPlayerProgramName = "NzqPlay.exe";
  static constexpr const char* kPlayerShowsFolder = "Shows";

  // The fixed resolutions of View, in command order (33201..33209).
  struct Resolution {
    int width;
    int height;
  };
  static constexpr Resolution kResolutions[] = { { 320, 240 }, { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 800 },
    { 1280, 1024 }, { 1440, 900 }, { 1600, 1200 }, { 1920, 1080 } };

  CChildView() = default;
  // Releases whatever is still held.
  ~CChildView() override;

  // The framework's creation, then the parameter set-up (once per process), the visualisation
  // window and the command line. FALSE only when the framework's creation fails; a visualisation
  // window that cannot be made closes the program.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
    void* context = nullptr) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // The visualisation, or null before creation succeeded and after the view's destruction.
  LBeamscapeDsp* Beamscape() const { return beamscape.Data(); }
  // Whether the visualisation is there and shows itself as a child of the view (not full screen).
  bool VisualisationIsChild() const;
  // Makes the visualisation's client area width x height (both 1..9999), resizing the window
  // that holds it.
  void ResizeTo(int width, int height);

  AMem<LBeamscapeDsp> beamscape;

protected:
  void OnPaint();
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  BOOL OnEraseBkgnd(CDC* dc);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnSysChar(UINT ch, UINT repeat, UINT flags);

  // File.
  void OnFileOpen();
  void OnFileClose();
  void OnFileCloseAll();
  void OnFileSelectDsps();
  void OnFileRecord();
  void OnFileConvert();
  void OnFileWriteAvi();
  void OnUpdateRecord(CCmdUI* item);
  void OnUpdateWriteAvi(CCmdUI* item);
  // Edit.
  void OnEditCut();
  void OnEditCopy();
  void OnEditPaste();
  void OnEditProperties();
  void OnEditResetFileDefaults();
  void OnEditResetGenericDefaults();
  void OnUpdateEditCut(CCmdUI* item);
  // View.
  void OnResolution(UINT id);
  void OnCustomResolution();
  void OnViewInfos();
  void OnViewInfoTimecode();
  void OnViewInfoDspTimecode();
  void OnViewInfoLaserFps();
  void OnViewInfoPcFps();
  void OnUpdateViewInfos(CCmdUI* item);
  void OnUpdateViewInfoTimecode(CCmdUI* item);
  void OnUpdateViewInfoDspTimecode(CCmdUI* item);
  void OnUpdateViewInfoLaserFps(CCmdUI* item);
  void OnUpdateViewInfoPcFps(CCmdUI* item);
  // Play.
  void OnPlayPause();
  void OnPlayStop();
  void OnPlayMute();
  void OnPlayNextFile();
  void OnPlayPreviousFile();
  void OnPlayStep(UINT id);
  void OnUpdatePlayPause(CCmdUI* item);
  void OnUpdatePlayMute(CCmdUI* item);
  void OnUpdateSeveralFiles(CCmdUI* item);
  // Special.
  void OnVisualization();
  void OnSendNetTimecode();
  void OnSyncNetTimecode();
  void OnUpdateVisualization(CCmdUI* item);
  void OnUpdateSendNetTimecode(CCmdUI* item);
  void OnUpdateSyncNetTimecode(CCmdUI* item);
  // The rules shared by several items.
  void OnUpdateHasFiles(CCmdUI* item);
  void OnUpdateNotBusy(CCmdUI* item);

  DECLARE_MESSAGE_MAP()

private:
  // Steps 5 to 8 of the creation: paths, the usage box, the options.
  void ApplyCommandLine();
  // Whether the frame or the visualisation takes a system key.
  bool TakeSysKey(UINT key, UINT repeat, UINT flags);

  // A system key that was taken does one thing: the character it makes (next in the queue, or
  // met by the modal loop of the key's own action) does not also open a menu by its mnemonic.
  bool m_inSysKey { false };
  bool m_dropSysChar { false };
};
