#pragma once
// LBeamscapePlaybackCallback: the transport commands into the visualisation window. The playback
// window drives the window through it; LBeamscape implements every slot. Each returns false when
// the command could not act (no show open). UI thread only.

class LBeamscapePlaybackCallback {
public:
  virtual ~LBeamscapePlaybackCallback() = default;

  // Seeks to that fraction (0 … 1) of the open show.
  virtual bool SeekFraction(float fraction) = 0;
  virtual bool Play() = 0;
  // Play again at the release of a press on a seek control that paused the show to seek (the
  // frame bar's track or thumb): the show goes on right after what the press let be heard of the
  // place it ended at, however long the button was held, so that nothing is heard twice. A
  // transport that lets nothing be heard while paused just plays.
  virtual bool PlayAfterPress() { return Play(); }
  virtual bool Pause() = 0;
  // Play when paused, else Pause.
  virtual bool TogglePlayPause() = 0;
  // Back to the start, paused.
  virtual bool Stop() = 0;
  // Half a second back or on.
  virtual bool StepBack() = 0;
  virtual bool StepForward() = 0;
  // The previous or next playlist entry (wrapping around), opened and played.
  virtual bool PreviousFile() = 0;
  virtual bool NextFile() = 0;
  virtual bool ToggleMute() = 0;
};
