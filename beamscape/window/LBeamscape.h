#pragma once
// LBeamscape: the visualisation window, the one OpenGL window of the program in which show files
// play (LBeamscapeDsp adds the live view of the DSPs). It is a framework window with its own
// device context and GL context, a receiver of the visualisation parameters' value notices, and
// the target of the transport commands; it reports its state through LBeamscapeStatusCallback.
//
// The window renders on the UI thread only, when it is painted: a 10 ms window timer runs while
// something on screen changes by itself, and each paint advances the animation and the clocks
// once and renders one frame.
//
// The implementation is split by concern, one source file each: life cycle and parameters
// (LBeamscape.cpp), window creation, full screen and display modes (LBeamscapeWindow.cpp), the GL
// context (LBeamscapeGlContext.cpp), GL state, viewport and quality settings
// (LBeamscapeGlSettings.cpp, over the scene's LBeamscapeGlState), the texture builder
// (LBeamscapeTextures.cpp), the frame loop (LBeamscapeFrameLoop.cpp), status notices and title
// (LBeamscapeNotices.cpp), transport and sound (LBeamscapeTransport.cpp), playlist and files
// (LBeamscapePlaylist.cpp), scene drawing (LBeamscapeScene.cpp), overlay text
// (LBeamscapeOverlay.cpp, over the scene's LBeamscapeOverlayText), input and cursor
// (LBeamscapeInput.cpp), parameter files and AVI settings (LBeamscapeSettings.cpp), the popup
// menu and window commands (LBeamscapeCommands.cpp), the keys and the popup's commands
// (LBeamscapeKeys.cpp, the key table in LBeamscapeKeyTable), parameter resets and quick
// adjusters (LBeamscapeAdjusters.cpp), background pictures and the clipboard
// (LBeamscapePictures.cpp), frame capture and screenshots (LBeamscapeCapture.cpp). The fields
// below are grouped the same way.
//
// Ownership: the object lives in a reference-counted block held by the child view; sound, clocks,
// stream and pictures are members; the two dialog links hold references; the status callback is
// not owned. Everything runs on the UI thread except where a field says otherwise.

#include <cstdint>

#include "beamscape/scene/LBeamscapeGl.h"
#include "beamscape/scene/LBeamscapeGlState.h"
#include "beamscape/scene/LBeamscapeImageQueue.h"
#include "beamscape/scene/LBeamscapeOverlayText.h"
#include "beamscape/window/LBeamscapeKeyTable.h"
#include "beamscape/dialogs/LBeamscapePlaybackCallback.h"
#include "beamscape/window/LBeamscapePlaylistEntry.h"
#include "beamscape/window/LBeamscapeSoundPump.h"
#include "beamscape/scene/LBeamscapeReadback.h"
#include "beamscape/scene/LBeamscapeSceneBuilder.h"
#include "beamscape/dialogs/LBeamscapeStatusCallback.h"
#include "beamscape/params/window/LBeamscapeParameterOwner.h"
#include "beamscape/scene/LPointFigureTable.h"
#include "beamscape/params/LBeamscapePars.h"
#include "media/sound/LOggVorbisStream.h"
#include "media/sound/LW32DSnd.h"
#include "media/video/LAviCompressOptions.h"
#include "platform/gl/WinGL.h"
#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/DropFiles.h"
#include "production/LConvertPreviewWindow.h"
#include "showfile/LBeamParamSet.h"
#include "showfile/LChannelParams.h"
#include "showfile/LChannelParamsTable.h"
#include "showfile/LDspImage.h"
#include "showfile/LQuillonBitmap.h"
#include "showfile/LQuillonStream.h"
#include "showfile/LScanPoint.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/modules/LPlayClock.h"
#include "system/modules/hmem/LHMemHandle.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LValueNotifyMsgDecoder.h"

class CBeamscapePlaybackDlg;
class CMenu;
class LBeamscapeParameterDlg;
class LHMemPtr;

class LBeamscape : public CWnd,
                   public LMsgReceiverMS,
                   public LValueNotifyMsgDecoder,
                   public LBeamscapePlaybackCallback,
                   public LBeamscapeParameterOwner,
                   public LConvertPreviewWindow,
                   public LBeamscapeSceneBuilder {
public:
  // Bits of pendingNotices, flushed in the order title, mute, playlist position, state.
  static constexpr int kNoticeTitle = 0x01;
  static constexpr int kNoticeMute = 0x02;
  static constexpr int kNoticeState = 0x04;
  static constexpr int kNoticePlaylist = 0x08;
  static constexpr int kNoticePlaylistWrapped = 0x10;
  static constexpr int kNoticeAll = kNoticeTitle | kNoticeMute | kNoticeState | kNoticePlaylist;
  // Every notice but the wrapped bit, queued for a listener that joins.
  static constexpr int kNoticeAllButWrapped = 0xFFEF;

  static constexpr UINT_PTR kFrameTimerId = 1;
  static constexpr UINT kFrameTimerMs = 10;
  // Posted to itself when the fog volume has to be computed while the window is not yet shown:
  // the progress box then comes up over the shown window (private to this window).
  static constexpr UINT kMsgBuildFog = WM_USER + 1004;
  // Posted to itself when a client size is asked for before the window was first laid out:
  // applied once the frame around it is made (private to this window).
  static constexpr UINT kMsgApplyClientSize = WM_USER + 1005;
  static constexpr int kTextureSlots = LBeamscapeGlState::kTextureSlots;
  static constexpr int kGlyphs = LBeamscapeOverlayText::kGlyphs;
  static constexpr int kUserBackgrounds = 8;
  static constexpr int kPlaylistRoom = 256;
  // The sound embedded in a show starts one hour into the show.
  static constexpr std::int64_t kSoundOriginUs = 3600000000LL;
  // Transport steps and the margins at the ends of a show, in microseconds.
  static constexpr std::int64_t kStepUs = 500000;
  static constexpr std::int64_t kFastStepUs = 2000000;
  static constexpr std::int64_t kFrameStepUs = 10000;
  static constexpr std::int64_t kNearEndUs = 5000000;
  static constexpr std::int64_t kOpenAtEndUs = 1000000;
  static constexpr std::int64_t kEndMarginSoundUs = 100000;
  static constexpr std::int64_t kEndMarginSilentUs = 10000;
  static constexpr std::int64_t kEndMarginPlaylistUs = 1000000;
  // A show still arriving is held at its playable limit until this much more has arrived.
  static constexpr std::int64_t kPartialResumeUs = 10000000;
  // Step flags.
  static constexpr int kStepBeginning = 0x01;
  static constexpr int kStepEnd = 0x02;
  static constexpr int kStepForward = 0x04;
  static constexpr int kStepBackward = 0x08;
  static constexpr int kStepFast = 0x20;
  static constexpr int kStepFrame = 0x40;
  // Room of the path lists of a drop (beyond the dropped names) and of a command-line path.
  static constexpr int kPathListRoom = 8192;
  static constexpr char kShowInMemoryPath[] = "<nzq>";
  static constexpr char kOpenErrorCaption[] = "OpenNzq failed!";
  static constexpr char kNzqFilter[] = "Nzq Files (*.nzq)|*.nzq|All Files (*.*)|*.*||";
  // ChoosePixelFormat is tried once and, while it finds nothing, this many times more.
  static constexpr int kPixelFormatRetries = 10;
  // The class style every create operation passes: CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS.
  static constexpr UINT kClassStyle = 11;
  static constexpr DWORD kPopupStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  static constexpr LONG kPopupClientLeft = 64;
  static constexpr LONG kPopupClientTop = 64;
  static constexpr LONG kPopupClientWidth = 320;
  static constexpr LONG kPopupClientHeight = 240;
  // An intensity at or below this does not count as fog that is on.
  static constexpr float kFogVisibleIntensity = 0.001f;
  // A parameter change stays on screen for this many ticks.
  static constexpr std::int32_t kParamChangeTicks = 100;

  // One slot of the texture table.
  using Texture = LBeamscapeTexture;

  // One character of the overlay font.
  using Glyph = LBeamscapeGlyph;

  explicit LBeamscape(bool dspSupport);
  // Releases the parameter window, closes everything open, closes the sound decoder and destroys
  // the window; then the members go in reverse order.
  ~LBeamscape() override;
  LBeamscape(const LBeamscape&) = delete;
  LBeamscape& operator=(const LBeamscape&) = delete;

  // ---- life cycle and parameters (LBeamscape.cpp)
  // Once: registers the parameters, attaches to the node "Beamscape", reads the current values
  // into pars. Runs at the start of every window creation.
  void RegisterWithParameters();
  // The receiver part's messages go to the value-notice decoder.
  bool Receive(LMsg& message) override;
  // A value changed inside an open transaction: switching o_force_generic_opengl on turns
  // o_polygon_smooth off in the same transaction. (Committed changes are handled by the GL state
  // code through OnValueCommitted.)
  void OnValueChanged(LValueNotifyMsg& notice) override;

  // ---- own virtual operations, in slot order
  // Keys (WM_KEYDOWN, WM_SYSKEYDOWN); true when handled.
  virtual bool OnKey(UINT key, UINT repeat, UINT flags);
  virtual bool OnSysKey(UINT key, UINT repeat, UINT flags);
  // The mouse wheel at a screen point; true when handled.
  virtual bool OnWheel(UINT flags, short delta, int x, int y);
  virtual bool IsLive() const { return false; }
  virtual bool IsAnimating() const { return false; }
  // After the GL context exists and is current; false fails the window's creation.
  virtual bool OnGlReady();
  // Advances the playback clock once per frame and ends an expired parameter display.
  virtual void Tick();
  virtual void DrawInfoText();
  virtual void DrawScene();
  virtual void DrawOverlay();
  // Called with the context current, just before it is deleted.
  virtual void OnGlRelease() {}
  // Checks, greys and removes the items of the popup menu; false without a menu.
  virtual bool UpdateMenu(CMenu* menu);

  // ---- window, full screen and display modes (LBeamscapeWindow.cpp)
  // Creates (or re-parents) the window as a child; without a rectangle it fills the parent's
  // client area. A child of the same parent asked again without a rectangle is only raised.
  bool CreateAsChild(CWnd* parent, const RECT* rect);
  // A framed top-level window; without a rectangle its client area is 320 x 240 at 64, 64.
  bool CreateAsPopup(CWnd* parent, const RECT* rect);
  // A borderless popup covering the monitor, changing the display mode to width x height when
  // both are positive and differ from the monitor's size.
  bool CreateFullScreen(CWnd* parent, int width, int height);
  bool SetFullScreen(bool on);
  bool ToggleFullScreen();
  // Destroys and recreates the window with its current styles, parent, rectangle and full-screen
  // state (a new pixel format needs a new window).
  bool RecreateGlWindow();
  // Changes the display mode of `monitor` for full screen; depth and origin only when given.
  bool ChangeDisplayMode(int width, int height, int depth, const POINT* origin);
  void RestoreDisplayMode();
  // The owner's title, shown before the show's name.
  void SetTitle(const XAString<char>& baseTitle);
  // Why the last create operation failed (no window, no device context, no pixel format, no GL
  // context), or null after a success.
  const char* GetCreateFailure() const { return createFailure; }
  // Resizes the top-level window holding this one (this window itself when it is not a child),
  // without moving or activating it, so that this window's client area becomes width x height.
  // False, nothing changed, when the window cannot take that size (its pixels cannot be had).
  // Asked before the window's parent has first laid it out (a parameter file named on the
  // command line is loaded while the frame is made), the size waits until that is done.
  bool SetClientSize(int width, int height);
  // Client sizes a file may ask for, per side: those of the Custom Resolution window's limits.
  static constexpr int kMinFileClientSide = 1;
  static constexpr int kMaxFileClientSide = 9999;

  // ---- GL context (LBeamscapeGlContext.cpp)
  // False without a device context or GL context; else whether the context is now current.
  bool MakeCurrent();
  void DeleteGlContext();
  // Among formats 1..n of the device context: the one with every flag of the request, its pixel
  // type and at least its alpha, accumulation and depth bits, whose colour depth is nearest to 32
  // (then the smallest buffers; the first such when equal); 0 when none qualifies.
  static int FindGenericPixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR& request);

  // ---- GL state, viewport and quality settings (LBeamscapeGlSettings.cpp, over glState)
  // Every operation that touches GL does nothing when the context cannot be made current.
  // The fixed state every frame is drawn with, from the smoothing, hint, blending and line
  // width parameters.
  void SetupGlState();
  // Binds slot 0 ... 21 with its target; GL_TEXTURE_3D is enabled only for a 3-D slot.
  void BindTexture(int slot);
  // Deletes the textures of the show's pictures (slots 6 ... 13).
  void DeleteShowTextures();
  // The viewport over a client area of width x height (each at least 1): a perspective in which
  // the plane at eye distance 1 spans exactly +-halfWidth by +-halfHeight, one of them 1, and one
  // pixel measures pixelSize there. Keeps clientWidth and clientHeight; the overlay shows the size.
  void SetupViewport(int width, int height);
  // The renderer's quality defaults applied to a record: fixed settings first, then by the
  // renderer name (ignoring case) and the widest line the driver draws.
  void ApplyQualityDefaults(LBeamscapePars& record);
  // The renderer's quality defaults become the default parameters and the current ones (twice
  // when the generic renderer was forced: switching it off recreates the context).
  void ApplyQualityDefaultsToParameters();
  // The machine-local "OpenGL" group over the current parameters; false when it cannot be read
  // (then the renderer's defaults when asked to fall back).
  bool LoadOpenGlSettings(bool fallBackToQuality);
  void SaveOpenGlSettings();
  // A committed parameter transaction: the GL state, the textures or the window follow the
  // parameters that changed; the three OpenGL buttons act only on a control's change.
  void OnValueCommitted(LValueNotifyMsg& notice) override;
  // The beam's brightness across it (x in -1 ... 1) and the texel of slot 5 (u along the beam,
  // v across it, both 0 ... 1) as a byte.
  float BeamProfile(float x) const { return LBeamscapeGlState::BeamProfile(pars, x); }
  int BeamProfileTexel(float u, float v) const { return LBeamscapeGlState::BeamProfileTexel(pars, u, v); }
  // The extension list as lines of at most 80 characters (a longer name stands alone) joined
  // with "\r".
  static XAString<char> WrapExtensionText(const char* extensions)
  {
    return LBeamscapeGlState::WrapExtensionText(extensions);
  }

  // ---- texture builder (LBeamscapeTextures.cpp)
  // Builds slot 0 ... 21 from its source (with the context current); true when the slot now
  // holds a valid texture. Slot 3 may compute the fog volume behind a progress box that pumps
  // the thread's messages.
  bool CreateTexture(int slot);
  // Every slot, 0 ... 21.
  void CreateAllTextures();
  // The fog slot whose computation waited for the window to be shown (kMsgBuildFog).
  LRESULT OnBuildFog(WPARAM, LPARAM);
  // The fog's density table: byte i of the noise becomes table[i], shaped by the cloud, fog
  // multiplier and structure parameters.
  static void FogDensityTable(const LBeamscapePars& record, unsigned char table[256]);
  // Where the fog cache file of a volume is looked for, in this order: below the local
  // application data folder (when it is known; the only place it is stored), the program's
  // folder and the current folder. Returns the number of paths; localFirst tells whether the
  // first is the local one.
  static int FogCachePaths(int width, int height, int depth, XAString<char> (&paths)[3], bool& localFirst);

  // ---- frame loop (LBeamscapeFrameLoop.cpp)
  void StartTimer();
  // Flushes the pending notices, then kills the timer.
  void StopTimer();
  // Keeps the frame timer while something animates, stops it otherwise, and renders a frame when
  // the window is visible. True when a frame was rendered.
  bool RenderAndSchedule();
  bool RenderFrame();
  // Renders a frame now; inside a frame (its tick or its render) nothing: the frame renders once.
  void Redraw();
  // While the frame timer runs, its next tick draws the window; without one it is drawn now.
  void RedrawSoon();
  // Whether the frame timer should run, by the six conditions of the frame loop.
  bool NeedsFrameTimer();
  // After a frame: once one was rendered, a sound player that waited for the show's first frame
  // plays (a window not yet shown renders nothing, and its frame timer does not run), and the
  // memory of a show closed since the frame before goes back to the system (the GL driver lets go
  // of the last vertices it was given only once the next frame is drawn).
  void AfterFrame(bool rendered);

  // ---- status notices and title (LBeamscapeNotices.cpp)
  // The main frame's listener (not owned; null detaches). Attaching marks every notice pending.
  void SetStatusCallback(LBeamscapeStatusCallback* callback);
  void AddNotices(int bits);
  void FlushNotifications();
  void NotifyTitle();
  void NotifyMute();
  void NotifyPlaylistPosition(bool wrapped);
  void NotifyState();
  void UpdateTitle();
  bool IsShowOpen() const { return !currentPath.IsEmpty(); }

  // ---- playback window (LBeamscapePlaybackWindow.cpp)
  // Shows the playback window, creating it on first use with this window's parent as its parent,
  // and raises it; it never hides it. False when this window or the playback window cannot be
  // made.
  bool ShowPlaybackWindow();

  // ---- transport and sound (LBeamscapeTransport.cpp)
  // Each transport operation is false when no show is open.
  bool SeekFraction(float fraction) override;
  bool Play() override;
  bool PlayAfterPress() override;
  bool Pause() override;
  bool TogglePlayPause() override;
  bool Stop() override;
  bool StepBack() override;
  bool StepForward() override;
  bool PreviousFile() override;
  bool NextFile() override;
  bool ToggleMute() override;
  // Flags: 1 beginning, 2 end, 4 forward, 8 backward, 0x20 fast, 0x40 one frame.
  bool Step(int flags);
  // To position (absolute) or by it (relative); clamp keeps the target inside the show (and
  // before the playable limit of one still arriving); keepPause stays paused and holds off the
  // automatic advance until playback resumes.
  bool SeekTo(std::int64_t position, bool absolute, bool clamp, bool keepPause);
  bool SeekAbsolute(std::int64_t position, bool keepPause);
  bool SetMute(bool mute);
  // Once per frame: NetTimecode, sound pump, the sound's clock into the picture's, the hold of a
  // show still arriving, the automatic advance at the ends, the position for the notices.
  void UpdatePlayClock();
  // Opens the previous entry near its end or the next at its start when the position has left
  // the show by the margin; true when another show was opened. running: the position is the
  // running clock's (not a seek's), which a single show looping in its sound follows past its end.
  bool AutoAdvance(std::int64_t position, bool running);
  // The show images of the play clock's time, to the scene, the visualisation output and the
  // NetTimecode sender.
  void DrawShowImages();
  // The stream's embedded sound from position on (held: silent, clock still); false when the
  // show has none that can be decoded or played. Without a sound device the decoder stays open.
  bool StartSound(std::int64_t position, bool held, bool clampToLength);
  void StopSound();
  // The decoder to a sample of the sound (negative: that many samples of silence first).
  bool SeekAudio(std::int64_t sample);
  // Decoded 16-bit PCM; 0 (and silence in the buffer) when nothing could be read.
  int ReadAudio(void* buffer, int bytes);
  int ReadAudioBlock(void* buffer, int bytes);
  // Inside a long frame, between its images: PumpSound once a second, or half of what the last
  // pump left ahead of the player, has passed since the last pump, so that the ring never runs
  // out however long the frame takes. The picture's clock is not touched.
  void PumpSoundWhenDue();
  // Fills the player's ring, a block at a time, then takes the sound's clock from its played
  // counter. While the player plays, a pump writes at most what it used since the last pump and
  // two blocks more: a ring that a seek left nearly empty fills over a few frames. The ring holds
  // seconds of sound, so a frame may take long without the player running dry: the sound goes on
  // by its own time and the picture follows it, dropping frames. A single show loops in the
  // sound: its end is followed in the ring by its start.
  void PumpSound();
  // Moves the player's time line to position (-1: where it plays now); restart stops and restarts
  // it there, clear also silences its ring, neither keeps the buffered sound playing gaplessly.
  // At -1 while the block a seek played still sounds, the sound goes on after that block.
  bool SyncSoundToClock(std::int64_t position, bool restart, bool clear);
  void RestartSound(bool clear);
  void HoldSound(std::int64_t position);
  // Pause of a show whose sound drives it: the sound the player holds plays on a moment and the
  // show is held, paused, at the sample after it, clock reading now. False, nothing changed, when
  // the player does not play it.
  bool HoldSoundWhereItEnds(std::uint32_t now);
  // The held sound plays again from position (-1: where the player is, without a gap). The device
  // starts afresh at position only when it plays nothing but silence; while it still plays sound,
  // position follows that sound.
  bool ResumeSound(std::int64_t position);
  // Play, and the release of a press on the frame bar (afterPress): the show plays on from where
  // it was paused, or after the block a seek there let be heard.
  bool PlayOn(bool afterPress);
  // Where the show goes on when it plays again at position, paused after a seek that played the
  // position's first block: until that block is over (also before the device has reached it),
  // after what of it was heard, with playing set. Once the block is over, right after it with
  // afterPress, else position.
  std::int64_t AfterSoundPreview(std::int64_t position, bool afterPress, bool& playing);
  // The open show again from its start (near its end with atEnd), in place: the stream, its
  // readers and the sound player stay open. True.
  bool RewindShow(bool atEnd);
  // Where the open show is opened or rewound: its start, or kOpenAtEndUs before its end (never
  // before its start) with atEnd.
  std::int64_t ShowOpeningPosition(bool atEnd) const;
  // The play clock at position now, running unless paused or holding.
  void SetPlayClockAt(std::int64_t position);

  // ---- playlist and files (LBeamscapePlaylist.cpp)
  // The open dialog; append keeps the playlist. False when busy, cancelled or a file fails.
  bool OnOpen(bool append);
  // Dropped files and folders; with Shift or Ctrl held they are appended. Refused while busy.
  void OnDropFiles(HDROP drop);
  // One file or folder named on the command line. False (nothing opened) while busy.
  bool OpenPaths(const char* path, bool replace);
  // The path (a shortcut resolved), or every file below a folder, appended to list.
  bool AddPath(XAString<char> path, HArray<XAString<char>>& list);
  // Sorts list naturally and hands each path on by its extension: shows to the playlist,
  // parameter files to the parameters, pictures to the backgrounds.
  bool OpenByExtension(HArray<XAString<char>>& list, bool replace);
  // Appends a show (a file, or bytes in data with size) and opens it when nothing is open.
  // needed receives the bytes a too-short show in memory asks for.
  bool AddFile(XAString<char> path, const XAString<char>& data, int size, std::int32_t* needed, bool play);
  bool OpenFile(XAString<char> path, const XAString<char>& data, int size, std::int32_t* needed, bool play);
  // Opens an entry (an index before the first is the last, one past the last the first),
  // positioned at its start or near its end, played or held.
  bool OpenPlaylistEntry(int index, bool atEnd, bool showError, std::int32_t* needed, bool play);
  bool OpenNextFile(bool forward, bool atEnd);
  // The open entry failed: it is removed, one box tells why (with showBox), and the entries
  // after it (before it, going backward) are tried until one opens or none is left.
  void ShowOpenError(bool atEnd, bool showBox);
  void CloseFile();
  void CloseCurrent();
  void CloseAll(bool forgetPicture);
  void CloseAllAndRedraw();

  // ---- scene drawing (LBeamscapeScene.cpp)
  // The test figures' beam set and projection record and the default projection table, after
  // every committed parameter change.
  void ResetTestGeometry();
  // The projection tables and channel parameters the scene starts with.
  void InitProjectionTables();
  // One image with its projection table (none: defaultChannelTable); trackTime for live images,
  // whose start time feeds the DSP timecode.
  // Inside a frame the image is queued (a copy; the table must live until the frame's scene is
  // drawn) and drawn with the frame's other images; outside a frame it is drawn at once.
  void DrawImage(const LDspImage& image, const LChannelParamsTable* table, bool trackTime);
  // The queued images, built side by side on the task pool and drawn in their order. Anything
  // else drawn (every texture bind) draws the queue first, so the frame's order stays.
  void FlushImages();
  // The parameters and the fog texture's kind for the builders, before a pass is built.
  void PrepareSceneView();
  // A pass's vertex list to the GL: its texture, then one glDrawArrays.
  void SubmitPass(const Pass& pass);
  // The client arrays off again (end of a frame, or after a list drawn outside one).
  void EndVertexArrays();
  // The window's own list (test figures, spots) emptied for a pass with this primitive and
  // texture, and drawn.
  void BeginScenePass(GLenum mode, int slot, bool texCoords);
  void EndScenePass();
  // The animation step of every frame, with the time base's tick.
  void AdvanceAnimation(std::uint32_t tick);
  // The whole animation step of a frame at show time ticks (hundredths of a second): the fog
  // drift, the test plane's sweep and the laser rate advance by the time since the last step.
  // The Write AVI run steps its frames with it.
  void StepAnimation(std::uint32_t ticks);
  void DrawBackgrounds();
  void DrawTestFigures();
  // The show's own pictures, drawn before its images.
  void DrawShowBitmaps();
  // The scanner spots collected while the scene was drawn; empties the spot table.
  void DrawSpots();
  // The test circle and the sweeping plane.
  void DrawTestCircle();
  void DrawTestPlane();
  // The picture of texture slot `slot` placed by `placement`; index 0 ... 3 takes background
  // index's parameters over the placement when applyParameters is set.
  void DrawPictureRect(int index, int slot, const LQuillonBitmap& placement, bool applyParameters);
  // Where DrawPictureRect puts a picture: centre, half extents, the texture's used corner and
  // the brightness. False when nothing is to be drawn (no texture, no picture, no finite rectangle).
  struct PictureRect {
    float centreX { 0 }, centreY { 0 };
    float halfWidth { 0 }, halfHeight { 0 };
    float texRight { 0 }, texTop { 0 };
    float intensity { 0 };
  };
  bool ComputePictureRect(int index, int slot, const LQuillonBitmap& placement, bool applyParameters,
                          PictureRect& rect) const;
  // A fog phase brought into 0 ... 1 (a non-finite one becomes 0).
  static float WrapPhase(float phase);

  // One image's passes from the queue, on the UI thread in the images' order.
  static void DeliverImage(void* context, const ImagePasses& passes, bool trackTime);

  // ---- overlay text (LBeamscapeOverlay.cpp, over overlayText)
  // The status texts of the show frame: timecode, name, playlist position, state, sound, file.
  void AddShowStatusTexts();
  static constexpr int kFontTextureSlot = 1;
  // Whether slot 1 holds the font; without it every text operation draws and measures nothing.
  bool HasFontTexture() const;
  // A text at (x, y) in view units, the bottom left of its first line, snapped to the pixel
  // grid. colour: red in the low byte, then green, then blue. With shadow (and the parameter
  // o_draw_text_shadow) a dark rim is drawn first.
  void DrawText(float x, float y, const XAString<char>& text, std::uint32_t colour, bool shadow);
  // The first line's top py pixels below the window's top, px from its left.
  void DrawTextAtPixel(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow);
  // The last line's bottom py pixels above the window's bottom.
  void DrawTextFromBottom(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow);
  // The block's right edge px pixels from the right, its bottom py above the bottom.
  void DrawTextBottomRight(int px, int py, const XAString<char>& text, std::uint32_t colour, bool shadow);
  // Width (the longest line) and height (up to the last line with a glyph) in pixels.
  void MeasureText(const XAString<char>& text, bool shadow, int& width, int& height) const;
  // 0 for an empty text, else 1 + its line ends (CR LF, CR or LF).
  static int CountLines(const XAString<char>& text) { return LBeamscapeOverlayText::CountLines(text); }
  // Where the overlay's texts go: this window's view and the shadow parameter.
  LBeamscapeOverlayText::View TextView() const;
  // Appends "  name: a, b" with three decimals to infoText.
  void AddInfoPair(const char* name, float a, float b);
  // A frame rate with one decimal, right-aligned in five characters (" 25.0").
  static XAString<char> RateText(float rate);
  // The frame-rate part of the animation step: PC and laser rate windows, per-frame resets.
  void StepFrameRates(std::int32_t ticks);
  // Each stores, redraws and writes the five stored switches.
  void SetDisplayInfos(bool on);
  void SetDisplayTimecode(bool on);
  void SetDisplayDspTimecode(bool on);
  void SetDisplayPcFps(bool on);
  void SetDisplayLaserFps(bool on);
  void SetShowSoundInfo(bool on);
  void SaveDisplayInfos();

  // ---- input and cursor (LBeamscapeInput.cpp)
  bool MayHideCursor();
  // Shows the cursor and lets it hide again only two seconds from now.
  void ShowCursorForAWhile();
  void HideCursorWhenDue();
  // The change of background N's position parameters for a movement of (dx, dy) pixels; false
  // when that background draws no texture.
  bool PixelToBackground(int n, int dx, int dy, float& u, float& v);
  // A button went down at a client point; time is the message's time (milliseconds).
  void OnMouseButtonDown(int button, CPoint point, LONG time);
  void OnMouseButtonUp(int button);
  void OnMouseDoubleClick(int button, CPoint point);

  // ---- parameter files and AVI settings (LBeamscapeSettings.cpp)
  // The Write AVI settings from the blob "Avi" below the settings path, all or nothing: a missing
  // or damaged blob leaves the defaults.
  void LoadAviSettings();
  void SaveAviSettings();
  // A parameter file; an empty path asks the user for one. False while a modal command runs, on
  // a cancel and after a failure (shown in a box). Saving writes a temporary file beside the
  // target and replaces the target only once it is complete; loading changes nothing unless
  // the whole file reads.
  bool LoadParameters(XAString<char> path) override;
  bool SaveParameters(XAString<char> path) override;
  // The look parameters a show embeds, as text; false and an empty text while they equal the
  // defaults.
  bool GetParametersText(XAString<char>& text);
  // Raises the parameter window, or opens it over this window's parent.
  bool ShowParameters();
  // Opens the parameter window over parent (null: the desktop), or raises it when it is open
  // over that parent already; true when it exists.
  bool OpenParameterWindow(CWnd* parent);

  // ---- background pictures and the clipboard (LBeamscapePictures.cpp)
  // Texture slots of the show's pictures and of the user's pictures.
  static constexpr int kShowPictureSlot = 6;
  static constexpr int kUserPictureSlot = 14;
  // A picture file (or its bytes, when data is given) as background 0 ... 3; index -1 takes the
  // first background without a file name. A picture that does not load is shown in a box.
  bool LoadBackground(XAString<char> path, int index, const XAString<char>* data);
  // The file dialog for the picture of background 0 ... 3, then LoadBackground.
  void ChooseBackground(int index);
  // Background index (-1: the last one with a file name) shows the show's own picture again.
  bool ClearBackground(int index);
  // The pictures a show converted from stream will carry: at most max records into out, their
  // number into count. True when they differ from what the show carries.
  bool GetBackgroundBitmaps(LQuillonStream* stream, int max, LQuillonBitmap* out, int* count);
  // The clipboard's picture as background 0 "Clipboard.bmp"; false (and nothing shown) when the
  // clipboard holds none.
  bool PasteBackground();
  // Texture rebuilds: all 22 slots (true only when each succeeded), the show's pictures, the
  // user's pictures, user picture k alone.
  bool RebuildAllTextures();
  void RebuildShowBackgroundTextures();
  void RebuildUserBackgroundTextures();
  void RebuildUserBackgroundTexture(int k);

  // ---- frame capture and screenshots (LBeamscapeCapture.cpp)
  // The rendered frame (rendered again, not swapped) as a 32-bit image "Beamscape" of the
  // client size, its rows bottom-up as GL reads them, or top-down with flip. False and no image
  // when it cannot be had.
  bool CaptureFrame(LHMemPtr& image, bool flip);
  // The frame rendered last, read back once as CaptureFrame's images are (nothing rendered),
  // into image when it holds one of the client size (its owner gives it for that), else into a
  // new one. False and no image when it cannot be had.
  bool ReadBackFrame(LHMemPtr& image);
  // The frame to the clipboard; Cut then gives background 0 back to the show. Errors are not
  // reported.
  void CopyFrame();
  void CutFrame();
  // A BMP of the frame below the temporary folder ("Beamscape\Bmp\<w>x<h>"); with series also
  // at each size of the series table that fits the screen, and at the screen size.
  bool Screenshot(bool series);
  // The window resized to width x height for the shot and given its size back.
  bool SaveScreenshotAtSize(const XAString<char>& path, int width, int height);
  // The frame as folder of path \ "<w>x<h>" \ name of path + "-<w>x<h>.bmp".
  bool SaveScreenshot(const XAString<char>& path, int width, int height);

  // ---- popup menu and window commands (LBeamscapeCommands.cpp)
  // Menu 2195's first sub-menu at the cursor, owned by this window; its command arrives as a
  // WM_COMMAND. False when the window does not exist.
  bool ShowPopupMenu();
  // A window that is not a child loses its caption, else its sizing border, else gets both
  // back. False (and nothing changes) for a child window or no window.
  bool ToggleCaptionFrame();
  // Whether the top-level window holding this one stays on top of the others.
  bool IsTopmost();
  bool ToggleTopmost();

  // ---- keys and popup commands (LBeamscapeKeys.cpp)
  // Commands reach the window's own table only when neither the playback window nor the main
  // frame (its status listeners) took them; update requests and handler queries go to the
  // framework's routing, as do ids the table does not know.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  // One popup command of the window's own table; false when the id is not in it.
  virtual bool OnPopupCommand(UINT id);
  // Carries out one entry of the key table; true when the key counts as handled.
  bool RunKeyCommand(const LBeamscapeKeyTable::Command& command);
  // The video presets of Alt+F1 (PAL) and Alt+Shift+F1 (NTSC): the client size, and from the
  // current values one parameter change of the graphics size and the line width, and the AVI
  // frame rate.
  void ApplyVideoPreset(bool ntsc);

  // ---- parameter resets, show parameters and quick adjusters (LBeamscapeAdjusters.cpp)
  // The open show's embedded parameter text (empty when it closes): the show's values apply
  // where the user had left the default, and are taken back where the user has not changed
  // them since.
  void SetFileParameters(const XAString<char>& text);
  void ClearFileParameters() { SetFileParameters(XAString<char>()); }
  // The defaults with this machine's OpenGL switches, and with useFile the open show's
  // parameters over them; sent for the mask's groups when they differ.
  void ResetParameters(bool useFile, uint32_t mask) override;
  void ResetFogAdjuster();
  void StepFog(float step);
  void ResetGraphicsAdjuster();
  void StepGraphics(float step);
  void ResetLineWidth();
  void StepLineWidth(float step);
  void ResetCloudMix();
  void StepCloudMix(float step);
  // Switches the live view on or off, as default and as current value.
  void SetDrawFromDsp(bool on);

  // ---- overlay switches (LBeamscapeOverlay.cpp); each toggle stores and redraws
  void ToggleDisplayInfos();
  void ToggleDisplayTimecode();
  void ToggleDisplayDspTimecode();
  void ToggleDisplayPcFps();
  void ToggleDisplayLaserFps();

  // ---- production flows
  // The convert dialog for the open show; false when the window was busy.
  bool OnConvert();
  // The convert run sees this window as an LConvertPreviewWindow: GetBackgroundBitmaps,
  // GetParametersText, CloseAll and OpenFile are the window's own; these two hold its rendering
  // the way LBeamscapeRenderGuard does (LBeamscapeConvert.cpp).
  bool HoldRendering() override;
  void ReleaseRendering(bool wasHeld) override;

  // ---- overlay text
  // Builds texture slot 1, the overlay's font.
  bool BuildFontTexture(int slot);
  // The five overlay switches from the registry; a missing value keeps its switch.
  void LoadDisplayInfos(bool redraw);

  // =============================================================================================
  // The window's state. Names are the system's own; the values are those of construction.

  // ---- object and parameters
  bool dspSupport;
  bool registered { false };
  LMsgRegistryFromRef parameterLink;
  LBeamscapePars pars;
  XAString<char> fileParsText;
  LBeamscapePars userPars;
  LBeamscapePars filePars;

  // ---- companion windows and notices
  AMem<LBeamscapeParameterDlg> parameterWindow;
  AMem<CBeamscapePlaybackDlg> playbackWindow;
  LBeamscapeStatusCallback* statusCallback { nullptr };
  int pendingNotices { 0 };

  // ---- title
  XAString<char> baseTitle;
  XAString<char> title;

  // ---- window and GL context
  // A copy of m_hWnd written and cleared under SysLock: code holding SysLock sees either no
  // window or a complete one.
  HWND sharedHwnd { nullptr };
  HMONITOR monitor { nullptr };
  bool displayModeChanged { false };
  HDC dc { nullptr };
  HGLRC glContext { nullptr };
  bool fullScreen { false };
  RECT windowedRect { kPopupClientLeft, kPopupClientTop, 384, 304 };
  CWnd* parentWhenChild { nullptr }; // not owned: the parent while the window is a child
  // Whether the window has had a client area since it was made: a child is made empty and laid
  // out by its parent later. A client size asked for before waits in pendingClientSize for
  // kMsgApplyClientSize (posted: the frame's own set-up, its bar, is over by then), or, when the
  // window was still empty then, for its first client area.
  bool sizedOnce { false };
  bool clientSizePosted { false };
  SIZE pendingClientSize {};
  int fullScreenWidth { 0 };
  int fullScreenHeight { 0 };
  const char* createFailure { nullptr }; // static text

  // ---- cursor
  int cursorHideSuspend { 0 };
  int cursorHideTick { 0 };
  bool cursorHidden { false };
  int cursorMoveTick { 0 };
  int cursorMoveX { 0 };
  int cursorMoveY { 0 };

  // ---- flags that suspend or guard the frame loop
  bool writingAvi { false };
  bool textureBuildActive { false };
  bool inTimer { false };
  // While a frame advances and renders: a redraw asked for meanwhile only invalidates.
  bool inFrame { false };
  UINT_PTR timerId { 0 };
  bool busy { false };
  bool renderHeld { false };
  // A Write AVI run renders its frames itself: paints draw nothing new meanwhile.
  bool aviFramesRendering { false };
  int clientWidth { 0 };
  int clientHeight { 0 };

  // ---- GL resources and drawing state
  // The GL calls of this window go through this table (not owned); tests put a recorder here.
  LBeamscapeGl* gl { &LBeamscapeGl::Mesa() };
  bool glReady { false };
  Texture textures[kTextureSlots] {};
  // A fog computation waits for kMsgBuildFog.
  bool fogDeferred { false };
  // The overlay's font and its text drawing.
  LBeamscapeOverlayText overlayText;
  bool frameRendered { false };
  // Frame-rate counters of the overlay.
  int frameCount { 0 };
  int lastAnimTick { 0 };
  float frameSeconds { 0 };
  int lastRealTick { 0 };
  float pcFpsInstant { 0 };
  int fpsWindowFrames { 0 };
  int fpsWindowStart { 0 };
  float pcFps { 0 };
  bool laserWindowRestart { false };
  int laserWindowStart { 0 };
  float imageSecondsMax { 0 };
  float laserSeconds { 0 };
  int laserImages { 0 };
  float laserFps { 0 };
  std::int64_t dspTimecodeUs { -1 };
  // View geometry, written with the viewport (the half extents and the pixel size are the scene
  // builder's).
  float pixelOffsetX { 0 };
  float pixelOffsetY { 0 };
  // The images of the frame waiting to be drawn, and the pool they are built on (not owned;
  // null: the shared pool).
  LBeamscapeImageQueue imageQueue;
  LSysTaskPool* scenePool { nullptr };
  bool flushingImages { false };
  // The window's own list: test figures and spots.
  Pass scenePass;
  // While RenderFrame draws (the context is current; glState then keeps what is bound, so that a
  // bind that changes nothing is not sent, and keeps the client arrays on).
  bool drawingFrame { false };
  // Test figures and the projection table of images that come without one.
  LBeamParamSet testBeamSet;
  LChannelParams testChannelParams;
  LChannelParamsTable defaultChannelTable;
  // The GL state's operations, the driver's description and what is bound while a frame draws.
  LBeamscapeGlState glState;
  bool qualityApplied { false };

  // ---- overlay texts and switches
  XAString<char> overlayTop;
  XAString<char> infoText;
  int glInfoLines { 0 };
  bool displayInfos { true };
  bool displayParamInfo { true };
  bool displayTimecode { true };
  bool displayDspTimecode { false };
  bool displayPcFps { false };
  bool displayLaserFps { true };
  bool showInfosWhileWriting { false };

  // ---- mouse gestures; the tick of the last parameter change shown (0 = none)
  int dragMode { 0 };
  int dragX { 0 };
  int dragY { 0 };
  int dragTime { 0 };
  bool dragStarted { false };
  std::int32_t paramChangeTick { 0 };

  // ---- sound
  LOggVorbisStream soundDecoder;
  LW32DSnd soundPlayer;
  // The block, the loop in the ring, the watch of the playing player and a start due.
  LBeamscapeSoundPump soundPump;
  LPlayClock soundClock;
  std::int64_t soundOrigin { kSoundOriginUs };
  bool soundHeld { false };
  bool muted { false };
  bool showSoundInfo { false };
  // The decoder's sample position (negative: silence before the sound), whether seeks are limited
  // to the sound's length, and whether the last seek failed (the decoder then gives silence
  // until a seek succeeds, rather than sound of another moment).
  std::int64_t soundSample { 0 };
  bool soundClamp { true };
  bool soundSeekFailed { false };

  // ---- playlist and the open show
  // A show was closed: the next frame gives its memory back.
  bool memoryGiveBackDue { false };
  HArray<LBeamscapePlaylistEntry> playlist { 0, kPlaylistRoom };
  int currentEntry { -1 };
  XAString<char> currentPath;
  XAString<char> currentData;
  int currentDataSize { -1 };
  LQuillonStream stream;

  // ---- playback clock and transport
  LPlayClock playClock;
  bool holding { false };
  std::int64_t holdPosition { 0 };
  bool paused { false };
  bool showFileInfo { false };
  float positionFraction { 0 };
  float playableFraction { 0 };
  bool fileOpen { false };
  bool seekPaused { false };

  // ---- pictures the user loaded for the four backgrounds
  LQuillonBitmap userBackgrounds[kUserBackgrounds];

  // ---- screenshots and AVI settings
  // The frame is read back through this (not owned); tests put a recorder here.
  LBeamscapeReadback* readback { &LBeamscapeReadback::Driver() };
  int screenshotCounter { 0 };
  float aviFrameRate { 25.0f };
  bool aviInterlaced { false };
  bool aviUpperFieldFirst { false };
  LAviCompressOptions aviOptions;
  // An operating-system driver identifier, which is a handle: wide enough to hold one.
  std::intptr_t aviAcmDriverId { 0 };
  XAString<char> aviAcmDriverName;
  AMem<char> aviSoundFormat; // a WAVEFORMATEX; null = none chosen

  // Process-wide byte of the texture builder (UI thread): a fog computation ended without a
  // volume. The frame loop clears it and switches o_fog_3d off.
  static bool fogCancelled;
  // The last cache search found the fog volume in a file (a plane made from it releases it).
  static bool fogFromStore;
  // The one rebuild of slot 3 after a computed volume was stored is running.
  static bool fogRebuildActive;
  // A fog volume is being computed behind its progress box; a request for slot 3 meanwhile
  // starts no second computation but is remembered (fogRebuildPending) and served once after.
  static bool fogComputing;
  static bool fogRebuildPending;
  // Test seam: the folder searched as the program's own (null: the folder of the program file).
  static const char* fogProgramFolder;

protected:
  // The framework's messages. The mouse, key, focus and erase handlers join here with the input
  // code.
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);
  void OnSize(UINT type, int cx, int cy);
  // The client size that waited for the window's first layout (kMsgApplyClientSize).
  LRESULT OnApplyClientSize(WPARAM, LPARAM);
  void ApplyPendingClientSize();
  // The window takes dropped files once it exists.
  int OnCreate(LPCREATESTRUCT cs);
  // Mouse, wheel, key routing, focus, close, move, hit test and the first erase
  // (LBeamscapeInput.cpp).
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnRButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  void OnClose();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnMove(int x, int y);
  LRESULT OnNcHitTest(CPoint point);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  // Icon 2199 at the system's size and at 16 x 16 as the window's big and small icon.
  void SetWindowIcons();
  // windowedRect from the window, unless full screen, minimised or maximised.
  void RememberWindowedRect();
  // Stores an overlay switch, redraws and writes the stored switches.
  void SetDisplaySwitch(bool& which, bool on);

  // How an entry that did not open is to be reported: not at all (a show in memory that only
  // asked for more bytes), with the stream's error, or not again (a box told why already).
  enum class OpenFailure { Quiet, Report, Told };
  // Steps 2 to 9 of opening an entry: false with how its failure is to be reported.
  bool OpenEntryStream(int index, bool atEnd, std::int32_t* needed, bool play, OpenFailure& failure);
  // The show file of the entry at index did not open: where it is a recording the program left
  // unfinished, it is completed (the start's box tells what became of it) and the show it became
  // opens in its place; where another run still records it, a box says so. False, failure told,
  // when no show opened; false with failure left as it was for any other file.
  bool OpenUnfinishedRecording(int index, OpenFailure& failure);
  // Opens the sound player for the decoder's format, or keeps the open one when it has that
  // format. False when the device cannot play it.
  bool OpenSoundPlayer();
  // The decoder closed and the pump emptied; the player plays on what its ring holds.
  void CloseSoundDecoder();
  // When the player has run past everything written since the last pump (a frame longer than the
  // ring), its time line, its ring and the decoder are put where the sound is by now, the old
  // blocks silenced. True when it did.
  bool CatchUpSound(std::int32_t rate);
  // PumpSound, stopping once blocks blocks are written.
  void PumpSoundBlocks(int blocks);
  // The bytes of the next block the pump decodes, at most size: cut where a single show loops in
  // the sound, and at the loop the decoder back at the show's start. rate and frame (bytes) are
  // the player's, both positive.
  int CutAtSoundLoop(int size, std::int32_t rate, std::int32_t frame);
  // positionFraction from the play clock.
  void UpdatePositionFraction();
  // AddPath with the folders walked so far (their resolved paths), which are not walked again.
  bool AddPathOnce(XAString<char> path, HArray<XAString<char>>& list, HArray<XAString<char>>& walked);

  // Steps 1 to 12 of every window creation. A full-screen window covers the monitor, in the
  // display mode width x height when both are positive; the others take the rectangle.
  bool CreateGlWindow(UINT classStyle, DWORD exStyle, DWORD style, CWnd* parent, const RECT& rect, bool full, int width,
    int height);
  // Steps 7 to 11 on the new window; false after a failure that destroyed it.
  bool SetUpDeviceAndContext();
  bool CreateGlContext();
  // Fails a creation step: the window is destroyed and the reason kept.
  bool FailCreation(const char* reason);

  // The playback window while its window exists; null otherwise.
  LBeamscapeStatusCallback* PlaybackListener() const;

  DECLARE_MESSAGE_MAP()
};
