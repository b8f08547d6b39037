// LBeamscapeDsp: the Write AVI command. It runs on the UI thread from start to end and pumps the
// messages of every window itself. The Save AVI window waits for the user's requests; a run
// steps the play clock through the show at the chosen frame rate, renders and reads back every
// frame and hands it with the stretch of decoded sound that belongs to it to the AVI writer.
//
// Frame i spans the show times start + i x 10^8 / rate100 up to the next frame's start, each
// computed from start: rates such as 29.97 do not drift, and the sound of a frame is exactly
// the samples from its start to the next frame's start.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/window/LFlagGuard.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "media/image/LRasterImage.h"
#include "media/image/PixelPacking.h"
#include "media/sound/WaveFormatFunctions.h"
#include "media/video/LW32AviWrite.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "production/LAviSpeedEstimate.h"
#include "production/LSaveAviDlg.h"
#include "production/ProductionResources.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirSearch.h"
#include "system/modules/LHandleHolder.h"
#include "system/modules/LSysTaskPool.h"
#include "system/modules/window/LWindowDisabler.h"
#include "system/modules/NumberText.h"
#include "system/modules/SysTime.h"
#include "values/controls/FileChoosers.h"

namespace {

constexpr char kCaption[] = "Write AVI";
constexpr char kFailed[] =
  "Write AVI failed!\n\nMake sure the output path is valid and writable.\n\nAnother reason for failures could be "
  "the resolution.\nSome video codecs can only handle image sizes that are\n a multiple of 4, 16 or 32.\n\nAudio "
  "codecs might require a license for encoding or\nsupport are playback only.\n\nTry another video/audio codec, "
  "check all files are acessible\nand try again.\n";
constexpr char kSelectSourceTitle[] = "Select Nzq File to Convert";
constexpr char kSelectDestinationTitle[] = "Specify Destination";
constexpr char kAviExtension[] = "avi";
constexpr char kDone[] = "Done.";
constexpr char kAborted[] = "Aborted!";
// After the failure box's text, the file and the reason: where the video written is kept.
constexpr char kKeptAs[] = "\n\nWhat was written is kept as\n";
// Instead, where not one frame reached the file.
constexpr char kNothingKept[] = "\n\nNothing was kept: not one frame reached the file.";

// Ticks a pump may take at most, once per idle turn and once per frame.
constexpr std::int32_t kPumpTicks = 100;
// An idle turn waits at most this long for input.
constexpr DWORD kIdleWaitMs = 1000;
// The application's idle work runs after every this many frames.
constexpr std::int64_t kIdleEveryFrames = 10;
// Frame times: rate100 counts frames per 100 s, times are microseconds.
constexpr std::int64_t kFrameTimeScale = 100000000;
constexpr std::int64_t kMicroseconds = 1000000;
// Status show times count frames of 1/25 s; the animation steps in hundredths of a second.
constexpr std::int64_t kTimecodeFrameUs = 40000;
constexpr std::int64_t kAnimationTickUs = 10000;
// The sound buffer holds this many hundredths of frames: the sound of two frames.
constexpr std::int64_t kBufferFrames100 = 200;
// The minimised window's progress text on the rendering window.
constexpr int kProgressTextLeft = 8;
constexpr int kProgressTextRaise = 8;
constexpr std::uint32_t kWhite = 0xFFFFFF;

bool FileExists(const XAString<char>& path) { return !path.IsEmpty() && CDirSearch(path.CStr()).HasEntry(); }

// The sound sample at show time t (truncating). Times from a damaged show cannot overflow the
// product: the distance is held within what any sample rate can scale.
std::int64_t SampleAt(std::int64_t t, std::int64_t origin, std::int64_t rate)
{
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000000;
  std::int64_t d = 0;
  if (__builtin_sub_overflow(t, origin, &d))
    d = t < origin ? -kLimit : kLimit;
  d = std::clamp(d, -kLimit, kLimit);
  return d * rate / kMicroseconds;
}

// The failure box: its fixed text, then the file of the run that failed, the system's reason and
// where what was written is kept, as far as the writer knows them.
XAString<char> FailureText(const LW32AviWrite& writer)
{
  XAString<char> text = kFailed;
  if (writer.FileName().IsEmpty())
    return text;
  text += "\n" + writer.FileName();
  if (writer.Error().IsError())
    text += "\n\n" + writer.Error().GetErrorText();
  if (!writer.KeptPath().IsEmpty())
    text += kKeptAs + writer.KeptPath();
  else if (writer.RemovedUnfinished())
    text += kNothingKept;
  return text;
}

// folder \ base name of show + ".avi".
XAString<char> DestinationFor(const XAFsName<char>& folder, const XAString<char>& show)
{
  return folder.Combine(XAFsName<char>(show).BaseName()).AddExtension(kAviExtension);
}

} // namespace

bool LBeamscapeDsp::OnWriteAvi(const XAString<char>& destination)
{
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  const bool savedWritingAvi = writingAvi;
  writingAvi = true;
  const int savedEntry = currentEntry;
  const bool savedPaused = paused;
  const std::int64_t savedPosition = playClock.ValueAt(GetSysTimeUs());

  Pause();
  RestartSound(true);

  bool result = true;
  bool cancelled = false;
  {
    // One writer for every opening of the window: it keeps the user's choices between runs.
    LW32AviWrite writer;
    for (;;) {
      if (!WriteAvi(writer, destination, cancelled)) {
        result = false;
        break;
      }
      if (cancelled || currentEntry + 1 >= playlist.GetSize())
        break;
      if (!OpenNextFile(true, false))
        break;
    }

    if (savedEntry >= 0 && playlist.GetSize() > 0)
      OpenPlaylistEntry(savedEntry, false, true, nullptr, true);
    SeekTo(savedPosition, true, true, false);
    // A run the user ended is no failure, but a file that then could not be finished or put in
    // place is.
    if (!result && (!cancelled || writer.Error().IsError() || !writer.KeptPath().IsEmpty()))
      MessageBoxA(m_hWnd, FailureText(writer).CStr(), kCaption, MB_OK | MB_ICONERROR);
    if (!savedPaused)
      Play();
    if (m_hWnd)
      InvalidateRect(nullptr, FALSE);
  }
  writingAvi = savedWritingAvi;
  return result;
}

bool LBeamscapeDsp::WriteAvi(LW32AviWrite& writer, XAString<char> destination, bool& cancelled)
{
  CWnd* const mainWindow = AfxGetMainWnd();
  const auto hasSound = [this] { return soundDecoder.IsOpen(); };

  // Declared in this order, so that every way out gives the main window back before the Save AVI
  // window goes.
  LSaveAviDlg dialog;
  dialog.SetRegistryBase(BeamscapeSettingsPath().CStr());
  LWindowDisabler mainDisabler(mainWindow);

  // The show's sound as the source of the sound section, and the remembered choice.
  const auto fillSound = [&] {
    if (!hasSound()) {
      dialog.SetAudioEnabled(false);
      return;
    }
    WAVEFORMATEX pcm;
    WaveFormatSetPcm(&pcm, soundDecoder.GetRate(), soundDecoder.GetChannels(), 16);
    dialog.SetSourceFormat(&pcm, soundDecoder.GetNominalBitrate());
    const WAVEFORMATEX* chosen = WaveFormatOf(aviSoundFormat);
    dialog.SetAudioChoice(nullptr, chosen ? chosen->wFormatTag : WORD(0),
                          reinterpret_cast<HACMDRIVERID>(aviAcmDriverId), aviAcmDriverName.CStr());
  };
  const auto takeSoundChoice = [&] {
    aviAcmDriverId = reinterpret_cast<std::intptr_t>(dialog.AcmDriverId());
    aviAcmDriverName = dialog.AcmDriverName();
    aviSoundFormat = dialog.SelectedFormat();
  };

  dialog.SetSuppressInfos(!showInfosWhileWriting);
  dialog.SetPlayWhenDone(false);
  dialog.SetFrameRate(aviFrameRate);
  dialog.SetInterlaced(aviInterlaced, aviUpperFieldFirst);
  dialog.SetCompressOptions(aviOptions);
  fillSound();
  if (!dialog.Create(IDD_SAVE_AVI, mainWindow))
    return false;
  dialog.ShowWindow(SW_SHOW);

  const auto dialogShown = [&dialog] { return dialog.m_hWnd && ::IsWindow(dialog.m_hWnd) && dialog.IsWindowVisible(); };

  for (;;) {
    // ---- the idle phase
    bool keepDialog = false;
    bool derived = true;
    if (!currentPath.IsEmpty() && destination.IsEmpty())
      destination = DestinationFor(XAFsName<char>(currentPath).DirPart(), currentPath);
    dialog.SetSourcePath(currentPath.CStr());
    dialog.SetDestinationPath(destination.CStr());
    dialog.SetIdle();
    dialog.ShowWindow(SW_SHOWNORMAL);
    {
      // Nothing signals it: waiting on it is waiting on the message queue.
      LHandleHolder wake(LHandleHolder::kEvent);
      do {
        bool handled = false;
        if (!dialog.PumpMessages(true, kPumpTicks) || dialog.AbortRequested() || !dialogShown()) {
          handled = true;
          cancelled = true;
          dialog.ClearSaveRequest();
        }

        if (!cancelled && (dialog.BrowseSourceRequested() || (dialog.SaveRequested() && currentPath.IsEmpty()))) {
          handled = true;
          dialog.ClearBrowseSourceRequest();
          if (hasSound())
            takeSoundChoice();
          XAString<char> chosen = currentPath;
          if (!SelectNzqFile(chosen, false, mainWindow, kSelectSourceTitle)) {
            dialog.ClearSaveRequest();
          } else if (!currentPath.IsEmpty() && chosen == currentPath) {
            // The show that is open already.
          } else if (!OpenFile(chosen, XAString<char>(), -1, nullptr, true)) {
            dialog.ClearSaveRequest();
            dialog.SetSourcePath("");
            dialog.SetDestinationPath(XAFsName<char>(destination).DirPart().CStr());
          } else {
            dialog.SetSourcePath(currentPath.CStr());
            fillSound();
            XAFsName<char> folder = XAFsName<char>(destination).DirPart();
            if (folder.IsEmpty())
              folder = XAFsName<char>(currentPath).DirPart();
            destination = DestinationFor(folder, currentPath);
            derived = true;
            dialog.SetDestinationPath(destination.CStr());
          }
        }

        if (!cancelled &&
            (dialog.BrowseDestinationRequested() ||
             (dialog.SaveRequested() && (XAFsName<char>(destination).BaseName().IsEmpty() ||
                                         (derived && !dialog.Overwrite() && FileExists(destination)))))) {
          handled = true;
          dialog.ClearBrowseDestinationRequest();
          XAString<char> chosen = destination;
          if (SelectAviFile(chosen, true, mainWindow, kSelectDestinationTitle)) {
            derived = false;
            destination = chosen;
            dialog.SetDestinationPath(destination.CStr());
          } else {
            dialog.ClearSaveRequest();
          }
        }

        if (dialog.SaveRequested())
          break;
        if (!cancelled && !handled) {
          HANDLE handle = wake.Handle();
          ::MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, kIdleWaitMs, QS_ALLINPUT);
        }
      } while (!dialog.SaveRequested() && !cancelled);
    }

    // The window's settings are kept whichever way the wait ended.
    showInfosWhileWriting = !dialog.SuppressInfos();
    aviFrameRate = dialog.FrameRate();
    aviInterlaced = dialog.Interlaced();
    aviUpperFieldFirst = dialog.UpperFieldFirst();
    aviOptions.Assign(dialog.CompressOptions());
    if (hasSound())
      takeSoundChoice();
    SaveAviSettings();
    if (cancelled)
      return false;

    // ---- a run
    dialog.SetRunning(kCaption);
    const int rate100 = std::max(1, int(aviFrameRate * 100.0f + 0.5f));
    const int width = clientWidth;
    const int height = clientHeight;
    const std::int64_t start = stream.StartTime();
    const std::int64_t end = stream.EndTime();

    int bits = 24;
    int created = writer.Create(destination, rate100, width, height, bits, m_hWnd, &aviOptions);
    if (created != LW32AviWrite::kSuccess && created != LW32AviWrite::kCancelled) {
      // A compressor that takes no 24-bit frames may take 32-bit ones.
      bits = 32;
      created = writer.Create(destination, rate100, width, height, bits, m_hWnd, &aviOptions);
    }
    if (created == LW32AviWrite::kCancelled)
      cancelled = true;
    if (created != LW32AviWrite::kSuccess)
      return false;

    const bool sound = hasSound();
    std::int64_t sampleRate = 0;
    std::int64_t frameBytes = 0;
    std::int64_t soundPosition = 0;
    AMem<char> soundBuffer;
    std::int64_t bufferBytes = 0;
    if (sound) {
      sampleRate = soundDecoder.GetRate();
      frameBytes = soundDecoder.GetBytesPerFrame();
      soundPosition = SampleAt(start, soundOrigin, sampleRate);
      if (frameBytes <= 0 || !SeekAudio(soundPosition)) {
        writer.Close(false);
        return false;
      }
      const int added = writer.AddPcmAudioStream(int(sampleRate), soundDecoder.GetChannels(), 16,
                                                 WaveFormatOf(aviSoundFormat), m_hWnd, nullptr, nullptr);
      if (added != LW32AviWrite::kSuccess) {
        if (added == LW32AviWrite::kCancelled)
          cancelled = true;
        writer.Close(false);
        return false;
      }
      // The sound of two frames, in whole sample frames: a chunk that ended inside a sample frame
      // would shift the channels of everything after it.
      bufferBytes = sampleRate * frameBytes * kBufferFrames100 / rate100;
      bufferBytes = std::max(frameBytes, bufferBytes - bufferBytes % frameBytes);
      if (bufferBytes > std::numeric_limits<int>::max() || !soundBuffer.AllocRaw(int(bufferBytes))) {
        writer.Close(false);
        return false;
      }
    }

    // The animations of the run follow show time only: the first step starts them at the
    // show's first time, each later one advances them by exactly one frame (or field), and
    // paints in between draw nothing.
    LFlagGuard framesGuard(&aviFramesRendering);
    lastAnimTick = std::int32_t(std::uint32_t(start / kAnimationTickUs));
    StepAnimation(std::uint32_t(start / kAnimationTickUs));
    bool failed = false;
    const std::uint32_t runStart = GetSysTicks();
    LAviSpeedEstimate speed;
    std::int64_t framesLeft = end > start ? (end - start) * rate100 / kFrameTimeScale : 0;
    // Counted from the bottom row 0: the later field's rows.
    const bool evenRows = aviUpperFieldFirst == (height % 2 == 0);

    // A frame read back and not yet written goes to the writer on a worker of the shared pool
    // (packed there too), while this thread renders, reads back and shows the next one; its
    // sound follows here once the video is written, so that the writer gets its calls in the
    // order of a single thread: the video of a frame, then its sound. Frames are read into two
    // images in turn, the halfway renders of interlaced frames into a third.
    struct PendingVideo {
      LW32AviWrite* writer { nullptr };
      void* pixels { nullptr };
      int width { 0 };
      int height { 0 };
      bool pack { false };
      bool failed { false };
    } video;
    video.writer = &writer;
    video.width = width;
    video.height = height;
    video.pack = bits == 24;
    const auto writeVideo = [](void* context, std::int32_t) {
      auto* v = static_cast<PendingVideo*>(context);
      if (v->pack)
        pack_rgb32_rows_to_rgb24(v->width, v->height, v->pixels);
      v->failed = !v->writer->WriteVideoFrame(v->pixels);
    };
    LSysTaskPool& pool = LSysTaskPool::Shared();
    std::optional<LSysTaskPool::Batch> videoJob;
    LHMemPtr pendingPixels;
    std::int64_t pendingEnd = 0;
    bool pendingFrame = false;
    LHMemPtr images[2];
    LHMemPtr fieldImage;
    // The writer refused a frame or its sound: nothing more goes to it. (A frame that cannot be
    // captured ends the run too, but the frame before still gets its sound.)
    bool writeFailed = false;
    // Waits for the pending frame's video, then writes its sound.
    const auto finishPending = [&] {
      if (!pendingFrame)
        return;
      pendingFrame = false;
      if (videoJob) {
        pool.Wait(*videoJob, LSysTaskPool::kWaitForever);
        videoJob.reset();
        if (video.failed)
          writeFailed = true;
      } else {
        writeFailed = true;
      }
      if (writeFailed)
        failed = true;
      pendingPixels.Reset();
      if (!sound)
        return;
      SeekAudio(soundPosition);
      const std::int64_t next = SampleAt(pendingEnd, soundOrigin, sampleRate);
      std::int64_t bytes = (next - soundPosition) * frameBytes;
      soundPosition = next;
      char* buffer = soundBuffer.Data();
      while (!writeFailed && bytes > 0) {
        const int chunk = int(std::min(bytes, bufferBytes));
        int filled = 0;
        while (filled < chunk) {
          const int got = ReadAudioBlock(buffer + filled, chunk - filled);
          if (got <= 0) {
            // The decoder ran dry: silence for the rest.
            std::memset(buffer + filled, 0, std::size_t(chunk - filled));
            break;
          }
          filled += got;
        }
        if (!writer.WriteAudio(buffer, chunk))
          writeFailed = failed = true;
        bytes -= chunk;
      }
    };
    // Hands the frame just read back to the writer's worker.
    const auto startPending = [&](const LHMemPtr& image, std::int64_t frameEnd) {
      pendingFrame = true;
      pendingEnd = frameEnd;
      pendingPixels = image.As<LRasterImage>()->LockPixels();
      if (pendingPixels.IsNull())
        return; // no job: a frame that could not be written
      video.pixels = pendingPixels.Data();
      video.failed = false;
      videoJob.emplace(writeVideo, &video, 1);
      pool.Start(*videoJob);
    };

    for (std::int64_t i = 0;; ++i) {
      const std::int64_t t0 = start + i * kFrameTimeScale / rate100;
      const std::int64_t t1 = start + (i + 1) * kFrameTimeScale / rate100;

      const std::uint32_t now = GetSysTicks();
      speed.Frame(now);
      XAString<char> status = XAString<char>::Format("Writing AVI %s...", timecode_text(std::int32_t(t0 / kTimecodeFrameUs)));
      if (speed.Speed() > 0.0) {
        const double remaining = double(framesLeft) / speed.Speed();
        const int ticksRemaining = remaining < double(std::numeric_limits<int>::max()) ? int(remaining) : std::numeric_limits<int>::max();
        status += XAString<char>::Format("\n%.^f fps", speed.Speed() * 100.0, 0, 1, 12);
        status += XAString<char>::Format("\nTime Elapsed: %s", time_text_hms(now - runStart));
        if (ticksRemaining > 0)
          status += XAString<char>::Format("\nTime Remaining: %s", time_text_hms(std::uint32_t(ticksRemaining)));
      }
      const float progress = end > start ? float(double(t0 - start) / double(end - start)) : 0.0f;
      dialog.SetStatusText(status.Replace("\n", "    ").CStr());
      dialog.SetProgress(progress);

      // One render at the frame's start, and for interlaced frames a second one halfway, whose
      // rows of the later field replace those of the first. Each is rendered once and read
      // back once.
      LHMemPtr held;
      LHMemPtr drawn; // what the back buffer holds: the last render read back
      bool captured = true;
      const int passes = aviInterlaced ? 2 : 1;
      for (int pass = 0; pass < passes; ++pass) {
        const std::int64_t t = pass == 0 ? t0 : (t0 + t1) / 2;
        playClock.Set(t, 0, GetSysTimeUs());
        StepAnimation(std::uint32_t(t / kAnimationTickUs));
        LHMemPtr& image = pass == 0 ? images[i % 2] : fieldImage;
        // A window resized during the run gives frames of another size, which the file cannot
        // take.
        if (failed || !RenderFrame() || !ReadBackFrame(image) || image.As<LRasterImage>()->Width() != width ||
            image.As<LRasterImage>()->Height() != height) {
          captured = false;
          break;
        }
        drawn = image;
        if (pass == 0)
          held = image;
        else
          held.As<LRasterImage>()->CopyFieldRows(image.As<LRasterImage>(), evenRows);
      }
      if (!captured)
        failed = true;
      Tick();

      // The frame just captured becomes visible, with the progress over it while the dialog is
      // minimised (on the window only, never in the video). Without the text the window shows
      // the pixels just read back, and the back buffer is not read a second time.
      const bool progressText = dialog.m_hWnd && ::IsWindow(dialog.m_hWnd) && dialog.IsIconic();
      if (progressText)
        DrawTextAtPixel(kProgressTextLeft, height / 2 - kProgressTextRaise, status.CStr(), kWhite, true);
      if (dc) {
        const LRasterImage* shown = drawn.IsNull() ? nullptr : drawn.As<LRasterImage>();
        const LHMemPtr shownPixels = shown && !progressText ? shown->LockPixels() : LHMemPtr();
        if (!shownPixels.IsNull() && std::int64_t(shown->RowLength()) * 2 == std::int64_t(width) * 4)
          gl_swap_buffers_showing(dc, shownPixels.Data(), width, height);
        else
          ::SwapBuffers(dc);
      }
      --framesLeft;

      if (!dialog.PumpMessages(true, kPumpTicks) || dialog.AbortRequested())
        cancelled = true;
      if ((i + 1) % kIdleEveryFrames == 0) {
        if (CWinApp* app = AfxGetApp()) {
          app->OnIdle(0);
          app->OnIdle(1);
        }
      }
      // The frame before is written by now; this one goes to the writer.
      finishPending();
      if (captured && !failed)
        startPending(held, t1);
      if (cancelled || failed || t1 >= end)
        break;
    }
    // The last frame read back.
    finishPending();

    // The file is finished with what was written. It replaces the destination after a run that
    // reached its end or that the user ended; after a failure what was written is kept beside
    // it; a run that wrote nothing leaves the destination as it was.
    const bool wroteFrames = writer.FramesWritten() > 0;
    const bool placed = writer.Close(false, !failed) && !failed;
    if (!placed)
      failed = true;
    if (dialog.PlayWhenDone() && placed && wroteFrames && FileExists(destination))
      ShellExecuteA(m_hWnd, "open", destination.CStr(), nullptr, nullptr, SW_SHOWNA);
    if (cancelled) {
      if (!failed) {
        cancelled = false;
        keepDialog = true;
        dialog.SetStatusText(kAborted);
      }
    } else if (!failed) {
      keepDialog = true;
      dialog.SetStatusText(kDone);
    }
    // A failed run, even one that failed on the first frame of a show without length, is a
    // failure.
    if (!keepDialog)
      return false;
  }
}
