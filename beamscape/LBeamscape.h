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
// context (LBeamscapeGlContext.cpp), the frame loop (LBeamscapeFrameLoop.cpp), status notices and
// title (LBeamscapeNotices.cpp), transport and sound (LBeamscapeTransport.cpp), playlist and files
// (LBeamscapePlaylist.cpp), scene drawing (LBeamscapeScene.cpp), overlay text
// (LBeamscapeOverlay.cpp), input and cursor (LBeamscapeInput.cpp), parameter files and AVI
// settings (LBeamscapeSettings.cpp), the popup menu and window commands (LBeamscapeCommands.cpp),
// parameter resets and quick adjusters (LBeamscapeAdjusters.cpp). The fields below are grouped
// the same way.
//
// Ownership: the object lives in a reference-counted block held by the child view; sound, clocks,
// stream and pictures are members; the two dialog links hold references; the status callback is
// not owned. Everything runs on the UI thread except where a field says otherwise.

#include <cstdint>

#include "beamscape/LBeamscapePlaybackCallback.h"
#include "beamscape/LBeamscapePlaylistEntry.h"
#include "beamscape/LBeamscapeStatusCallback.h"
#include "beamscape/params/LBeamscapeParameterOwner.h"
#include "beamscape/params/LBeamscapePars.h"
#include "media/sound/LOggVorbisStream.h"
#include "media/sound/LW32DSnd.h"
#include "media/video/LAviCompressOptions.h"
#include "platform/gl/WinGL.h"
#include "platform/ui/CWnd.h"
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

class LBeamscape : public CWnd,
                   public LMsgReceiverMS,
                   public LValueNotifyMsgDecoder,
                   public LBeamscapePlaybackCallback,
                   public LBeamscapeParameterOwner {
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
  static constexpr int kTextureSlots = 22;
  static constexpr int kGlyphs = 256;
  static constexpr int kSpots = 32;
  static constexpr int kUserBackgrounds = 8;
  static constexpr int kPointBufferPoints = 131072;
  static constexpr int kRefBufferRefs = 1024;
  static constexpr int kPumpBufferBytes = 38400;
  static constexpr int kPlaylistRoom = 256;
  // The sound embedded in a show starts one hour into the show.
  static constexpr std::int64_t kSoundOriginUs = 3600000000LL;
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
  struct Texture {
    GLuint name { 0 };
    GLenum target { GL_TEXTURE_2D };
    int allocatedWidth { 0 };
    int allocatedHeight { 0 };
    int allocatedDepth { 0 };
    int usedWidth { 0 };
    int usedHeight { 0 };
    int usedDepth { 0 };
    bool valid { false };
  };

  // One character of the overlay font.
  struct Glyph {
    bool valid { false };
    int width { 0 };
    int height { 0 };
    float texLeft { 0 }, texTop { 0 }, texRight { 0 }, texBottom { 0 };
    float shadowLeft { 0 }, shadowTop { 0 }, shadowRight { 0 }, shadowBottom { 0 };
  };

  // One scanner origin of the frame with the brightest colour sent out of it.
  struct Spot {
    float x { 0 }, y { 0 };
    float r { 0 }, g { 0 }, b { 0 };
    bool lit { false };
  };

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
  void SetClientSize(int width, int height);

  // ---- GL context (LBeamscapeGlContext.cpp)
  bool MakeCurrent();
  void DeleteGlContext();
  // The viewport over the client area; also keeps clientWidth and clientHeight.
  void SetupViewport(int width, int height);
  // Among formats 1..n of the device context: the one with every flag of the request, its pixel
  // type and at least its alpha, accumulation and depth bits, whose colour depth is nearest to 32
  // (then the smallest buffers; the first such when equal); 0 when none qualifies.
  static int FindGenericPixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR& request);

  // ---- frame loop (LBeamscapeFrameLoop.cpp)
  void StartTimer();
  // Flushes the pending notices, then kills the timer.
  void StopTimer();
  // Keeps the frame timer while something animates, stops it otherwise, and renders a frame when
  // the window is visible. True when a frame was rendered.
  bool RenderAndSchedule();
  bool RenderFrame();
  void Redraw();
  // Whether the frame timer should run, by the six conditions of the frame loop.
  bool NeedsFrameTimer();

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
  bool SeekFraction(float fraction) override;
  bool Play() override;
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
  bool SetMute(bool mute);
  void UpdatePlayClock();
  void RestartSound(bool clear);
  void StopSound();

  // ---- playlist and files (LBeamscapePlaylist.cpp)
  bool OpenNextFile(bool forward, bool atEnd);
  void CloseAll(bool forgetPicture);
  // The open dialog; append keeps the playlist.
  bool OnOpen(bool append);
  // One path of the command line: a file or a folder's files, sorted by extension.
  bool OpenPaths(const char* path, bool replace);
  void CloseCurrent();

  // ---- scene drawing (LBeamscapeScene.cpp)
  // The projection tables and channel parameters the scene starts with.
  void InitProjectionTables();
  // One image with its projection table (none: defaultChannelTable); trackTime for live images,
  // whose start time feeds the DSP timecode.
  void DrawImage(const LDspImage& image, const LChannelParamsTable* table, bool trackTime);
  // The animation step of every frame, with the time base's tick.
  void AdvanceAnimation(std::uint32_t tick);
  void DrawBackgrounds();
  void DrawTestFigures();
  void DrawShowImages();

  // ---- input and cursor (LBeamscapeInput.cpp)
  bool MayHideCursor();
  // Shows the cursor and lets it hide again only two seconds from now.
  void ShowCursorForAWhile();
  void HideCursorWhenDue();

  // ---- parameter files and AVI settings (LBeamscapeSettings.cpp)
  void LoadAviSettings();
  // A parameter file; an empty path asks the user for one.
  bool LoadParameters(XAString<char> path) override;
  bool SaveParameters(XAString<char> path) override;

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

  // Opens or raises the parameter window.
  bool ShowParameters();

  // ---- overlay switches (LBeamscapeOverlay.cpp); each toggle stores and redraws
  void ToggleDisplayInfos();
  void ToggleDisplayTimecode();
  void ToggleDisplayDspTimecode();
  void ToggleDisplayPcFps();
  void ToggleDisplayLaserFps();

  // ---- background pictures, clipboard and frame capture
  // The rendered frame to the clipboard; Cut then gives background 0 back to the show.
  void CopyFrame();
  void CutFrame();

  // ---- popup commands
  // The clipboard's picture as background 0.
  bool PasteBackground();

  // ---- production flows
  // The convert dialog for the open show; false when the window was busy.
  bool OnConvert();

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

  // ---- drawing buffers, allocated on first use and kept for the window's life
  AMem<LScanPoint> pointBuffer;
  AMem<LDspBitmapRef> refBuffer;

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
  UINT_PTR timerId { 0 };
  bool busy { false };
  bool renderHeld { false };
  int clientWidth { 0 };
  int clientHeight { 0 };

  // ---- GL resources and drawing state
  bool glReady { false };
  Texture textures[kTextureSlots] {};
  Glyph glyphs[kGlyphs] {};
  int glyphHeight { 0 };
  int glyphSpacing { 1 };
  LHMemHandle fontRaster;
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
  // View geometry, written with the viewport.
  float halfWidth { 1 };
  float halfHeight { 1 };
  float pixelSize { 0 };
  float pixelOffsetX { 0 };
  float pixelOffsetY { 0 };
  // Geometry of the run of points being drawn.
  float graphicsIntensity { 0 };
  float graphicsScaleX { 0 }, graphicsScaleY { 0 };
  float graphicsOffsetX { 0 }, graphicsOffsetY { 0 };
  float graphicsDepth { 0 };
  float fogNear { 0 }, fogFar { 0 };
  float farScaleX { 0 }, farScaleY { 0 };
  float farOffsetX { 0 }, farOffsetY { 0 };
  float farDepth { 1 };
  float originX { 0 }, originY { 0 }, originZ { 0 };
  float beamNear { 0 }, beamFar { 0 };
  int beamRepeat { 0 };
  float figureIntensity { 0 };
  float fogRotCache { 0 }, fogRotSin { 0 }, fogRotCos { 1 };
  Spot spots[kSpots] {};
  int spotCount { 0 };
  int currentSpot { -1 };
  float fogPhase[3] { 0, 0, 0 };
  // The point figure tables A and B join here with their class; the constructor builds them.
  // Test figures and the projection table of images that come without one.
  LBeamParamSet testBeamSet;
  LChannelParams testChannelParams;
  LChannelParamsTable defaultChannelTable;
  // The GL driver's description.
  XAString<char> glVendor;
  XAString<char> glRenderer;
  XAString<char> glVersion;
  XAString<char> glExtensions;
  bool qualityApplied { false };

  // ---- overlay texts and switches
  XAString<char> overlayTop;
  XAString<char> infoText;
  XAString<char> glInfoLine;
  XAString<char> glExtensionText;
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
  AMem<char> pumpBuffer; // kPumpBufferBytes once sound plays
  int pumpFill { 0 };
  int pumpSent { 0 };
  int pumpSize { 0 };
  LPlayClock soundClock;
  std::int64_t soundOrigin { kSoundOriginUs };
  bool soundHeld { false };
  bool muted { false };
  bool showSoundInfo { false };

  // ---- playlist and the open show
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
  int screenshotCounter { 0 };
  float aviFrameRate { 25.0f };
  bool aviInterlaced { false };
  bool aviUpperFieldFirst { false };
  LAviCompressOptions aviOptions;
  int aviAcmDriverId { 0 };
  XAString<char> aviAcmDriverName;
  AMem<char> aviSoundFormat; // a WAVEFORMATEX; null = none chosen

  // Process-wide byte of the texture builder (UI thread): a fog computation ended without a
  // volume. The frame loop clears it and switches o_fog_3d off.
  static bool fogCancelled;

protected:
  // The framework's messages. The command dispatch (OnCmdMsg, offering commands to the status
  // listeners first) and the mouse, key, focus and erase handlers join here with the input code.
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  void OnShowWindow(BOOL show, UINT status);
  void OnSize(UINT type, int cx, int cy);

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
