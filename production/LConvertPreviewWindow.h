#pragma once
// LConvertPreviewWindow: what the convert dialog and its run need of the visualisation window
// that opened them. The visualisation window implements it; the production library knows the
// window only through it, so that it never depends on the library above it.
//
// The run asks for the background pictures and the look parameters a converted show is to
// carry, closes what the window plays while it rewrites files, holds the window's rendering for
// its duration, and opens the result when it is done. User-interface thread only.

#include <cstdint>

#include "system/defines/XAString.h"

class LQuillonBitmap;
class LQuillonStream;

class LConvertPreviewWindow {
public:
  // The pictures a show converted from stream will carry (at most max records into out, their
  // number into count); true when they differ from what the show carries now.
  virtual bool GetBackgroundBitmaps(LQuillonStream* stream, int max, LQuillonBitmap* out, int* count) = 0;
  // The current look parameters as text; false and an empty text when they are the defaults.
  virtual bool GetParametersText(XAString<char>& text) = 0;
  // Closes every file the window plays.
  virtual void CloseAll(bool forgetPicture) = 0;
  // Closes everything and opens path (or the first size bytes of data) as the only show.
  virtual bool OpenFile(XAString<char> path, const XAString<char>& data, int size, int* needed, bool play) = 0;
  // Holds the window's rendering and returns whether it was held already; ReleaseRendering
  // takes that answer back and lets rendering go on only when it was not held before, so that
  // nested holds end at the outermost one.
  virtual bool HoldRendering() = 0;
  virtual void ReleaseRendering(bool wasHeld) = 0;

protected:
  // Not deleted through this interface: the window is owned by its frame.
  ~LConvertPreviewWindow() = default;
};

// Holds the rendering of a window (which may be none) for the life of this object.
class LConvertRenderHold {
public:
  explicit LConvertRenderHold(LConvertPreviewWindow* window) : m_window(window)
  {
    if (m_window)
      m_wasHeld = m_window->HoldRendering();
  }
  ~LConvertRenderHold()
  {
    if (m_window)
      m_window->ReleaseRendering(m_wasHeld);
  }
  LConvertRenderHold(const LConvertRenderHold&) = delete;
  LConvertRenderHold& operator=(const LConvertRenderHold&) = delete;

private:
  LConvertPreviewWindow* m_window; // not owned
  bool m_wasHeld { false };
};
