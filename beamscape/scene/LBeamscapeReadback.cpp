/*
 * Passes each call unchanged to the GL of the current context; Driver() creates the shared
 * instance on its first call and returns that same one afterwards.
 */
#include "beamscape/scene/LBeamscapeReadback.h"

LBeamscapeReadback& LBeamscapeReadback::Driver()
{
  static LBeamscapeReadback driver;
  return driver;
}

void LBeamscapeReadback::PixelStorei(GLenum name, GLint value) { glPixelStorei(name, value); }

void LBeamscapeReadback::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                    void* pixels)
{
  glReadPixels(x, y, width, height, format, type, pixels);
}

GLenum LBeamscapeReadback::GetError() { return glGetError(); }
