// LBeamscape: the DSP images of a frame. Inside a frame each image is queued and the queue is
// drawn at the end of the scene (or before anything else is drawn after it): the images are
// simulated and built into vertex lists side by side on the task pool, and their passes reach
// the GL in the images' order, one glDrawArrays per pass. Outside a frame an image is drawn at
// once. The lists reach the GL through the scene's LBeamscapeGlState.
//
// UI thread, with the window's GL context current; GL only through the window's call table.

#include <algorithm>
#include <cmath>

#include "beamscape/window/LBeamscape.h"

void LBeamscape::DrawImage(const LDspImage& image, const LChannelParamsTable* table, bool trackTime)
{
  if (!table)
    table = &defaultChannelTable;
  if (image.Count() <= 0)
    return;
  // A copy that cannot be had draws nothing of the image, as a buffer that cannot be had does.
  if (!imageQueue.Add(image, *table, trackTime))
    return;
  if (!drawingFrame)
    FlushImages();
}

void LBeamscape::PrepareSceneView()
{
  sceneParameters = &pars;
  fogVolume = textures[kFogSlot].target == GL_TEXTURE_3D;
}

void LBeamscape::FlushImages()
{
  if (flushingImages || imageQueue.Count() <= 0)
    return;
  flushingImages = true;
  PrepareSceneView();
  LSysTaskPool& pool = scenePool ? *scenePool : LSysTaskPool::Shared();
  imageQueue.Build(*this, pool, &LBeamscape::DeliverImage, this);
  flushingImages = false;
}

void LBeamscape::DeliverImage(void* context, const ImagePasses& passes, bool trackTime)
{
  LBeamscape& window = *static_cast<LBeamscape*>(context);
  const LDspImageInfo& info = passes.info;
  if (info.timeSeen) {
    if (trackTime && (window.dspTimecodeUs < 0 || info.startUs < window.dspTimecodeUs))
      window.dspTimecodeUs = info.startUs;
    const float seconds = float(std::fabs(double(info.endUs - info.startUs)) / 1000000.0);
    window.imageSecondsMax = std::max(window.imageSecondsMax, seconds);
  }
  window.PlaySpotMarks(passes.spotMarks);
  for (const Pass& pass : passes.passes)
    window.SubmitPass(pass);
  // A frame of many heavy images may take longer than the sound ring lasts.
  window.PumpSoundWhenDue();
}

void LBeamscape::SubmitPass(const Pass& pass)
{
  glState.SubmitVertices(*gl, pass.vertices, pass.mode, drawingFrame, [this, &pass] { BindTexture(pass.slot); });
}

void LBeamscape::EndVertexArrays() { glState.EndVertexArrays(*gl); }
