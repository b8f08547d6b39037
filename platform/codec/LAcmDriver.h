#pragma once
// LAcmDriver: one built-in codec driver of the audio compression manager, and LAcmConverter,
// the state of one conversion it runs. The manager (MsAcm.cpp) owns one object of each driver
// for the life of the process; drivers keep no state of their own and may be asked from any
// thread. A converter belongs to one stream and is used by one thread at a time.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/codec/MsAcm.h"

// The bytes of one WAVEFORMATEX record with its extra bytes.
using LAcmFormatBytes = std::vector<BYTE>;

struct LAcmFormatTagInfo {
  WORD tag { 0 };
  // Size of the largest record of the tag (18 + extra bytes).
  DWORD formatSize { 0 };
  const char* name { "" };
};

class LAcmConverter {
public:
  virtual ~LAcmConverter() = default;

  // Converts up to length source bytes and appends the output to out. Sets used to the source
  // bytes taken: whole blocks or frames only, unless end, which takes everything and also drains
  // what the converter holds; after an end the converter starts afresh. False when the data
  // cannot be converted (out then holds what was produced before the failure).
  virtual bool Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out) = 0;
  // The most output bytes that sourceBytes of input (plus what the converter may still hold)
  // can give.
  virtual DWORD MaxOutputFor(DWORD sourceBytes) const = 0;
  // The most source bytes whose output fits into destinationBytes.
  virtual DWORD MaxInputFor(DWORD destinationBytes) const = 0;
};

class LAcmDriver {
public:
  virtual ~LAcmDriver() = default;

  virtual const char* ShortName() const = 0;
  virtual const char* LongName() const = 0;
  virtual const char* Features() const = 0;
  // ACMDRIVERDETAILS_SUPPORTF_ flags.
  virtual DWORD Support() const = 0;
  // Product identifier of the details record (a small number per driver).
  virtual WORD ProductId() const = 0;

  virtual std::vector<LAcmFormatTagInfo> FormatTags() const = 0;
  // The standard formats of one of the driver's tags, in the order they are enumerated.
  virtual std::vector<LAcmFormatBytes> StandardFormats(WORD tag) const = 0;
  // Whether the driver converts source into destination.
  virtual bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const = 0;
  // A destination for source, with the fields that ACM_FORMATSUGGESTF_ flags name taken from
  // destination as given; false when the driver has none. size is the room at destination.
  virtual bool Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const = 0;
  // The converter for a conversion that CanConvert accepted; null when it cannot be set up.
  virtual std::unique_ptr<LAcmConverter> CreateConverter(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                                                         bool nonRealtime) const = 0;
};
