// The process-wide visualisation output. Kept apart from the class so that programs which build
// their own outputs (the tests) do not link it. It is made on first use rather than during static
// initialisation, so that it reads the settings store the process has chosen by then; the
// application touches it at start-up.

#include "net/LVisualizationOutput.h"

LVisualizationOutput& visualization_output()
{
  static LVisualizationOutput output;
  return output;
}

bool IsVisualizationEnabled() { return visualization_output().IsEnabled(); }
