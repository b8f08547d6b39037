// The one environment of the visualisation tests (BeamscapeTestSupport.h).

#include "tests/beamscape/BeamscapeTestSupport.h"

namespace {

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new BeamscapeEnvironment);

} // namespace
