#pragma once
// LBeamscapeKeyTable: what a key does in the visualisation window, as data. Lookup turns a key,
// the modifiers held and the little state the table depends on (playlist size, full screen)
// into one command; LBeamscape::RunKeyCommand carries it out. Keeping the decision apart from
// the operations lets the whole table be read (and checked) in one place. Pure; any thread.

#include "platform/base/Win32Types.h"

class LBeamscapeKeyTable {
public:
  // Modifier bits of Lookup.
  static constexpr int kCtrl = 0x1;
  static constexpr int kShift = 0x2;
  static constexpr int kAlt = 0x4;

  // Switches of the I key (Action::DisplaySwitches), in arg.
  static constexpr int kSwitchDspTimecode = 0x01;
  static constexpr int kSwitchLaserFps = 0x02;
  static constexpr int kSwitchPcFps = 0x04;
  static constexpr int kSwitchTimecode = 0x08;
  static constexpr int kSwitchOverlayOn = 0x10;
  static constexpr int kSwitchOverlayToggle = 0x20;

  enum class Action {
    None,
    TogglePlayPause,
    ToggleFullScreen,
    OpenEntry,       // arg: the playlist index
    OpenNext,        // arg: 1 forward, 0 backward
    Step,            // arg: the step flags
    Open,            // arg: 1 appends
    CloseCurrent,
    CloseAll,
    Screenshot,      // arg: 1 for the size series
    CopyFrame,
    CutFrame,
    PasteBackground,
    ResetCloudMix,
    StepCloudMix,    // step
    ShowPlaybackWindow,
    ToggleFileInfo,
    ResetFog,
    StepFog,         // step
    GlInfoRecreate,
    GlInfoCycle,
    ResetGraphics,
    StepGraphics,    // step
    ShowPopupMenu,
    DisplaySwitches, // arg: kSwitch bits
    ResetLineWidth,
    StepLineWidth,   // step
    ToggleCaptionFrame,
    ToggleMute,
    ShowParameters,
    Quit,
    ResetParameters, // arg: 1 with the show's parameters
    ToggleTopmost,
    ToggleSoundInfo,
    ClientSize,      // arg x arg2
    FullScreenAt,    // arg x arg2; 0 x 0 is the monitor's size
    PresetNtsc,
    PresetPal,
  };

  struct Command {
    Action action { Action::None };
    int arg { 0 };
    int arg2 { 0 };
    float step { 0 };
    // Whether the key counts as handled (the caption toggle reports its own result instead).
    bool handled { false };
  };

  // The window's state the table depends on.
  struct State {
    int playlistSize { 0 };
    bool fullScreen { false };
  };

  static Command Lookup(UINT key, int modifiers, const State& state);
  // The window size of F2 ... F9 and F11; false for every other key (F10 has none).
  static bool SizeKey(UINT key, int& width, int& height);
};
