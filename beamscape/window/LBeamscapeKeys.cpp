// LBeamscape: the keys and the popup menu's commands. The key table itself is data
// (LBeamscapeKeyTable); this file carries its entries out and routes the popup commands, most of
// which call operations of the other concerns of the window. UI thread only.

#include "beamscape/window/BeamscapePopupMenu.h"
#include "beamscape/window/LBeamscapeDsp.h"
#include "net/LNetTimecode.h"
#include "net/LVisualizationOutput.h"
#include "platform/ui/framework/CWinApp.h"
#include "system/modules/SysTime.h"

namespace {

using Action = LBeamscapeKeyTable::Action;

// GetKeyState returns a signed short whose top bit is set while the key is down, so "down" reads
// as a negative value. It reports the state belonging to the message being handled, so the
// modifiers match the key press even if the user has released them since.
bool Held(int vk) { return GetKeyState(vk) < 0; }

// Gathers the modifiers into the bit set that Lookup takes; Ctrl and Shift together give 0x1 | 0x2
// = 0x3, and 0 means no modifier is held.
int HeldModifiers()
{
  int modifiers = 0;
  if (Held(VK_CONTROL))
    modifiers |= LBeamscapeKeyTable::kCtrl;
  if (Held(VK_SHIFT))
    modifiers |= LBeamscapeKeyTable::kShift;
  if (Held(VK_MENU))
    modifiers |= LBeamscapeKeyTable::kAlt;
  return modifiers;
}

// The parameter groups a video preset is sent for.
constexpr uint32_t kPresetMask = 0xffff;
// Alt+F1 / Alt+Shift+F1: the frame of the video standard and the width scale that makes its
// pixels square (PAL pixels are narrower than wide, NTSC pixels wider).
constexpr int kPresetWidth = 720;
constexpr int kPalHeight = 576;
// The height is all that differs between the two frames: 720 x 480 here, 720 x 576 for PAL.
constexpr int kNtscHeight = 480;
constexpr double kPalWidthScale = 0.91525424;
constexpr double kNtscWidthScale = 1.1;
// Both presets leave a margin of a tenth around the graphics.
constexpr double kPresetMargin = 0.9;
constexpr float kPresetLineWidth = 3.0f;
constexpr float kPalFrameRate = 25.0f;
constexpr float kNtscFrameRate = 29.97f;

} // namespace

// Snapshots the state the table depends on, looks the key up and runs the resulting command at
// once. The repeat count is ignored, so a message that stands for several repeats still runs the
// command once.
bool LBeamscape::OnKey(UINT key, UINT repeat, UINT flags)
{
  (void)repeat;
  (void)flags;
  LBeamscapeKeyTable::State state;
  state.playlistSize = playlist.GetSize();
  state.fullScreen = fullScreen;
  return RunKeyCommand(LBeamscapeKeyTable::Lookup(key, HeldModifiers(), state));
}

bool LBeamscape::OnSysKey(UINT key, UINT repeat, UINT flags)
{
  switch (key) {
  case VK_RETURN:
    ToggleFullScreen();
    return true;
  case 'I':
  case VK_F1:
    return OnKey(key, repeat, flags);
  default:
    return false;
  }
}

// Runs a single command and reports whether the key counts as handled. That answer comes from the
// table entry, not from the operation's success: a PasteBackground that finds no picture does not
// change it. ToggleCaptionFrame is the one exception.
bool LBeamscape::RunKeyCommand(const LBeamscapeKeyTable::Command& command)
{
  switch (command.action) {
  case Action::None:
    break;
  case Action::TogglePlayPause:
    TogglePlayPause();
    break;
  case Action::ToggleFullScreen:
    ToggleFullScreen();
    break;
  case Action::OpenEntry:
    OpenPlaylistEntry(command.arg, false, true, nullptr, true);
    break;
  case Action::OpenNext:
    OpenNextFile(command.arg != 0, false);
    break;
  case Action::Step:
    Step(command.arg);
    break;
  case Action::Open:
    OnOpen(command.arg != 0);
    break;
  case Action::CloseCurrent:
    CloseCurrent();
    break;
  case Action::CloseAll:
    CloseAllAndRedraw();
    break;
  case Action::Screenshot:
    Screenshot(command.arg != 0);
    break;
  case Action::CopyFrame:
    CopyFrame();
    break;
  case Action::CutFrame:
    CutFrame();
    break;
  case Action::PasteBackground:
    PasteBackground();
    break;
  case Action::ResetCloudMix:
    ResetCloudMix();
    break;
  case Action::StepCloudMix:
    StepCloudMix(command.step);
    break;
  case Action::ShowPlaybackWindow:
    ShowPlaybackWindow();
    break;
  case Action::ToggleFileInfo:
    // The flag takes effect only when the status texts are next built, hence the redraw.
    showFileInfo = !showFileInfo;
    Redraw();
    break;
  case Action::ResetFog:
    ResetFogAdjuster();
    break;
  case Action::StepFog:
    StepFog(command.step);
    break;
  case Action::GlInfoRecreate:
    // Makes the info line visible along with the recreated window; a value of 2, which also shows
    // the extensions, is kept.
    if (glInfoLines == 0)
      glInfoLines = 1;
    RecreateGlWindow();
    break;
  case Action::GlInfoCycle:
    // Cycles 0, 1, 2 and back to 0: nothing, the info line, the info line with the extension text
    // (see DrawOverlay).
    glInfoLines = (glInfoLines + 1) % 3;
    Redraw();
    break;
  case Action::ResetGraphics:
    ResetGraphicsAdjuster();
    break;
  case Action::StepGraphics:
    StepGraphics(command.step);
    break;
  case Action::ShowPopupMenu:
    ShowPopupMenu();
    break;
  case Action::DisplaySwitches:
    // DrawInfoText adds no parameter texts while this tick is 0, so stamping it here lets them
    // appear.
    paramChangeTick = std::int32_t(GetSysTicks());
    // The bits are tested independently, as one key press may carry several. With arg 0x14 the PC
    // rate is toggled and the overlay is turned on if it was off.
    if (command.arg & LBeamscapeKeyTable::kSwitchDspTimecode)
      ToggleDisplayDspTimecode();
    if (command.arg & LBeamscapeKeyTable::kSwitchLaserFps)
      ToggleDisplayLaserFps();
    if (command.arg & LBeamscapeKeyTable::kSwitchPcFps)
      ToggleDisplayPcFps();
    if (command.arg & LBeamscapeKeyTable::kSwitchTimecode)
      ToggleDisplayTimecode();
    // OverlayOn must never switch the overlay off, so it toggles only when displayInfos is false.
    // OverlayToggle flips it in either state, and both bits together still cause a single toggle.
    if ((command.arg & LBeamscapeKeyTable::kSwitchOverlayToggle) ||
        ((command.arg & LBeamscapeKeyTable::kSwitchOverlayOn) && !displayInfos))
      ToggleDisplayInfos();
    break;
  case Action::ResetLineWidth:
    ResetLineWidth();
    break;
  case Action::StepLineWidth:
    StepLineWidth(command.step);
    break;
  case Action::ToggleCaptionFrame:
    // A child window keeps its frame and leaves the key to others.
    return ToggleCaptionFrame();
  case Action::ToggleMute:
    SetMute(!muted);
    break;
  case Action::ShowParameters:
    ShowParameters();
    break;
  case Action::Quit:
    // Posted rather than sent, so this key handler has returned before the main window starts to
    // close.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
      main->PostMessage(WM_CLOSE);
    break;
  case Action::ResetParameters:
    ResetParameters(command.arg != 0, 1);
    break;
  case Action::ToggleTopmost:
    ToggleTopmost();
    break;
  case Action::ToggleSoundInfo:
    showSoundInfo = !showSoundInfo;
    if (m_hWnd)
      Redraw();
    break;
  case Action::ClientSize:
    SetClientSize(command.arg, command.arg2);
    break;
  case Action::FullScreenAt: {
    // The same owner as full screen by Alt+Enter: the window's parent, from which a child
    // window comes back.
    CWnd* parent = m_hWnd ? CWnd::FromHandle(::GetParent(m_hWnd)) : nullptr;
    CreateFullScreen(parent, command.arg, command.arg2);
    break;
  }
  case Action::PresetNtsc:
    ApplyVideoPreset(true);
    break;
  case Action::PresetPal:
    ApplyVideoPreset(false);
    break;
  }
  // The caption toggle has already returned its own result above; the remaining actions end here.
  return command.handled;
}

// Sets the client area to the standard's frame, then changes a copy of the parameters and hands it
// to the handlers; pars is not written here directly. The scales multiply the graphics size held
// in pars at that moment rather than replacing it.
void LBeamscape::ApplyVideoPreset(bool ntsc)
{
  SetClientSize(kPresetWidth, ntsc ? kNtscHeight : kPalHeight);
  RegisterWithParameters();
  LBeamscapePars next(pars);
  // From a size of 1.0, NTSC gives a width of 1.0 * 1.1 * 0.9 = 0.99 and PAL about 0.824, while
  // the height becomes 0.9 in both cases.
  const float squared = float(double(next.o_graphics_size_x) * (ntsc ? kNtscWidthScale : kPalWidthScale));
  next.o_graphics_size_x = float(double(squared) * kPresetMargin);
  next.o_graphics_size_y = float(double(next.o_graphics_size_y) * kPresetMargin);
  next.o_line_width = kPresetLineWidth;
  next.SendToHandlers(kPresetMask);
  aviFrameRate = ntsc ? kNtscFrameRate : kPalFrameRate;
}

// Offers a command to the two listeners, then to the popup table, and last to the base class. The
// first one that takes it ends the routing.
BOOL LBeamscape::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
  // The playback window first, then the main frame: the frame answers the items it owns (full
  // screen, caption, always on top, playback control, exit, manual, about) for the whole program.
  for (LBeamscapeStatusCallback* listener : { PlaybackListener(), statusCallback })
    if (listener && listener->OnStatusCommand(id, code, extra, handlerInfo))
      return TRUE;
  // A non-null handlerInfo only asks who would handle the command, and a code other than
  // CN_COMMAND may merely be updating a menu item. Neither may run anything, so both go straight
  // to the base class.
  if (handlerInfo || code != int(CN_COMMAND))
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
  if (OnPopupCommand(id))
    return TRUE;
  // Exit in full screen only leaves full screen. Otherwise a top-level window is hidden and the
  // command travels on to the base class; a child window stays visible.
  if (id == IDM_POPUP_EXIT) {
    if (fullScreen) {
      ToggleFullScreen();
      return TRUE;
    }
    if (m_hWnd && !(GetStyle() & WS_CHILD))
      ShowWindow(SW_HIDE);
  }
  return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

// Returns true when the id is one of its items, whatever the operation's outcome. Items that a
// listener answers, such as full screen, get here only if both listeners declined them.
bool LBeamscape::OnPopupCommand(UINT id)
{
  switch (id) {
  case IDM_POPUP_OPEN:
    OnOpen(false);
    return true;
  case IDM_POPUP_CLOSE:
    CloseCurrent();
    return true;
  case IDM_POPUP_CLOSE_ALL:
    CloseAllAndRedraw();
    return true;
  case IDM_POPUP_FULL_SCREEN:
    ToggleFullScreen();
    return true;
  case IDM_POPUP_CAPTION_FRAME:
    // Unlike the key, the menu item counts as handled whatever the toggle returns.
    ToggleCaptionFrame();
    return true;
  case IDM_POPUP_INFOS:
    ToggleDisplayInfos();
    return true;
  case IDM_POPUP_DISPLAY_TIMECODE:
    ToggleDisplayTimecode();
    return true;
  case IDM_POPUP_DISPLAY_DSP_TIMECODE:
    ToggleDisplayDspTimecode();
    return true;
  case IDM_POPUP_DISPLAY_LASER_FPS:
    ToggleDisplayLaserFps();
    return true;
  case IDM_POPUP_DISPLAY_PC_FPS:
    ToggleDisplayPcFps();
    return true;
  case IDM_POPUP_PLAYBACK_CONTROL:
    ShowPlaybackWindow();
    return true;
  case IDM_POPUP_PLAY_PAUSE:
    TogglePlayPause();
    return true;
  case IDM_POPUP_STOP:
    Stop();
    return true;
  case IDM_POPUP_MUTE:
    SetMute(!muted);
    return true;
  case IDM_POPUP_BEGINNING:
    Step(kStepBeginning);
    return true;
  case IDM_POPUP_END:
    Step(kStepEnd);
    return true;
  case IDM_POPUP_FORWARD:
    // The flags combine: one gives the direction, the other asks for the fast step.
    Step(kStepForward | kStepFast);
    return true;
  case IDM_POPUP_BACKWARD:
    Step(kStepBackward | kStepFast);
    return true;
  case IDM_POPUP_NEXT_FILE:
    OpenNextFile(true, false);
    return true;
  case IDM_POPUP_PREVIOUS_FILE:
    OpenNextFile(false, false);
    return true;
  case IDM_POPUP_CUT:
    CutFrame();
    return true;
  case IDM_POPUP_COPY:
    CopyFrame();
    return true;
  case IDM_POPUP_PASTE:
    PasteBackground();
    return true;
  case IDM_POPUP_PROPERTIES:
    ShowParameters();
    return true;
  case IDM_POPUP_RESET_PROPERTIES:
    // The same call as the key's ResetParameters with arg 1, so the show's parameters are used.
    ResetParameters(true, 1);
    return true;
  case IDM_POPUP_VISUALIZATION:
    visualization_output().EditSettings();
    return true;
  case IDM_POPUP_SEND_NET_TIMECODE:
    ToggleSendNetTimecode();
    return true;
  case IDM_POPUP_SYNC_NET_TIMECODE:
    ToggleSyncToNetTimecode();
    return true;
  // Leaves unknown ids to OnCmdMsg, which still has to deal with the exit item.
  default:
    return false;
  }
}
