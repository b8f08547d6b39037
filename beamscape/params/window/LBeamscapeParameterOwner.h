#pragma once
// LBeamscapeParameterOwner: what the parameter window asks of the visualisation window it
// belongs to, for its tool bar. The visualisation window lives above this library and derives
// from this base; the parameter window holds it as a plain pointer and never reaches further up.
// UI thread only.

#include <cstdint>

#include "system/defines/XAString.h"

class LBeamscapeParameterOwner {
public:
  virtual ~LBeamscapeParameterOwner() = default;

  // Returns the parameters of the mask's blocks to the defaults, with the open show's own
  // parameters laid over them when useFile is set and the show carries some.
  virtual void ResetParameters(bool useFile, uint32_t mask) = 0;
  // Load or save a parameter file; an empty path asks the user for one.
  virtual bool LoadParameters(XAString<char> path) = 0;
  virtual bool SaveParameters(XAString<char> path) = 0;
};
