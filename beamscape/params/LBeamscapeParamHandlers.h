#pragma once
// LBeamscapeParamHandlers: the 132 value handlers of the visualisation parameters, one per row
// of the parameter table and kept in its order. One global instance exists for the whole run
// (beamscape_param_handler reaches it); it is built before the program's entry function runs,
// handler by handler in table order, and destroys them in reverse order.
//
// The record operations address the handlers directly by index; bound controls and listeners
// reach them by value path once register_beamscape_parameters has run. UI thread only.

#include <memory>

#include "beamscape/params/BeamscapeParamTable.h"
#include "values/messages/LValueMsg.h"
#include "values/values/LValueHandler.h"

// The flags word of every programmatic change of the parameters: quiet (out-of-range values are
// clamped without an error) and the end of a series of changes.
constexpr uint32_t kBeamscapeChangeFlags = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

class LBeamscapeParamHandlers {
public:
  // Each handler copies a value built from its row: default, range, step, fine step 0 (a
  // hundredth of the step), the changed mark off and enabled.
  LBeamscapeParamHandlers();
  ~LBeamscapeParamHandlers();
  LBeamscapeParamHandlers(const LBeamscapeParamHandlers&) = delete;
  LBeamscapeParamHandlers& operator=(const LBeamscapeParamHandlers&) = delete;

  // Index 0 to 131 in table order; null outside.
  LValueHandler* Get(int index) const;

private:
  std::unique_ptr<LValueHandler> m_handlers[kBeamscapeParamCount];
};

// The global handlers' entry for the row index 0 to 131; null outside.
LValueHandler* beamscape_param_handler(int index);
