// The audio compression manager over the built-in drivers. The driver table is built on first
// use and lives for the process. Driver and stream handles are objects of this file; the set of
// live handles, guarded by g_handleLock, lets every call refuse a stale handle.

#include "platform/codec/MsAcm.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "platform/codec/AcmFormats.h"
#include "platform/codec/AcmTestDrivers.h"
#include "platform/codec/LAcmG711Driver.h"
#include "platform/codec/LAcmImaAdpcmDriver.h"
#include "platform/codec/LAcmMpegDriver.h"
#include "platform/codec/LAcmPcmDriver.h"

using namespace acm_formats;

namespace {

// Version numbers reported in the driver details: 4.00 of the manager, 1.00 of each driver.
constexpr DWORD kManagerVersion = 0x04000000;
constexpr DWORD kDriverVersion = 0x01000000;
// Manufacturer identifier of the built-in drivers.
constexpr WORD kManufacturerId = 1;
// Header words kept while a header is prepared: the two lengths and a mark.
constexpr int kPreparedSourceLength = 0;
constexpr int kPreparedDestinationLength = 1;
constexpr int kPreparedMark = 2;
// Checked together with the PREPARED flag, so a header whose flag was set without
// acmStreamPrepareHeader is still refused.
constexpr DWORD kPreparedMarkValue = 0x41434D48;

// The address of this object is the driver identifier that callers get. It is not entered in
// LiveHandles; FindDriverId recognises it by comparing with the drivers in use. Identifiers stay
// allocated while the process runs, which is why the other handle objects can hold plain pointers
// to them.
struct LAcmDriverIdObject : HACMDRIVERID__ {
  explicit LAcmDriverIdObject(std::shared_ptr<LAcmDriver> d) : driver(std::move(d)) {}
  std::shared_ptr<LAcmDriver> driver;
};

// What acmDriverOpen hands out. It borrows id, so closing the handle frees this object alone and
// leaves the driver in place.
struct LAcmDriverObject : HACMDRIVER__ {
  LAcmDriverIdObject* id { nullptr };
};

// One open conversion, owning its converter. It refers to the driver's identifier and not to the
// driver handle used for opening, so closing that handle leaves the stream registered.
struct LAcmStreamObject : HACMSTREAM__ {
  LAcmDriverIdObject* id { nullptr };
  std::unique_ptr<LAcmConverter> converter;
  // Output converted but not yet delivered; delivered first by the next conversion.
  std::vector<BYTE> pending;
  // Offset of the first undelivered byte in pending; it does not exceed pending.size(). Advancing
  // it avoids moving the remaining bytes after every partial delivery.
  std::size_t pendingRead { 0 };
};

// The chooser's window, installed at start-up (acm_set_format_chooser); null without one.
std::atomic<AcmFormatChooser> g_formatChooser { nullptr };

std::mutex g_handleLock;
// A function-local static, so the set exists by the time the first handle is registered, whatever
// the order of static initialisation. Hold g_handleLock while using the result.
std::set<const HACMOBJ__*>& LiveHandles()
{
  static std::set<const HACMOBJ__*> handles;
  return handles;
}

// The order of this list matters: acmStreamOpen and acmFormatSuggest try the drivers in turn and
// take the first one that accepts, so the PCM driver is asked before the others.
std::vector<std::unique_ptr<LAcmDriverIdObject>>& BuiltInDrivers()
{
  static std::vector<std::unique_ptr<LAcmDriverIdObject>> drivers = [] {
    // Filled by push_back because an initialiser list would have to copy its elements, and
    // unique_ptr cannot be copied.
    std::vector<std::unique_ptr<LAcmDriverIdObject>> list;
    list.push_back(std::make_unique<LAcmDriverIdObject>(std::make_unique<LAcmPcmDriver>()));
    list.push_back(std::make_unique<LAcmDriverIdObject>(std::make_unique<LAcmImaAdpcmDriver>()));
    list.push_back(std::make_unique<LAcmDriverIdObject>(std::make_unique<LAcmG711Driver>()));
    list.push_back(std::make_unique<LAcmDriverIdObject>(std::make_unique<LAcmMpegDriver>()));
    return list;
  }();
  return drivers;
}

// Identifiers of the drivers tests have installed (AcmTestDrivers.h), one per driver object and
// never freed: a removed driver's handles stay harmless. Guarded by g_testIdLock.
std::mutex g_testIdLock;
std::vector<std::unique_ptr<LAcmDriverIdObject>>& TestDriverIds()
{
  static std::vector<std::unique_ptr<LAcmDriverIdObject>> ids;
  return ids;
}

// The drivers in use now: the built-in ones (unless a test hides them), then a test's.
std::vector<LAcmDriverIdObject*> Drivers()
{
  std::vector<LAcmDriverIdObject*> list;
  const AcmTestDriverSet test = acm_test_drivers();
  if (!test.hideBuiltIns)
    for (auto& id : BuiltInDrivers())
      list.push_back(id.get());
  if (test.drivers.empty())
    return list;
  std::lock_guard<std::mutex> lock(g_testIdLock);
  for (const auto& driver : test.drivers) {
    if (!driver)
      continue;
    LAcmDriverIdObject* found = nullptr;
    // Searched by driver object, so the same test driver gets the same identifier on each call and
    // handles already given out still match.
    for (auto& id : TestDriverIds())
      if (id->driver == driver)
        found = id.get();
    if (!found) {
      // The vector may move its elements when it grows, but each identifier is allocated
      // separately, so its address, the handle, does not change.
      TestDriverIds().push_back(std::make_unique<LAcmDriverIdObject>(driver));
      found = TestDriverIds().back().get();
    }
    list.push_back(found);
  }
  return list;
}

// Only compares addresses and does not read through object, so any pointer value can be passed in.
// An identifier whose driver is hidden or removed at the moment gives null.
LAcmDriverIdObject* FindDriverId(HACMOBJ object)
{
  for (LAcmDriverIdObject* id : Drivers())
    if (id == object)
      return id;
  return nullptr;
}

// Returns the object behind a live handle of type T. Null comes back for a null or stale handle
// and also for a live handle of another kind, such as a stream handle passed to acmDriverClose.
template <typename T> T* FindLive(HACMOBJ object)
{
  if (!object)
    return nullptr;
  std::lock_guard<std::mutex> lock(g_handleLock);
  // This test has to come before the cast: dynamic_cast reads the object, which is freed memory
  // for a handle already closed.
  if (!LiveHandles().count(object))
    return nullptr;
  return dynamic_cast<T*>(object);
}

void AddLive(const HACMOBJ__* object)
{
  std::lock_guard<std::mutex> lock(g_handleLock);
  LiveHandles().insert(object);
}

// Tells whether the handle was still registered. Callers delete the object only on true, so of two
// closes of the same handle just one reaches the delete.
bool RemoveLive(const HACMOBJ__* object)
{
  std::lock_guard<std::mutex> lock(g_handleLock);
  return LiveHandles().erase(object) != 0;
}

// The driver behind an identifier, driver or stream handle; null for anything else.
LAcmDriverIdObject* DriverOf(HACMOBJ object)
{
  if (LAcmDriverIdObject* id = FindDriverId(object))
    return id;
  // Goes through the stored id and not through Drivers(), so an open handle still finds its driver
  // after a test has removed it from the list.
  if (auto* driver = FindLive<LAcmDriverObject>(object))
    return driver->id;
  if (auto* stream = FindLive<LAcmStreamObject>(object))
    return stream->id;
  return nullptr;
}

// Fills the complete record; acmDriverDetailsA cuts it to the size the caller has room for.
ACMDRIVERDETAILSA MakeDetails(const LAcmDriver& driver)
{
  ACMDRIVERDETAILSA details;
  details.cbStruct = sizeof(details);
  details.fccType = ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC;
  details.fccComp = 0;
  details.wMid = kManufacturerId;
  details.wPid = driver.ProductId();
  details.vdwACM = kManagerVersion;
  details.vdwDriver = kDriverVersion;
  details.fdwSupport = driver.Support();
  details.cFormatTags = DWORD(driver.FormatTags().size());
  details.cFilterTags = 0;
  CopyText(details.szShortName, sizeof(details.szShortName), driver.ShortName());
  CopyText(details.szLongName, sizeof(details.szLongName), driver.LongName());
  CopyText(details.szCopyright, sizeof(details.szCopyright), "Built-in codec");
  CopyText(details.szLicensing, sizeof(details.szLicensing), "");
  CopyText(details.szFeatures, sizeof(details.szFeatures), driver.Features());
  return details;
}

std::string DescribeFormat(const WAVEFORMATEX& format)
{
  switch (format.wFormatTag) {
  case WAVE_FORMAT_PCM:
    return DescribePcm(format.nSamplesPerSec, format.wBitsPerSample, format.nChannels);
  case WAVE_FORMAT_MPEGLAYER3:
  case WAVE_FORMAT_MPEG:
    // The bit rate comes from the average byte rate: 16000 bytes per second give 16000 * 8 / 1000
    // = 128 kBit/s.
    return std::to_string(format.nAvgBytesPerSec * 8 / 1000) + " kBit/s, " + std::to_string(format.nSamplesPerSec) +
           " Hz, " + ChannelsText(format.nChannels);
  default:
    return std::to_string(format.nSamplesPerSec) + " Hz, " + std::to_string(format.wBitsPerSample) + " Bit, " +
           ChannelsText(format.nChannels);
  }
}

// The drivers a call addresses: the one behind driver, or all when driver is null.
bool SelectDrivers(HACMDRIVER driver, std::vector<LAcmDriverIdObject*>& selected)
{
  // A handle that is not live is an error and does not fall back to all drivers; only null means
  // all.
  if (driver) {
    auto* object = FindLive<LAcmDriverObject>(driver);
    if (!object)
      return false;
    selected.push_back(object->id);
    return true;
  }
  for (LAcmDriverIdObject* id : Drivers())
    selected.push_back(id);
  return true;
}

// Each flag switches on one test, and a format has to pass every test switched on. Without flags
// everything passes.
bool FormatPassesFilters(const WAVEFORMATEX& format, const LAcmFormatBytes& filterFormat, DWORD filterTag,
                         DWORD flags, const LAcmDriver& driver)
{
  if ((flags & ACM_FORMATENUMF_WFORMATTAG) && format.wFormatTag != filterTag)
    return false;
  // acmFormatEnum leaves the reference empty when only the tag filter, or none, is asked for.
  // Returning here keeps the code below from reading a record that does not exist.
  if (filterFormat.empty())
    return true;
  const auto& reference = *reinterpret_cast<const WAVEFORMATEX*>(filterFormat.data());
  if ((flags & ACM_FORMATENUMF_NCHANNELS) && format.nChannels != reference.nChannels)
    return false;
  if ((flags & ACM_FORMATENUMF_NSAMPLESPERSEC) && format.nSamplesPerSec != reference.nSamplesPerSec)
    return false;
  if ((flags & ACM_FORMATENUMF_WBITSPERSAMPLE) && format.wBitsPerSample != reference.wBitsPerSample)
    return false;
  // The reference is the source and the listed format the destination, so this filter keeps what
  // the caller's format can be converted to.
  if ((flags & ACM_FORMATENUMF_CONVERT) && !driver.CanConvert(reference, format))
    return false;
  return true;
}

} // namespace

// Calls back once per driver in use. The two accepted flags do not change the list. Drivers()
// returns its own vector and releases its lock first, so the callback may call other functions
// here. A callback returning zero ends the enumeration, which still counts as success.
MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags)
{
  if (!callback)
    return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_DRIVERENUMF_NOLOCAL | ACM_DRIVERENUMF_DISABLED))
    return MMSYSERR_INVALFLAG;
  for (LAcmDriverIdObject* id : Drivers())
    if (!callback(id, instance, id->driver->Support()))
      break;
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetailsA(HACMDRIVERID driverId, ACMDRIVERDETAILSA* details, DWORD flags)
{
  LAcmDriverIdObject* id = FindDriverId(driverId);
  if (!id)
    return MMSYSERR_INVALHANDLE;
  // cbStruct has to cover at least itself, otherwise the size subtraction below would wrap around.
  if (!details || details->cbStruct < sizeof(DWORD))
    return MMSYSERR_INVALPARAM;
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  const ACMDRIVERDETAILSA full = MakeDetails(*id->driver);
  // A caller with a shorter record gets just its leading fields: cbStruct 20 receives 16 bytes
  // after the size field. cbStruct itself is left out of the copy and then set to the number of
  // bytes that are valid.
  const DWORD size = std::min<DWORD>(details->cbStruct, sizeof(full));
  std::memcpy(reinterpret_cast<BYTE*>(details) + sizeof(DWORD), reinterpret_cast<const BYTE*>(&full) + sizeof(DWORD),
              size - sizeof(DWORD));
  details->cbStruct = size;
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID driverId, DWORD flags)
{
  if (!driver)
    return MMSYSERR_INVALPARAM;
  *driver = nullptr;
  // The output is already null at this point, so no later failure leaves an old handle in the
  // caller's variable.
  LAcmDriverIdObject* id = FindDriverId(driverId);
  if (!id)
    return MMSYSERR_INVALHANDLE;
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  // The nothrow form turns a failed allocation into an error code instead of an exception leaving
  // this function.
  auto* object = new (std::nothrow) LAcmDriverObject;
  if (!object)
    return MMSYSERR_NOMEM;
  object->id = id;
  AddLive(object);
  *driver = object;
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags)
{
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  auto* object = FindLive<LAcmDriverObject>(driver);
  if (!object || !RemoveLive(object))
    return MMSYSERR_INVALHANDLE;
  delete object;
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverID(HACMOBJ object, HACMDRIVERID* driverId, DWORD flags)
{
  if (!driverId)
    return MMSYSERR_INVALPARAM;
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  // Driver identifiers, driver handles and stream handles are all accepted; an identifier simply
  // comes back as itself.
  LAcmDriverIdObject* id = DriverOf(object);
  if (!id)
    return MMSYSERR_INVALHANDLE;
  *driverId = id;
  return MMSYSERR_NOERROR;
}

// With a null object the metric covers all drivers in use, otherwise the one behind the handle.
// value must point to a DWORD, and it is written only when the metric is known.
MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value)
{
  if (!value)
    return MMSYSERR_INVALPARAM;
  std::vector<LAcmDriverIdObject*> drivers;
  if (object) {
    LAcmDriverIdObject* id = DriverOf(object);
    if (!id)
      return MMSYSERR_INVALHANDLE;
    drivers.push_back(id);
  } else {
    for (LAcmDriverIdObject* id : Drivers())
      drivers.push_back(id);
  }
  DWORD result = 0;
  switch (metric) {
  case ACM_METRIC_COUNT_DRIVERS:
    result = DWORD(drivers.size());
    break;
  case ACM_METRIC_COUNT_CODECS:
  case ACM_METRIC_COUNT_CONVERTERS: {
    const DWORD wanted =
      metric == ACM_METRIC_COUNT_CODECS ? ACMDRIVERDETAILS_SUPPORTF_CODEC : ACMDRIVERDETAILS_SUPPORTF_CONVERTER;
    // A driver can count for both metrics, since its support flags are tested one bit at a time.
    for (auto* id : drivers)
      if (id->driver->Support() & wanted)
        ++result;
    break;
  }
  case ACM_METRIC_MAX_SIZE_FORMAT:
    // The largest format record of any tag, so a caller can allocate one buffer that fits every
    // enumerated tag. It is 0 if there are no drivers.
    for (auto* id : drivers)
      for (const auto& tag : id->driver->FormatTags())
        result = std::max(result, tag.formatSize);
    break;
  default:
    return MMSYSERR_NOTSUPPORTED;
  }
  *static_cast<DWORD*>(value) = result;
  return MMSYSERR_NOERROR;
}

// Reports every tag of the selected drivers through one record that is overwritten each time, so a
// callback has to copy what it wants to keep. A callback returning zero stops the enumeration
// without an error.
MMRESULT acmFormatTagEnum(HACMDRIVER driver, ACMFORMATTAGDETAILSA* details, ACMFORMATTAGENUMCBA callback,
                          DWORD_PTR instance, DWORD flags)
{
  if (!details || !callback || details->cbStruct < sizeof(ACMFORMATTAGDETAILSA))
    return MMSYSERR_INVALPARAM;
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  std::vector<LAcmDriverIdObject*> drivers;
  if (!SelectDrivers(driver, drivers))
    return MMSYSERR_INVALHANDLE;
  for (auto* id : drivers) {
    const auto tags = id->driver->FormatTags();
    for (std::size_t i = 0; i < tags.size(); ++i) {
      // The index counts within one driver and starts again at 0 for the next.
      details->dwFormatTagIndex = DWORD(i);
      details->dwFormatTag = tags[i].tag;
      details->cbFormatSize = tags[i].formatSize;
      details->fdwSupport = id->driver->Support();
      details->cStandardFormats = DWORD(id->driver->StandardFormats(tags[i].tag).size());
      CopyText(details->szFormatTag, sizeof(details->szFormatTag), tags[i].name);
      if (!callback(id, details, instance, id->driver->Support()))
        return MMSYSERR_NOERROR;
    }
  }
  return MMSYSERR_NOERROR;
}

// The record and the buffer behind pwfx serve both ways: on entry they hold the filter values, and
// during the enumeration each format found. After a run the buffer holds the last format reported,
// not the caller's reference.
MMRESULT acmFormatEnum(HACMDRIVER driver, ACMFORMATDETAILSA* details, ACMFORMATENUMCBA callback, DWORD_PTR instance,
                       DWORD flags)
{
  if (!details || !callback || details->cbStruct < sizeof(ACMFORMATDETAILSA) || !details->pwfx ||
      details->cbwfx < sizeof(WAVEFORMATEX))
    return MMSYSERR_INVALPARAM;
  constexpr DWORD kKnown = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC |
                           ACM_FORMATENUMF_WBITSPERSAMPLE | ACM_FORMATENUMF_CONVERT | ACM_FORMATENUMF_SUGGEST |
                           ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT;
  if (flags & ~kKnown)
    return MMSYSERR_INVALFLAG;
  // These flags are known but not implemented, so they get a different error from the unknown bits
  // refused above.
  if (flags & (ACM_FORMATENUMF_SUGGEST | ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT | ACM_FORMATENUMF_OUTPUT))
    return MMSYSERR_NOTSUPPORTED;
  std::vector<LAcmDriverIdObject*> drivers;
  if (!SelectDrivers(driver, drivers))
    return MMSYSERR_INVALHANDLE;
  // The caller's format is the reference of the filters; keep it before the buffer is reused.
  LAcmFormatBytes reference;
  if (flags & (ACM_FORMATENUMF_NCHANNELS | ACM_FORMATENUMF_NSAMPLESPERSEC | ACM_FORMATENUMF_WBITSPERSAMPLE |
               ACM_FORMATENUMF_CONVERT)) {
    // A record that claims more bytes than the caller's buffer holds is refused before ToBytes
    // copies it.
    const std::size_t size = RecordSize(*details->pwfx);
    if (size > details->cbwfx)
      return MMSYSERR_INVALPARAM;
    reference = ToBytes(*details->pwfx);
  }
  // Saved because the loop writes each format's own tag into the same field.
  const DWORD filterTag = details->dwFormatTag;
  for (auto* id : drivers) {
    const LAcmDriver& d = *id->driver;
    DWORD index = 0;
    for (const auto& tag : d.FormatTags()) {
      if ((flags & ACM_FORMATENUMF_WFORMATTAG) && tag.tag != filterTag)
        continue;
      for (const auto& bytes : d.StandardFormats(tag.tag)) {
        const auto& format = *reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
        // A format too large for the buffer is passed over without an error, so a caller with a
        // small buffer sees a shorter list. acmMetrics with ACM_METRIC_MAX_SIZE_FORMAT gives a
        // sufficient size.
        if (bytes.size() > details->cbwfx || !FormatPassesFilters(format, reference, filterTag, flags, d))
          continue;
        std::memcpy(details->pwfx, bytes.data(), bytes.size());
        // Counts only formats that are reported, across all tags of a driver: if the second of
        // three is filtered out, the others get 0 and 1.
        details->dwFormatIndex = index++;
        details->dwFormatTag = format.wFormatTag;
        details->fdwSupport = d.Support();
        CopyText(details->szFormat, sizeof(details->szFormat), DescribeFormat(format));
        const BOOL more = callback(id, details, instance, d.Support());
        // Restored after every callback, before the stop test, so the caller finds its own tag
        // again even when the callback ends the enumeration.
        details->dwFormatTag = filterTag;
        if (!more)
          return MMSYSERR_NOERROR;
      }
    }
  }
  return MMSYSERR_NOERROR;
}

// Asks the selected drivers in turn and takes the first suggestion. flags says which fields of
// destination are wishes that a driver has to respect.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* destination,
                          DWORD destinationSize, DWORD flags)
{
  if (!source || !destination || destinationSize < sizeof(WAVEFORMATEX))
    return MMSYSERR_INVALPARAM;
  if (flags & ~ACM_FORMATSUGGESTF_TYPEMASK)
    return MMSYSERR_INVALFLAG;
  std::vector<LAcmDriverIdObject*> drivers;
  if (!SelectDrivers(driver, drivers))
    return MMSYSERR_INVALHANDLE;
  // Drivers see the wanted fields in a copy, so a failed suggestion leaves destination as given.
  constexpr DWORD kRoom = 256;
  // The limit told to the driver is the smaller of the caller's buffer and the working copy, so a
  // suggestion has to fit both.
  const DWORD room = std::min(destinationSize, kRoom);
  // Only the WAVEFORMATEX part comes from the caller; whatever follows it starts as zeros.
  LAcmFormatBytes wanted(kRoom, 0);
  std::memcpy(wanted.data(), destination, sizeof(WAVEFORMATEX));
  const LAcmFormatBytes sourceBytes = ToBytes(*source);
  const auto& src = *reinterpret_cast<const WAVEFORMATEX*>(sourceBytes.data());
  for (auto* id : drivers) {
    // A fresh copy for each driver, so changes made by one that then declined do not reach the
    // next.
    LAcmFormatBytes candidate = wanted;
    auto* out = reinterpret_cast<WAVEFORMATEX*>(candidate.data());
    if (id->driver->Suggest(src, out, room, flags)) {
      std::memcpy(destination, candidate.data(), std::min<std::size_t>(RecordSize(*out), room));
      return MMSYSERR_NOERROR;
    }
  }
  return ACMERR_NOTPOSSIBLE;
}

// Passing null removes the chooser, after which acmFormatChooseA answers as if the user had
// cancelled.
void acm_set_format_chooser(AcmFormatChooser chooser) { g_formatChooser = chooser; }

MMRESULT acmFormatChooseA(ACMFORMATCHOOSEA* choose)
{
  if (!choose || choose->cbStruct < sizeof(ACMFORMATCHOOSEA) || !choose->pwfx || choose->cbwfx < sizeof(WAVEFORMATEX))
    return MMSYSERR_INVALPARAM;
  // Read once into a local, so the pointer tested is the one called even if another thread
  // replaces it in between.
  const AcmFormatChooser chooser = g_formatChooser;
  return chooser ? chooser(*choose) : ACMERR_CANCELED;
}

// Opens a stream on the first selected driver that can convert between the two formats. With the
// query flag it only answers whether one exists, and stream may then be null.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* destination, WAVEFILTER* filter, DWORD_PTR callback, DWORD_PTR,
                       DWORD flags)
{
  const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
  if (stream)
    *stream = nullptr;
  if (!source || !destination || (!stream && !query))
    return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME))
    return MMSYSERR_INVALFLAG;
  // Conversion runs entirely inside acmStreamConvert, so there is nothing to notify a callback
  // about; filters are not supported either.
  if (filter || callback || (flags & ACM_STREAMOPENF_ASYNC))
    return MMSYSERR_NOTSUPPORTED;
  std::vector<LAcmDriverIdObject*> drivers;
  if (!SelectDrivers(driver, drivers))
    return MMSYSERR_INVALHANDLE;
  const LAcmFormatBytes sourceBytes = ToBytes(*source);
  const LAcmFormatBytes destinationBytes = ToBytes(*destination);
  const auto& src = *reinterpret_cast<const WAVEFORMATEX*>(sourceBytes.data());
  const auto& dst = *reinterpret_cast<const WAVEFORMATEX*>(destinationBytes.data());
  for (auto* id : drivers) {
    if (!id->driver->CanConvert(src, dst))
      continue;
    // No converter is built for a query, so a real open can still fail after a positive answer.
    if (query)
      return MMSYSERR_NOERROR;
    try {
      auto object = std::make_unique<LAcmStreamObject>();
      object->id = id;
      object->converter = id->driver->CreateConverter(src, dst, (flags & ACM_STREAMOPENF_NONREALTIME) != 0);
      // The first driver that claims the conversion decides: if it gives no converter, the later
      // ones are not asked.
      if (!object->converter)
        return ACMERR_NOTPOSSIBLE;
      // Registered while the unique_ptr still owns the object. If the set cannot grow and throws,
      // the object is freed and no handle gets out.
      AddLive(object.get());
      *stream = object.release();
      return MMSYSERR_NOERROR;
    } catch (const std::bad_alloc&) {
      return MMSYSERR_NOMEM;
    }
  }
  return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags)
{
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  auto* object = FindLive<LAcmStreamObject>(stream);
  // Closing also discards converted output that was not yet delivered.
  if (!object || !RemoveLive(object))
    return MMSYSERR_INVALHANDLE;
  delete object;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags)
{
  if (!output)
    return MMSYSERR_INVALPARAM;
  *output = 0;
  auto* object = FindLive<LAcmStreamObject>(stream);
  if (!object)
    return MMSYSERR_INVALHANDLE;
  // With the source flag, input is a count of source bytes and the answer a destination size; with
  // the destination flag it is the reverse. An answer of 0 is reported as not possible, as when a
  // destination is smaller than the tail LPcmConverter reserves for resampling.
  if (flags == ACM_STREAMSIZEF_SOURCE)
    *output = object->converter->MaxOutputFor(input);
  else if (flags == ACM_STREAMSIZEF_DESTINATION)
    *output = object->converter->MaxInputFor(input);
  else
    return MMSYSERR_INVALFLAG;
  return *output > 0 ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags)
{
  if (!FindLive<LAcmStreamObject>(stream))
    return MMSYSERR_INVALHANDLE;
  if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || !header->pbDst)
    return MMSYSERR_INVALPARAM;
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  // Preparing twice succeeds and changes nothing, so the lengths from the first call remain the
  // limits.
  if (header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)
    return MMSYSERR_NOERROR;
  // These lengths are the upper limits for acmStreamConvert and must be matched exactly by
  // acmStreamUnprepareHeader.
  header->dwReservedDriver[kPreparedSourceLength] = header->cbSrcLength;
  header->dwReservedDriver[kPreparedDestinationLength] = header->cbDstLength;
  header->dwReservedDriver[kPreparedMark] = kPreparedMarkValue;
  header->fdwStatus = (header->fdwStatus | ACMSTREAMHEADER_STATUSF_PREPARED) & ~ACMSTREAMHEADER_STATUSF_INQUEUE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags)
{
  if (!FindLive<LAcmStreamObject>(stream))
    return MMSYSERR_INVALHANDLE;
  if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER))
    return MMSYSERR_INVALPARAM;
  if (flags != 0)
    return MMSYSERR_INVALFLAG;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) ||
      header->dwReservedDriver[kPreparedMark] != kPreparedMarkValue)
    return ACMERR_UNPREPARED;
  // A caller that lowered a length for a short last block has to put it back before unpreparing.
  if (header->cbSrcLength != header->dwReservedDriver[kPreparedSourceLength] ||
      header->cbDstLength != header->dwReservedDriver[kPreparedDestinationLength])
    return MMSYSERR_INVALPARAM;
  header->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
  // Clearing the mark makes the header unusable until it is prepared again, even if the caller
  // sets the flag itself.
  header->dwReservedDriver[kPreparedMark] = 0;
  return MMSYSERR_NOERROR;
}

// Converts the source into pending and then delivers from its front as much as the destination
// holds. Output therefore keeps its order even when earlier calls left some behind.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags)
{
  auto* object = FindLive<LAcmStreamObject>(stream);
  if (!object)
    return MMSYSERR_INVALHANDLE;
  if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER))
    return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
    return MMSYSERR_INVALFLAG;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) ||
      header->dwReservedDriver[kPreparedMark] != kPreparedMarkValue)
    return ACMERR_UNPREPARED;
  // Shorter is allowed, longer is not: a header prepared with 4096 source bytes can carry a last
  // block of 1000.
  if (header->cbSrcLength > header->dwReservedDriver[kPreparedSourceLength] ||
      header->cbDstLength > header->dwReservedDriver[kPreparedDestinationLength])
    return MMSYSERR_INVALPARAM;
  // Cleared before the work starts, so a failed conversion leaves DONE unset and both used counts
  // at 0 unless it got as far as setting them.
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  try {
    if (flags & ACM_STREAMCONVERTF_START) {
      object->pending.clear();
      object->pendingRead = 0;
    }
    // The whole source is taken (whole blocks unless this is the end), so the caller always
    // gets its input window back; what does not fit into the destination waits in pending.
    if (object->pendingRead == object->pending.size()) {
      // Only a fully delivered buffer is emptied. Otherwise the converter appends behind the
      // waiting bytes and pendingRead stays valid.
      object->pending.clear();
      object->pendingRead = 0;
    }
    DWORD used = 0;
    const bool end = (flags & ACM_STREAMCONVERTF_END) != 0;
    if (!object->converter->Convert(header->pbSrc, header->cbSrcLength, end, used, object->pending))
      return MMSYSERR_ERROR;
    header->cbSrcLengthUsed = std::min(used, header->cbSrcLength);
    // If 10000 bytes wait and the destination holds 4096, this call delivers 4096 and 5904 remain.
    // A further call can fetch them even with a source length of 0.
    const std::size_t available = object->pending.size() - object->pendingRead;
    const DWORD n = DWORD(std::min<std::size_t>(available, header->cbDstLength));
    if (n > 0)
      std::memcpy(header->pbDst, object->pending.data() + object->pendingRead, n);
    object->pendingRead += n;
    header->cbDstLengthUsed = n;
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}
