#pragma once
// LCvtOptionValues: one value handler per conversion option, made from the option table with
// the option's default of mode 0, range, step and display digits: integer handlers for flags
// and integers, double handlers with their digits for doubles, text handlers for texts. The
// handlers are built in option order and destroyed in reverse.
//
// One global instance exists (ConvertGlobals.h). No path is registered for the handlers here;
// the dependency checker sends its follow-ups to them directly. UI thread only.

#include <memory>

#include "convert/CvtOptionTable.h"
#include "values/values/LValueHandler.h"

class LCvtOptionValues {
public:
  LCvtOptionValues();
  ~LCvtOptionValues();
  LCvtOptionValues(const LCvtOptionValues&) = delete;
  LCvtOptionValues& operator=(const LCvtOptionValues&) = delete;

  // The handler of option 0 to 355; null outside.
  LValueHandler* Get(int option) const;

private:
  std::unique_ptr<LValueHandler> m_handlers[kCvtOptionCount];
};
