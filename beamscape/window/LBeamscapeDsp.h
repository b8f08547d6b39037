#pragma once
// LBeamscapeDsp: the visualisation window with the live view of the selected DSPs, the DSP
// selection and the DSP command client that the production flows use. The program makes exactly
// one, held by the child view. Its preview client runs one "PreviewCli" task per selected DSP;
// the tasks deliver into the client, and the window takes snapshots on the UI thread.

#include <cstdint>

#include "beamscape/window/LBeamscape.h"
#include "net/LChannelStateList.h"
#include "net/LOBDspDll.h"
#include "net/LQuillonClient.h"

class LW32AviWrite;

class LBeamscapeDsp : public LBeamscape {
public:
  // The preview client and the command client are built without connections; the AVI settings
  // are read from the registry.
  LBeamscapeDsp();
  // Closes everything open and stops the sound; then the command client, the strings, the preview
  // client (joining its tasks) and the DSP lists go, then the base.
  ~LBeamscapeDsp() override;

  bool OnKey(UINT key, UINT repeat, UINT flags) override;
  bool OnSysKey(UINT key, UINT repeat, UINT flags) override;
  // The popup's "Select DSPs...", then the base's table.
  bool OnPopupCommand(UINT id) override;
  bool IsLive() const override { return true; }
  // The base, then the stored DSP selection, once.
  bool OnGlReady() override;
  // The base, then the newest live frames while o_draw_from_dsp is set.
  void DrawScene() override;
  // The newest snapshot of the preview client's channels (unless o_draw_hold freezes the view),
  // and the request to select a DSP or the client's error in the overlay's top text.
  virtual void DrawLiveFrame();

  // ---- live view and DSP selection (LBeamscapeDspLive.cpp)
  // A stored "DSPs" beyond this is damaged: no user selects that many, and reading each of them
  // at every start would stall it.
  static constexpr std::int32_t kMaxStoredDsps = 1024;

  // Switches the live view on; then, unless the same DSPs (names ignoring case, and ids; null
  // ids are -1) are selected already, drops every connection and connects to the non-empty
  // names, and with store writes "DSPs" and "DSP%d" below the settings path. Always true.
  bool SetDspList(const XAString<char>* names, int count, bool store, const int* ids);
  // Applies the selection stored below the settings path, without storing it; false without a
  // settings path.
  bool LoadDspList();
  // The DSP selection dialog over this window; false when a modal command runs or the user
  // cancels. With offerStore the user may have the choice remembered.
  bool SelectDsps(bool offerStore);

  // ---- recording a show from the selected DSPs (LBeamscapeRecord.cpp)
  // The main menu's "&Record Nzq..." (routed to this window by the view).
  static constexpr UINT IDM_FILE_RECORD = 33004;
  // Not busy and at least one DSP selected.
  bool CanRecord() const { return !busy && dspNames.GetSize() > 0; }
  // Proposes a name from the first selected DSP, asks for the destination and records into it;
  // false when the window is busy or no destination was chosen, else Record's result.
  bool OnRecord();
  // Records what the selected DSPs output into a new show file at path, with the status window,
  // until Stop, Abort or the last pass of Auto. True when the file was recorded (it is then
  // opened and played) and when the user aborted; false when busy or the recording failed. An
  // existing file at path is replaced only by a complete recording.
  bool Record(const XAString<char>& path);

  // ---- writing the show as an AVI video (LBeamscapeWriteAvi.cpp)
  // Not busy and not full screen.
  bool CanWriteAvi() const { return !busy && !fullScreen; }
  // The Save AVI window for the open show and every playlist entry after it, each run rendering
  // the show frame by frame into a video with its sound; then the window's show, position and
  // playback are given back. False at once when busy; false after a failed run (shown in a box).
  // Every caller passes an empty destination.
  bool OnWriteAvi(const XAString<char>& destination);
  // One opening of the Save AVI window for the open show: idle until Save or close, a run per
  // Save. False when the user closed the window (cancelled is then set), when a run could not
  // start or failed; the file of a failed run stays as far as it was written.
  bool WriteAvi(LW32AviWrite& writer, XAString<char> destination, bool& cancelled);

  bool dspListLoaded { false };
  HArray<XAString<char>> dspNames;
  HArray<int> dspIds; // kept as long as dspNames; -1 = every channel
  LQuillonClient previewClient;
  XAString<char> clientError;
  AMem<LChannelStateList> liveChannels;
  int liveFrames { 0 };
  int liveBytes { 0 };
  LOBDspDll dspClient;

protected:
  void OnRecordCommand() { OnRecord(); }
  void OnUpdateRecord(CCmdUI* cmdUI);

  DECLARE_MESSAGE_MAP()
};
