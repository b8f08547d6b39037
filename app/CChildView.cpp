/*
 * Connects the main window's menu, keys and window messages to one visualisation object held in
 * beamscape. Create builds that object and applies the command line only once it exists; if it
 * cannot be made, the program is asked to close. After that the message map sends a command to a
 * small handler that tests beamscape and passes the call on, while update handlers read the
 * object's state to enable or tick menu items. The tests matter because messages can arrive before
 * Create has filled beamscape and after OnDestroy has cleared it. Sizing, erasing, keys and the
 * wheel also ask VisualisationIsChild, since the visualisation can leave the view.
 */
#include "app/CChildView.h"

#include <sys/auxv.h>

#include <iterator>
#include <utility>

#include "app/AppResourceIds.h"
#include "app/CCustomResolutionDialog.h"
#include "app/COBPreviewApp.h"
#include "app/CSkinFrame.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "net/LNetTimecode.h"
#include "net/LVisualizationOutput.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/framework/CPaintDC.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"
#include "system/modules/SysUtilities.h"

namespace {

// Same text as kTitle but another role: this one goes to set_beamscape_settings_path, so rewording
// the window title must not touch it.
constexpr char kSettingsPath[] = "Nzq Creator";
constexpr char kTitle[] = "Nzq Creator";

// The one-time parameter set-up of the process.
bool g_parametersSetUp = false;

// What a user can do about a visualisation window that cannot be made (a missing display is
// found before, by the application object).
constexpr char kWhyNoVisualisation[] = "check that the display has a working OpenGL driver";

// The usage box: the program's name goes between the two parts. The blanks widen the box.
constexpr char kUsageBefore[] = "Usage: ";
constexpr char kUsageAfter[] = " [<options>] [<nzq-file>...]\n\nOptions:"
                               "                                     "
                               "\n\n  -d\tDisable Window\n  -f\tFull Screen\n  -o\tPlay (Nzq) once, then exit\n  -t\tAlways On Top\n";

// Step flags of Play > Beginning .. Previous Frame (33305..33312): 1 start, 2 end, 4 on, 8 back,
// with 0x20 two seconds and 0x40 one frame instead of half a second.
constexpr int kStepFlags[] = { 1, 2, 4, 8, 0x24, 0x28, 0x44, 0x48 };

// The largest size a resolution may ask for.
constexpr int kMaxResolution = 9999;

// A null path counts as an empty one. The result is copied into a std::string so that it outlives
// the temporary XAFsName.
std::string NamePart(const char* path) { return XAFsName<char>(path ? path : "").NamePart().CStr(); }

} // namespace

// The two command ranges rely on consecutive ids: OnResolution and OnPlayStep subtract the first
// id to get an index, so the ids must keep the order of kResolutions and kStepFlags.
BEGIN_MESSAGE_MAP(CChildView, CWnd)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_ERASEBKGND()
ON_WM_MOUSEWHEEL()
ON_WM_SYSCHAR()
// File
ON_COMMAND(IDM_FILE_OPEN, OnFileOpen)
ON_UPDATE_COMMAND_UI(IDM_FILE_OPEN, OnUpdateNotBusy)
ON_COMMAND(IDM_FILE_CLOSE, OnFileClose)
ON_UPDATE_COMMAND_UI(IDM_FILE_CLOSE, OnUpdateHasFiles)
ON_COMMAND(IDM_FILE_CLOSE_ALL, OnFileCloseAll)
ON_UPDATE_COMMAND_UI(IDM_FILE_CLOSE_ALL, OnUpdateHasFiles)
ON_COMMAND(IDM_FILE_SELECT_DSPS, OnFileSelectDsps)
ON_UPDATE_COMMAND_UI(IDM_FILE_SELECT_DSPS, OnUpdateNotBusy)
ON_COMMAND(IDM_FILE_RECORD, OnFileRecord)
ON_UPDATE_COMMAND_UI(IDM_FILE_RECORD, OnUpdateRecord)
ON_COMMAND(IDM_FILE_CONVERT, OnFileConvert)
ON_UPDATE_COMMAND_UI(IDM_FILE_CONVERT, OnUpdateNotBusy)
ON_COMMAND(IDM_FILE_WRITE_AVI, OnFileWriteAvi)
ON_UPDATE_COMMAND_UI(IDM_FILE_WRITE_AVI, OnUpdateWriteAvi)
// Exit itself is the application's.
ON_UPDATE_COMMAND_UI(ID_APP_EXIT, OnUpdateNotBusy)
// Edit
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCut)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(IDM_EDIT_PROPERTIES, OnEditProperties)
ON_COMMAND(IDM_EDIT_RESET_FILE_DEFAULTS, OnEditResetFileDefaults)
ON_COMMAND(IDM_EDIT_RESET_GENERIC_DEFAULTS, OnEditResetGenericDefaults)
// View (Always On Top, Full Screen, Caption/Frame and Playback Control are the frame's)
ON_COMMAND_RANGE(IDM_VIEW_320X240, IDM_VIEW_1920X1080, OnResolution)
ON_COMMAND(IDM_VIEW_CUSTOM_RESOLUTION, OnCustomResolution)
ON_COMMAND(IDM_VIEW_INFOS, OnViewInfos)
ON_UPDATE_COMMAND_UI(IDM_VIEW_INFOS, OnUpdateViewInfos)
ON_COMMAND(IDM_VIEW_INFO_TIMECODE, OnViewInfoTimecode)
ON_UPDATE_COMMAND_UI(IDM_VIEW_INFO_TIMECODE, OnUpdateViewInfoTimecode)
ON_COMMAND(IDM_VIEW_INFO_DSP_TIMECODE, OnViewInfoDspTimecode)
ON_UPDATE_COMMAND_UI(IDM_VIEW_INFO_DSP_TIMECODE, OnUpdateViewInfoDspTimecode)
ON_COMMAND(IDM_VIEW_INFO_LASER_FPS, OnViewInfoLaserFps)
ON_UPDATE_COMMAND_UI(IDM_VIEW_INFO_LASER_FPS, OnUpdateViewInfoLaserFps)
ON_COMMAND(IDM_VIEW_INFO_PC_FPS, OnViewInfoPcFps)
ON_UPDATE_COMMAND_UI(IDM_VIEW_INFO_PC_FPS, OnUpdateViewInfoPcFps)
// Play
ON_COMMAND(IDM_PLAY_PLAY_PAUSE, OnPlayPause)
ON_UPDATE_COMMAND_UI(IDM_PLAY_PLAY_PAUSE, OnUpdatePlayPause)
ON_COMMAND(IDM_PLAY_STOP, OnPlayStop)
ON_UPDATE_COMMAND_UI(IDM_PLAY_STOP, OnUpdateHasFiles)
ON_COMMAND(IDM_PLAY_MUTE, OnPlayMute)
ON_UPDATE_COMMAND_UI(IDM_PLAY_MUTE, OnUpdatePlayMute)
ON_COMMAND(IDM_PLAY_NEXT_FILE, OnPlayNextFile)
ON_UPDATE_COMMAND_UI(IDM_PLAY_NEXT_FILE, OnUpdateSeveralFiles)
ON_COMMAND(IDM_PLAY_PREVIOUS_FILE, OnPlayPreviousFile)
ON_UPDATE_COMMAND_UI(IDM_PLAY_PREVIOUS_FILE, OnUpdateSeveralFiles)
ON_COMMAND_RANGE(IDM_PLAY_BEGINNING, IDM_PLAY_PREVIOUS_FRAME, OnPlayStep)
ON_UPDATE_COMMAND_UI_RANGE(IDM_PLAY_BEGINNING, IDM_PLAY_PREVIOUS_FRAME, OnUpdateHasFiles)
// Special
ON_COMMAND(IDM_SPECIAL_VISUALIZATION, OnVisualization)
ON_UPDATE_COMMAND_UI(IDM_SPECIAL_VISUALIZATION, OnUpdateVisualization)
ON_COMMAND(IDM_SPECIAL_SEND_NETTIMECODE, OnSendNetTimecode)
ON_UPDATE_COMMAND_UI(IDM_SPECIAL_SEND_NETTIMECODE, OnUpdateSendNetTimecode)
ON_COMMAND(IDM_SPECIAL_SYNC_NETTIMECODE, OnSyncNetTimecode)
ON_UPDATE_COMMAND_UI(IDM_SPECIAL_SYNC_NETTIMECODE, OnUpdateSyncNetTimecode)
END_MESSAGE_MAP()

CChildView::~CChildView() { beamscape.Clear(); }

BOOL CChildView::PreCreateWindow(CREATESTRUCT& cs)
{
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  // The client edge set above replaces the thin border; with both styles the view would carry two
  // frames.
  cs.style &= ~LONG(WS_BORDER);
  // Replaces whatever class the base call chose, so it has to come after it. A system colour used
  // as a class brush is passed as its index plus one, because zero would mean no brush.
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW),
    reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1)), nullptr);
  return cs.lpszClass ? TRUE : FALSE;
}

// ---- the command line

CChildView::CommandLine CChildView::ParseCommandLine(int argc, const char* const* argv)
{
  CommandLine line;
  // Stops at a null entry as well as at argc, so a null argv or an argc of 0 gives an empty
  // result.
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    const char* arg = argv[i];
    // The tests run left to right, so an empty argument ends at arg[0] and nothing behind its
    // terminator is read. "-f" and "/f" are options; "-full", a lone "-" and "/data/a.nzq" fail
    // the length test and become paths.
    const bool option = (arg[0] == '-' || arg[0] == '/') && arg[1] != '\0' && arg[2] == '\0';
    if (!option) {
      line.paths.emplace_back(arg);
      continue;
    }
    // The cast keeps a byte above 127 from turning negative where char is signed.
    switch (str_upper(static_cast<unsigned char>(arg[1]))) {
    case 'D':
      line.disable = true;
      break;
    case 'F':
      line.fullScreen = true;
      break;
    case 'M':
      // Counted rather than set: "-m -m" gives 2, and the count is what the frame is sent.
      ++line.windowModes;
      break;
    case 'O':
      line.playOnce = true;
      break;
    case 'T':
      line.topmost = true;
      break;
    default:
      line.usage = true;
      // What was gathered so far is kept: "-f a.nzq -x b.nzq" returns fullScreen, the path a.nzq
      // and usage, and b.nzq is never looked at.
      return line;
    }
  }
  return line;
}

std::string CChildView::UsageText(const char* programName)
{
  return std::string(kUsageBefore) + (programName ? programName : "") + kUsageAfter;
}

bool CChildView::IsPlayerProgramName(const char* path)
{
  // Only the name part is compared, so the folder does not matter: "/opt/nzqplay.EXE" matches. A
  // null path becomes an empty name and does not.
  return str_equal_nocase(NamePart(path).c_str(), kPlayerProgramName);
}

namespace {

// Whether the program was started as the player: its file is named so, or it was started through
// a link of that name (the kernel's record of the path it executed; the module path names the
// link's target).
bool StartedAsPlayer()
{
  if (CChildView::IsPlayerProgramName(XAFsName<char>::ConstructModuleFileName(nullptr).CStr()))
    return true;
  // getauxval returns 0 when the entry is absent, which becomes the null pointer tested below.
  const char* executed = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return executed && CChildView::IsPlayerProgramName(executed);
}

} // namespace

// Uses beamscape without testing it, so it may be called only after the visualisation was made;
// Create leaves earlier when it was not.
void CChildView::ApplyCommandLine()
{
  CWinApp* app = AfxGetApp();
  const int argc = app ? app->m_argc : 0;
  const char* const* argv = app ? app->m_argv : nullptr;
  const CommandLine line = ParseCommandLine(argc, argv);

  // Paths are appended to the playlist in their order, also those before a bad option.
  for (const std::string& path : line.paths)
    beamscape->OpenPaths(path.c_str(), false);
  // The box has no owner window and blocks until it is dismissed; the options read before the bad
  // one are still applied below.
  if (line.usage) {
    const std::string program = NamePart(argc > 0 && argv ? argv[0] : nullptr);
    MessageBoxA(nullptr, UsageText(program.c_str()).c_str(), program.c_str(), MB_OK);
  }
  // Counts all arguments, not just paths: the player started with "-f" alone does not open the
  // folder.
  if (argc <= 1 && StartedAsPlayer())
    beamscape->OpenPaths(kPlayerShowsFolder, false);

  CWnd* main = AfxGetMainWnd();
  // The cast gives null when there is no main window or it is of another type; the options are
  // then dropped, while the paths above are already opened.
  if (CSkinFrame* frame = dynamic_cast<CSkinFrame*>(main)) {
    // In this order; the messages are handled once the frame's creation is over.
    if (line.disable && GetWindowsVersionClass() >= std::int32_t(WindowsVersionClass::NtModern))
      frame->ModifyStyleEx(0, WS_EX_NOACTIVATE);
    if (line.topmost)
      frame->PostMessage(WM_SKINFRAME_TOPMOST, 1);
    if (line.windowModes > 0)
      frame->PostMessage(WM_SKINFRAME_WINDOWMODE, WPARAM(line.windowModes));
    if (line.fullScreen)
      frame->PostMessage(WM_SKINFRAME_FULLSCREEN, 1);
    // Called directly, unlike the posted requests around it, so it takes effect before any of them
    // is handled.
    if (line.playOnce)
      frame->SetCloseAtEnd();
    if (line.disable)
      frame->PostMessage(WM_SKINFRAME_ENABLE, 0);
  }
  // Posted last, so it queues behind the option messages above.
  if (line.usage && main)
    main->PostMessage(WM_CLOSE);
}

BOOL CChildView::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context)
{
  // The view's own window must exist first, because the visualisation is created as its child.
  if (!CWnd::Create(className, windowName, style, rect, parent, id, context))
    return FALSE;

  // The flag belongs to the process, not to the view, so a second view skips the block. The
  // settings path is set before the parameters are registered; keep that order.
  if (!g_parametersSetUp) {
    g_parametersSetUp = true;
    set_beamscape_settings_path(kSettingsPath);
    register_beamscape_parameters(nullptr); // below the node "Beamscape" by their paths
  }

  if (LBeamscapeDsp* window = beamscape.New()) {
    window->SetTitle(kTitle);
    if (!window->CreateAsChild(this, nullptr)) {
      // The text is asked of the window object, so it is fetched and reported before Clear lets go
      // of that object; window must not be used afterwards.
      const char* failure = window->GetCreateFailure();
      COBPreviewApp::ReportStartFailure(failure ? failure : "the visualisation window could not be created", kWhyNoVisualisation);
      beamscape.Clear();
    }
  } else {
    COBPreviewApp::ReportStartFailure("the visualisation window could not be created", "out of memory");
  }

  // Without the visualisation there is nothing to show: the program closes, no option applied.
  if (beamscape.IsNull()) {
    // Posted, not sent, because the main window may still be in the middle of its own creation.
    if (CWnd* main = AfxGetMainWnd())
      main->PostMessage(WM_CLOSE);
    // The view's window itself was made, so the caller sees success and the program ends through
    // the posted WM_CLOSE rather than through a failed creation.
    return TRUE;
  }
  ApplyCommandLine();
  return TRUE;
}

// ---- window handlers

bool CChildView::VisualisationIsChild() const
{
  // The state is read from the window's style on each call, so there is no separate full screen
  // flag to keep in step. The pointer is tested first because the other two tests go through it.
  return beamscape && beamscape->m_hWnd && (beamscape->GetStyle() & WS_CHILD);
}

void CChildView::OnSize(UINT type, int cx, int cy)
{
  CWnd::OnSize(type, cx, cy);
  // The guard covers a size message that comes during creation, before beamscape is filled, and
  // keeps a full screen visualisation from being shrunk to the view's area.
  if (VisualisationIsChild())
    beamscape->MoveWindow(0, 0, cx, cy, TRUE);
}

BOOL CChildView::OnEraseBkgnd(CDC* dc)
{
  // The child covers the whole client area, so a fill here would only be painted over.
  if (VisualisationIsChild())
    return FALSE;
  // While the visualisation shows itself full screen the view is black.
  RECT client {};
  GetClientRect(&client);
  // A stock brush belongs to the system and is not deleted here.
  if (dc)
    ::FillRect(dc->m_hDC, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  return TRUE;
}

// The local looks unused but has to stay: its constructor and destructor begin and end the
// painting, and without them the area would stay invalid and WM_PAINT would keep coming.
void CChildView::OnPaint()
{
  // The visualisation paints itself; the view only validates its area.
  CPaintDC dc(this);
}

void CChildView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
  // Without a visualisation the key is dropped and does not reach the base class either.
  if (!beamscape)
    return;
  if (CSkinFrame* frame = dynamic_cast<CSkinFrame*>(AfxGetMainWnd()); frame && frame->OnFrameKey(key, repeat, flags))
    return;
  if (VisualisationIsChild() && beamscape->OnKey(key, repeat, flags))
    return;
  // Tested last, so the frame or the visualisation can claim F12 first. It opens the same dialog
  // as the menu command.
  if (key == VK_F12) {
    OnCustomResolution();
    return;
  }
  CWnd::OnKeyDown(key, repeat, flags);
}

void CChildView::OnSysKeyDown(UINT key, UINT repeat, UINT flags)
{
  if (!beamscape)
    return;
  // Alt+S opens Select DSPs, and not the Special menu over it as well; Alt alone, or F10, and
  // then S still opens that menu.
  m_dropSysChar = false;
  // The key's action may run a modal loop in which another system key enters this method again.
  // Restoring the earlier value, not false, keeps the flag set until the outermost call is over:
  // the inner call saves and restores true, the outer one false.
  const bool outer = m_inSysKey;
  m_inSysKey = true;
  const bool taken = TakeSysKey(key, repeat, flags);
  m_inSysKey = outer;
  if (taken) {
    // Set only after the action has returned, for a character still waiting in the queue. The
    // reset at the top of the next system key keeps an unused mark from swallowing a later
    // character.
    m_dropSysChar = true;
    return;
  }
  CWnd::OnSysKeyDown(key, repeat, flags);
}

bool CChildView::TakeSysKey(UINT key, UINT repeat, UINT flags)
{
  if (CSkinFrame* frame = dynamic_cast<CSkinFrame*>(AfxGetMainWnd()); frame && frame->OnFrameKey(key, repeat, flags))
    return true;
  return beamscape && VisualisationIsChild() && beamscape->OnSysKey(key, repeat, flags);
}

BOOL CChildView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
  // The point is handed on unconverted. A wheel message the visualisation declines goes to the
  // base class.
  if (VisualisationIsChild() && beamscape->OnWheel(flags, delta, point.x, point.y))
    return TRUE;
  return CWnd::OnMouseWheel(flags, delta, point);
}

void CChildView::OnSysChar(UINT ch, UINT repeat, UINT flags)
{
  // Alt+Enter is a key of the frame: its character would only beep.
  if (ch == '\r')
    return;
  // While a key's action is running, characters are dropped without touching the mark. Otherwise
  // exchange reads and clears it in one step, so after Alt+S the "s" is dropped and the next
  // character passes.
  if (m_inSysKey || std::exchange(m_dropSysChar, false))
    return;
  CWnd::OnSysChar(ch, repeat, flags);
}

void CChildView::OnDestroy()
{
  // The last reference: the visualisation closes its files, stops its sound and clients, and
  // destroys its window.
  beamscape.Clear();
  CWnd::OnDestroy();
}

// ---- File

void CChildView::OnFileOpen()
{
  if (beamscape)
    beamscape->OnOpen(false);
}

void CChildView::OnFileClose()
{
  if (beamscape)
    beamscape->CloseCurrent();
}

void CChildView::OnFileCloseAll()
{
  if (beamscape)
    beamscape->CloseAll(false);
}

void CChildView::OnFileSelectDsps()
{
  if (beamscape)
    beamscape->SelectDsps(true);
}

void CChildView::OnFileRecord()
{
  if (beamscape)
    beamscape->OnRecord();
}

void CChildView::OnFileConvert()
{
  if (beamscape)
    beamscape->OnConvert();
}

void CChildView::OnFileWriteAvi()
{
  if (beamscape)
    beamscape->OnWriteAvi(XAString<char>());
}

void CChildView::OnUpdateRecord(CCmdUI* item)
{
  // Needs an idle visualisation and at least one name in dspNames. Without a visualisation the
  // item is left as it was.
  if (beamscape)
    item->Enable(!beamscape->busy && beamscape->dspNames.GetSize() > 0);
}

void CChildView::OnUpdateWriteAvi(CCmdUI* item)
{
  if (beamscape)
    item->Enable(beamscape->CanWriteAvi());
}

// ---- Edit

void CChildView::OnEditCut()
{
  if (beamscape)
    beamscape->CutFrame();
}

void CChildView::OnEditCopy()
{
  if (beamscape)
    beamscape->CopyFrame();
}

void CChildView::OnEditPaste()
{
  if (beamscape)
    beamscape->PasteBackground();
}

void CChildView::OnEditProperties()
{
  if (beamscape)
    beamscape->ShowParameters();
}

// Mask 1: the picture, fog, scanner and beam parameters with the backgrounds.
void CChildView::OnEditResetFileDefaults()
{
  if (beamscape)
    beamscape->ResetParameters(true, 1);
}

void CChildView::OnEditResetGenericDefaults()
{
  // Same mask as the file reset; only the first argument differs, true for the file's defaults and
  // false for the generic ones.
  if (beamscape)
    beamscape->ResetParameters(false, 1);
}

void CChildView::OnUpdateEditCut(CCmdUI* item)
{
  // Only the first background slot decides; a file name in another slot does not enable Cut.
  if (beamscape)
    item->Enable(!beamscape->userBackgrounds[0].FileName().IsEmpty());
}

// ---- View

void CChildView::ResizeTo(int width, int height)
{
  // A size out of range is ignored, not clamped: 9999 is accepted, 10000 or 0 leaves the window as
  // it is.
  if (!beamscape || width < 1 || height < 1 || width > kMaxResolution || height > kMaxResolution)
    return;
  beamscape->SetClientSize(width, height);
}

void CChildView::OnResolution(UINT id)
{
  // Unsigned, so an id below the first wraps to a huge index and fails the bound test. Id 33203
  // gives index 2, which is 800 x 600.
  const UINT index = id - IDM_VIEW_320X240;
  if (index < std::size(kResolutions))
    ResizeTo(kResolutions[index].width, kResolutions[index].height);
}

void CChildView::OnCustomResolution()
{
  if (!beamscape || !beamscape->m_hWnd)
    return;
  RECT outer {};
  beamscape->GetWindowRect(&outer);
  // Owned by the top-level window, so the whole main window is blocked while the dialog runs, not
  // just the view.
  CCustomResolutionDialog dialog(outer.right - outer.left, outer.bottom - outer.top, GetTopLevelParent());
  if (dialog.DoModal() != IDOK)
    return;
  // Other messages were handled while the dialog was open, so the test of beamscape inside
  // ResizeTo is needed again here.
  ResizeTo(dialog.ChosenWidth(), dialog.ChosenHeight());
}

void CChildView::OnViewInfos()
{
  if (beamscape)
    beamscape->ToggleDisplayInfos();
}

void CChildView::OnViewInfoTimecode()
{
  if (beamscape)
    beamscape->ToggleDisplayTimecode();
}

void CChildView::OnViewInfoDspTimecode()
{
  if (beamscape)
    beamscape->ToggleDisplayDspTimecode();
}

void CChildView::OnViewInfoLaserFps()
{
  if (beamscape)
    beamscape->ToggleDisplayLaserFps();
}

void CChildView::OnViewInfoPcFps()
{
  if (beamscape)
    beamscape->ToggleDisplayPcFps();
}

void CChildView::OnUpdateViewInfos(CCmdUI* item)
{
  // The tick is read from the visualisation and not remembered here, so it stays right when
  // something other than the menu changes the setting. The four items below work the same way.
  if (beamscape)
    item->SetCheck(beamscape->displayInfos ? 1 : 0);
}

void CChildView::OnUpdateViewInfoTimecode(CCmdUI* item)
{
  if (beamscape)
    item->SetCheck(beamscape->displayTimecode ? 1 : 0);
}

void CChildView::OnUpdateViewInfoDspTimecode(CCmdUI* item)
{
  if (beamscape)
    item->SetCheck(beamscape->displayDspTimecode ? 1 : 0);
}

void CChildView::OnUpdateViewInfoLaserFps(CCmdUI* item)
{
  if (beamscape)
    item->SetCheck(beamscape->displayLaserFps ? 1 : 0);
}

void CChildView::OnUpdateViewInfoPcFps(CCmdUI* item)
{
  if (beamscape)
    item->SetCheck(beamscape->displayPcFps ? 1 : 0);
}

// ---- Play

void CChildView::OnPlayPause()
{
  if (beamscape)
    beamscape->TogglePlayPause();
}

void CChildView::OnPlayStop()
{
  if (beamscape)
    beamscape->Stop();
}

void CChildView::OnPlayMute()
{
  // SetMute takes the wanted state, not a toggle, hence the negation.
  if (beamscape)
    beamscape->SetMute(!beamscape->muted);
}

void CChildView::OnPlayNextFile()
{
  if (beamscape)
    beamscape->OpenNextFile(true, false);
}

void CChildView::OnPlayPreviousFile()
{
  if (beamscape)
    beamscape->OpenNextFile(false, false);
}

void CChildView::OnPlayStep(UINT id)
{
  // Id 33309 gives index 4 and flags 0x24, two seconds on; id 33312 gives index 7 and 0x48, one
  // frame back. An id below the first wraps and fails the bound test.
  const UINT index = id - IDM_PLAY_BEGINNING;
  if (beamscape && index < std::size(kStepFlags))
    beamscape->Step(kStepFlags[index]);
}

void CChildView::OnUpdatePlayPause(CCmdUI* item)
{
  if (!beamscape)
    return;
  const bool hasFiles = beamscape->playlist.GetSize() > 0;
  item->Enable(hasFiles);
  // Ticked means playing. An empty playlist is never ticked, even when paused is false.
  item->SetCheck(hasFiles && !beamscape->paused ? 1 : 0);
}

void CChildView::OnUpdatePlayMute(CCmdUI* item)
{
  if (!beamscape)
    return;
  item->Enable(beamscape->playlist.GetSize() > 0);
  item->SetCheck(beamscape->muted ? 1 : 0);
}

void CChildView::OnUpdateSeveralFiles(CCmdUI* item)
{
  // With a single file there is no other one to move to.
  if (beamscape)
    item->Enable(beamscape->playlist.GetSize() > 1);
}

// ---- Special: the process's visualisation output and NetTimecode switches

void CChildView::OnVisualization()
{
  // The output keeps a copy for Cancel and saves on OK.
  if (beamscape)
    visualization_output().EditSettings();
}

void CChildView::OnSendNetTimecode()
{
  if (beamscape)
    ToggleSendNetTimecode();
}

void CChildView::OnSyncNetTimecode()
{
  if (beamscape)
    ToggleSyncToNetTimecode();
}

void CChildView::OnUpdateVisualization(CCmdUI* item)
{
  // The tick shows whether the output is enabled, although the command opens its settings and does
  // not toggle it.
  if (beamscape)
    item->SetCheck(IsVisualizationEnabled() ? 1 : 0);
}

void CChildView::OnUpdateSendNetTimecode(CCmdUI* item)
{
  if (beamscape)
    item->SetCheck(IsSendNetTimecode() ? 1 : 0);
}

void CChildView::OnUpdateSyncNetTimecode(CCmdUI* item)
{
  if (beamscape)
    item->SetCheck(IsSyncToNetTimecode() ? 1 : 0);
}

// ---- shared rules

void CChildView::OnUpdateHasFiles(CCmdUI* item)
{
  if (beamscape)
    item->Enable(beamscape->playlist.GetSize() > 0);
}

void CChildView::OnUpdateNotBusy(CCmdUI* item)
{
  // Exit shares this rule, so the menu cannot end the program during a busy operation.
  if (beamscape)
    item->Enable(!beamscape->busy);
}
