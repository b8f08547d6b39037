#pragma once
// LQuillonCompressProgressInterface: progress and abort of the show-file rewrite passes
// (compression, streamable order). Implemented by the production dialogs; called on the thread
// that runs the pass.

class LQuillonCompressProgressInterface {
public:
  // text may be null; fraction runs 0..1. False asks the pass to stop; it then fails with
  // "Aborted by user!".
  virtual bool OnCompressProgress(const char* text, float fraction) = 0;

protected:
  // Not deleted through this interface: its implementations are owned elsewhere.
  ~LQuillonCompressProgressInterface() = default;
};
