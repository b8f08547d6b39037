// LBeamscape: drawing the scene of a frame.

#include "beamscape/LBeamscape.h"

void LBeamscape::InitProjectionTables()
{
  // Will set up the projection tables and channel parameters of the test figures.
}

void LBeamscape::AdvanceAnimation(std::uint32_t tick)
{
  // Will advance the fog drift, the frame-rate counters and the per-frame state to the tick.
  (void)tick;
}

void LBeamscape::DrawScene()
{
  DrawBackgrounds();
  DrawTestFigures();
  DrawShowImages();
}

void LBeamscape::DrawBackgrounds()
{
  // Will draw the four background pictures.
}

void LBeamscape::DrawTestFigures()
{
  // Will draw the test circle and the test plane when switched on.
}

void LBeamscape::DrawImage(const LDspImage& image, const LChannelParamsTable* table, bool trackTime)
{
  // Will draw the image's fog sheets, beams, projected picture and figures.
  (void)image;
  (void)table;
  (void)trackTime;
}

void LBeamscape::DrawShowImages()
{
  // Will draw the images of every stream slot of the open show at the play clock's time.
}
