// LBeamscape: the DSP images of a frame. Inside a frame each image is queued and the queue is
// drawn at the end of the scene (or before anything else is drawn after it): the images are
// simulated and built into vertex lists side by side on the task pool, and their passes reach
// the GL in the images' order, one glDrawArrays per pass. Outside a frame an image is drawn at
// once.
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
}

void LBeamscape::SubmitPass(const Pass& pass)
{
  // An empty pass binds nothing and draws nothing; an incomplete one (memory ran out) neither.
  if (!pass.vertices.Drawable())
    return;
  BindTexture(pass.slot);
  if (!vertexArraysOn) {
    gl->EnableClientState(GL_VERTEX_ARRAY);
    gl->EnableClientState(GL_COLOR_ARRAY);
    gl->EnableClientState(GL_TEXTURE_COORD_ARRAY);
    vertexArraysOn = true;
  }
  const LBeamscapeVertex* v = pass.vertices.Data();
  constexpr GLsizei stride = sizeof(LBeamscapeVertex);
  gl->VertexPointer(3, GL_FLOAT, stride, &v->x);
  gl->ColorPointer(3, GL_FLOAT, stride, &v->r);
  // A list without texture coordinates is drawn without a texture; its coordinates are the
  // list's own all the same, so that the pointer never reaches past it.
  gl->TexCoordPointer(3, GL_FLOAT, stride, &v->s);
  gl->DrawArrays(pass.mode, 0, pass.vertices.Count());
  if (!drawingFrame)
    EndVertexArrays();
}

void LBeamscape::EndVertexArrays()
{
  if (!vertexArraysOn)
    return;
  gl->DisableClientState(GL_VERTEX_ARRAY);
  gl->DisableClientState(GL_COLOR_ARRAY);
  gl->DisableClientState(GL_TEXTURE_COORD_ARRAY);
  vertexArraysOn = false;
}
