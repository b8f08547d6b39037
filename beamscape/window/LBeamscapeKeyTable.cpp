/*
 * Maps a key code, the modifier bits and a small state snapshot to a command value; nothing is
 * carried out here. The lookup first runs through a switch in which every case returns, so only
 * keys without a case reach the window-size table behind it. Commands are built by small helpers
 * that fill in the action, its integer arguments or a float step, and the handled mark. The result
 * depends on the arguments alone, as the code keeps no state between calls.
 */
#include "beamscape/window/LBeamscapeKeyTable.h"

#include "platform/ui/core/WinUser.h"

namespace {

using Action = LBeamscapeKeyTable::Action;
using Command = LBeamscapeKeyTable::Command;

// Step flags of the transport (LBeamscape::Step).
constexpr int kBeginning = 0x01;
constexpr int kEnd = 0x02;
constexpr int kForward = 0x04;
constexpr int kBackward = 0x08;
// Pace bits, joined to a direction bit: Ctrl+Right gives 0x04 | 0x20 = 0x24, and Ctrl+Alt+Right
// gives 0x04 | 0x40 = 0x44.
constexpr int kFast = 0x20;
constexpr int kFrame = 0x40;

// The quick adjusters' steps.
constexpr float kIntensityStep = 0.1f;
constexpr float kLineWidthStep = 0.5f;

Command Do(Action action, int arg = 0, int arg2 = 0) { return Command { action, arg, arg2, 0.0f, true }; }
Command Adjust(Action action, float step) { return Command { action, 0, 0, step, true }; }
Command NotHandled() { return Command {}; }

} // namespace

// Leaves width and height untouched when the key has no row, so the caller sets them beforehand.
// F1 and F10 have no row; F1 is decided in Lookup.
bool LBeamscapeKeyTable::SizeKey(UINT key, int& width, int& height)
{
  struct Size {
    UINT key;
    int width;
    int height;
  };
  static constexpr Size kSizes[] = {
    { VK_F2, 320, 240 },
    { VK_F3, 640, 480 },
    { VK_F4, 800, 600 },
    { VK_F5, 1024, 768 },
    { VK_F6, 1280, 800 },
    { VK_F7, 1280, 1024 },
    { VK_F8, 1440, 900 },
    { VK_F9, 1600, 1200 },
    { VK_F11, 1920, 1080 },
  };
  for (const Size& size : kSizes) {
    if (size.key == key) {
      width = size.width;
      height = size.height;
      return true;
    }
  }
  return false;
}

LBeamscapeKeyTable::Command LBeamscapeKeyTable::Lookup(UINT key, int modifiers, const State& state)
{
  const bool ctrl = (modifiers & kCtrl) != 0;
  const bool shift = (modifiers & kShift) != 0;
  const bool alt = (modifiers & kAlt) != 0;
  // This is -1 for an empty playlist, so each use below comes after a check of the playlist size.
  const int last = state.playlistSize - 1;

  switch (key) {
  case VK_RETURN:
    if (!alt)
      return Do(Action::TogglePlayPause);
    [[fallthrough]];
  case VK_ESCAPE:
    // Alt+Enter arrives here too. The toggle is issued only while full screen, so from a window
    // neither key asks for it.
    return state.fullScreen ? Do(Action::ToggleFullScreen) : NotHandled();
  case VK_SPACE:
    return Do(Action::TogglePlayPause);
  case VK_PRIOR:
  case VK_UP:
    // With a single entry even the Ctrl jumps are refused here, whereas Home and End accept one
    // entry.
    if (state.playlistSize < 2)
      return NotHandled();
    return ctrl ? Do(Action::OpenEntry, 0) : Do(Action::OpenNext, 0);
  case VK_NEXT:
  case VK_DOWN:
    if (state.playlistSize < 2)
      return NotHandled();
    return ctrl ? Do(Action::OpenEntry, last) : Do(Action::OpenNext, 1);
  case VK_HOME:
    if (state.playlistSize < 1)
      return NotHandled();
    return ctrl ? Do(Action::OpenEntry, 0) : Do(Action::Step, kBeginning);
  case VK_END:
    if (state.playlistSize < 1)
      return NotHandled();
    return ctrl ? Do(Action::OpenEntry, last) : Do(Action::Step, kEnd);
  case VK_LEFT:
    // Alt counts only together with Ctrl, where it replaces the fast bit by the frame bit.
    if (ctrl)
      return Do(Action::Step, kBackward | (alt ? kFrame : kFast));
    return Do(Action::Step, kBackward);
  case VK_RIGHT:
    if (ctrl)
      return Do(Action::Step, kForward | (alt ? kFrame : kFast));
    return Do(Action::Step, kForward);
  case VK_INSERT:
    return Do(Action::Open, ctrl ? 1 : 0);
  case VK_DELETE:
    return Do(ctrl ? Action::CloseAll : Action::CloseCurrent);
  case 'A':
    return ctrl && alt ? Do(Action::Screenshot, 1) : NotHandled();
  case 'C':
    if (ctrl)
      return shift || alt ? Do(Action::ResetCloudMix) : Do(Action::CopyFrame);
    return Adjust(Action::StepCloudMix, shift ? -kIntensityStep : kIntensityStep);
  case 'E':
    return Do(Action::ShowPlaybackWindow);
  case 'F': {
    // The fog keys leave the key to the default processing as well.
    Command command;
    // The three-modifier test must precede the plain Ctrl test, which would otherwise turn this
    // combination into a fog reset.
    if (ctrl && shift && alt)
      command = Do(Action::ToggleFileInfo);
    else if (ctrl)
      command = Do(Action::ResetFog);
    else
      command = Adjust(Action::StepFog, shift ? -kIntensityStep : kIntensityStep);
    // Cleared last because Do and Adjust both set it; the action itself stays in the command.
    command.handled = false;
    return command;
  }
  case 'G':
    // Tested before Ctrl alone, which would otherwise catch these combinations as a graphics
    // reset.
    if (ctrl && alt)
      return Do(shift ? Action::GlInfoRecreate : Action::GlInfoCycle);
    if (ctrl)
      return Do(Action::ResetGraphics);
    return Adjust(Action::StepGraphics, shift ? -kIntensityStep : kIntensityStep);
  case 'H':
    return ctrl ? Do(Action::ShowPopupMenu) : NotHandled();
  case 'I': {
    int switches = 0;
    // Alt+Shift selects its own switch instead of the sum of the two; other combinations add up,
    // so Ctrl+Shift sets both the PC rate and the timecode bits.
    if (alt && shift) {
      switches = kSwitchDspTimecode;
    } else {
      if (alt)
        switches |= kSwitchLaserFps;
      if (ctrl)
        switches |= kSwitchPcFps;
      if (shift)
        switches |= kSwitchTimecode;
    }
    // Any modifier forces the overlay on along with the chosen displays; the bare key only toggles
    // it.
    switches |= (ctrl || shift || alt) ? kSwitchOverlayOn : kSwitchOverlayToggle;
    return Do(Action::DisplaySwitches, switches);
  }
  case 'L':
    if (ctrl)
      return Do(Action::ResetLineWidth);
    return Adjust(Action::StepLineWidth, shift ? -kLineWidthStep : kLineWidthStep);
  case 'M':
    return Do(ctrl ? Action::ToggleCaptionFrame : Action::ToggleMute);
  case 'O':
    return ctrl ? Do(Action::Open, 0) : NotHandled();
  case 'P':
    return Do(Action::ShowParameters);
  case 'Q':
    return ctrl ? Do(Action::Quit) : NotHandled();
  case 'R':
    if (!ctrl)
      return NotHandled();
    return Do(Action::ResetParameters, alt ? 0 : 1);
  case 'T':
    return ctrl && shift && alt ? Do(Action::ToggleTopmost) : NotHandled();
  case 'V':
    return Do(ctrl ? Action::PasteBackground : Action::ToggleSoundInfo);
  case 'W':
    if (!ctrl)
      return NotHandled();
    return alt ? Do(Action::Screenshot, 0) : Do(Action::CloseCurrent);
  case 'X':
    return ctrl ? Do(Action::CutFrame) : NotHandled();
  case 'Z':
    return ctrl ? Do(Action::CloseAll) : NotHandled();
  case VK_F1:
    // Alt takes precedence, so Ctrl+Alt+F1 picks a preset. Ctrl+F1 passes 0 by 0, a size no table
    // row has.
    if (ctrl && !alt)
      return Do(Action::FullScreenAt, 0, 0);
    if (alt)
      return Do(shift ? Action::PresetNtsc : Action::PresetPal);
    return NotHandled();
  default:
    break;
  }
  // Ctrl+F5 yields FullScreenAt with 1024 by 768, plain F5 yields ClientSize with the same
  // numbers.
  int width = 0;
  int height = 0;
  if (SizeKey(key, width, height))
    return Do(ctrl ? Action::FullScreenAt : Action::ClientSize, width, height);
  return NotHandled();
}
