#pragma once
// LBeamscapeReadback: the GL calls with which the visualisation window reads a rendered frame
// back (pack alignment, glReadPixels, glGetError). The window reads only through the one it
// holds (LBeamscape::readback), so that a test can put a recorder in its place and make the
// driver answer otherwise. This class is the real one: every call goes to the GL of the current
// context; one process-wide instance serves every window (Driver()).
//
// Thread: the thread on which the window's context is current, the user-interface thread.

#include "platform/gl/WinGL.h"

class LBeamscapeReadback {
public:
  LBeamscapeReadback() = default;
  virtual ~LBeamscapeReadback() = default;
  LBeamscapeReadback(const LBeamscapeReadback&) = delete;
  LBeamscapeReadback& operator=(const LBeamscapeReadback&) = delete;

  static LBeamscapeReadback& Driver();

  virtual void PixelStorei(GLenum name, GLint value);
  virtual void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
  virtual GLenum GetError();
};
