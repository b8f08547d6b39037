// LBeamscape: the playback clock, the transport commands and the show's sound.

#include "beamscape/LBeamscape.h"

bool LBeamscape::TogglePlayPause() { return paused ? Play() : Pause(); }

bool LBeamscape::StepBack() { return Step(8); }

bool LBeamscape::StepForward() { return Step(4); }

bool LBeamscape::ToggleMute() { return SetMute(!muted); }

bool LBeamscape::SeekFraction(float fraction)
{
  // Will seek to that fraction of the open show.
  (void)fraction;
  return false;
}

bool LBeamscape::Play()
{
  // Will resume playback of the open show and its sound.
  return false;
}

bool LBeamscape::Pause()
{
  // Will pause the show and hold its sound.
  return false;
}

bool LBeamscape::Stop()
{
  // Will go back to the show's start, paused.
  return false;
}

bool LBeamscape::Step(int flags)
{
  // Will move the play position to the start, near the end, or by the step the flags give.
  (void)flags;
  return false;
}

bool LBeamscape::SetMute(bool mute)
{
  // Will switch the sound off or on and report the change.
  (void)mute;
  return false;
}

void LBeamscape::UpdatePlayClock()
{
  // Will advance the play clock from the sound position or the received NetTimecode.
}

void LBeamscape::RestartSound(bool clear)
{
  // Will restart the sound player at the current position.
  (void)clear;
}

void LBeamscape::StopSound()
{
  // Will stop the sound player and release its buffer.
}
