#pragma once
// For tests only: compressors beyond the built-in ones. A test installs a set for its own use
// and removes it at its end (IcTestCompressorScope); the video compression manager lists
// them after the built-in compressors, in the order given, and opens them like those. Each
// answers the queries (information, defaults, state, configure and about) from its
// description; it compresses with the libavcodec encoder it names, and can refuse 24-bit
// frames as some compressors do. Without an encoder it answers queries only.
//
// Installed descriptions are kept until the process ends, so that a compressor still open
// when its set is removed stays usable until it is closed. Safe from any thread.

#include <string>
#include <vector>

#include "platform/video/Vfw.h"

struct LVideoCompressorKind;

struct IcTestCompressor {
  FOURCC handler { 0 };
  std::u16string name;
  std::u16string description;
  DWORD flags { 0 }; // VIDCF_...
  DWORD defaultQuality { 7500 };
  DWORD defaultKeyFrameInterval { 25 };
  // The frames must have 32 bits per pixel.
  bool refuses24Bit { false };
  // The libavcodec encoder that compresses ("mjpeg", "ffv1", ...); empty: queries only.
  std::string encoder;
};

// Replaces the installed test compressors by these; an empty list removes them.
void ic_install_test_compressors(const std::vector<IcTestCompressor>& compressors);
// The installed test compressors, for the manager.
std::vector<const LVideoCompressorKind*> ic_test_compressor_kinds();

class IcTestCompressorScope {
public:
  explicit IcTestCompressorScope(const std::vector<IcTestCompressor>& compressors)
  {
    ic_install_test_compressors(compressors);
  }
  ~IcTestCompressorScope() { ic_install_test_compressors({}); }
  IcTestCompressorScope(const IcTestCompressorScope&) = delete;
  IcTestCompressorScope& operator=(const IcTestCompressorScope&) = delete;
};
