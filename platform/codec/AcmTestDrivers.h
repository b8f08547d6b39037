#pragma once
// For tests only: sound-compression drivers beyond the built-in ones. A test installs its own
// LAcmDriver objects for its duration (AcmTestDriverScope); the manager enumerates them after
// the built-in drivers, in the order given, and uses them like those: details, opening,
// metrics, format tags, formats, suggestions and conversion streams. A test may also hide the
// built-in drivers, so that only its own are seen.
//
// The manager keeps every driver it has seen (and its identifier) until the process ends, so
// handles of a removed set stay harmless. Safe from any thread.

#include <memory>
#include <vector>

class LAcmDriver;

struct AcmTestDriverSet {
  std::vector<std::shared_ptr<LAcmDriver>> drivers;
  bool hideBuiltIns { false };
};

// Replaces the installed test drivers; an empty set removes them and shows the built-in ones.
void acm_install_test_drivers(AcmTestDriverSet set);
// The installed set, for the manager.
AcmTestDriverSet acm_test_drivers();

class AcmTestDriverScope {
public:
  explicit AcmTestDriverScope(AcmTestDriverSet set) { acm_install_test_drivers(std::move(set)); }
  ~AcmTestDriverScope() { acm_install_test_drivers({}); }
  AcmTestDriverScope(const AcmTestDriverScope&) = delete;
  AcmTestDriverScope& operator=(const AcmTestDriverScope&) = delete;
};
