#pragma once
// LQuillonRecordProgressInterface: progress of a recording. The show stream calls it on the
// thread that delivers the images, with the stream's lock held; an implementation stores the
// values and returns at once. Being a compress interface too, the same object follows the
// default compression pass that closing a recording runs.

#include <cstdint>

#include "showfile/LQuillonCompressProgressInterface.h"

class LQuillonRecordProgressInterface : public LQuillonCompressProgressInterface {
public:
  // time: of the image just recorded (microseconds); writePosition: the size of the recording so
  // far in the deciphered stream; refusedImages: images that arrived but could not be recorded.
  virtual void OnRecordProgress(std::int64_t time, std::int32_t slotsUsed, std::int32_t imageCount,
                                std::int32_t lostImages, std::int32_t writePosition, std::int32_t refusedImages) = 0;

protected:
  ~LQuillonRecordProgressInterface() = default;
};
