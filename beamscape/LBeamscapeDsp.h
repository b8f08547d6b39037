#pragma once
// LBeamscapeDsp: the visualisation window with the live view of the selected DSPs, the DSP
// selection and the DSP command client that the production flows use. The program makes exactly
// one, held by the child view. Its preview client runs one "PreviewCli" task per selected DSP;
// the tasks deliver into the client, and the window takes snapshots on the UI thread.

#include "beamscape/LBeamscape.h"
#include "net/LChannelStateList.h"
#include "net/LOBDspDll.h"
#include "net/LQuillonClient.h"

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
  bool IsLive() const override { return true; }
  // The base, then the stored DSP selection, once.
  bool OnGlReady() override;
  // The base, then the newest live frames while o_draw_from_dsp is set.
  void DrawScene() override;
  virtual void DrawLiveFrame();

  // ---- live view and DSP selection (LBeamscapeDspLive.cpp)
  // Reads the stored DSP selection and connects to the DSPs in it.
  void LoadDspSelection();
  // The DSP selection dialog; offerStore offers to remember the choice.
  bool SelectDsps(bool offerStore);

  // ---- production flows
  // Record: the destination dialog, then the recording.
  bool OnRecord();
  // Write AVI for the open show; every caller passes an empty destination.
  bool OnWriteAvi(const XAString<char>& destination);

  bool dspListLoaded { false };
  HArray<XAString<char>> dspNames;
  HArray<int> dspIds; // kept as long as dspNames; -1 = every channel
  LQuillonClient previewClient;
  XAString<char> clientError;
  AMem<LChannelStateList> liveChannels;
  int liveFrames { 0 };
  int liveBytes { 0 };
  LOBDspDll dspClient;
};
