#pragma once
// The audio compression manager: drivers that convert sound between WAVEFORMATEX formats, their
// format tags and formats, conversion streams and the format chooser. The drivers are built in
// (the LAcm...Driver classes): a PCM converter (sample size, channels, and rate through
// libsamplerate), IMA ADPCM, CCITT A-law and u-law, and MPEG audio (decoding through libmpg123,
// layer-3 encoding through LAME).
//
// The calls may be made from any thread; a given stream is used by one thread at a time.
// Handles are checked against the live objects, so a stale or foreign handle gives
// MMSYSERR_INVALHANDLE instead of a crash. Conversions are synchronous.

#include "platform/base/Win32Types.h"
#include "platform/codec/MmReg.h"
#include "platform/sound/WaveFormat.h"

struct HWND__;
struct HICON__;
struct HINSTANCE__;
using HWND = HWND__*;
using HICON = HICON__*;
using HINSTANCE = HINSTANCE__*;

using MMRESULT = UINT;

// Handles. Every handle is an ACM object, so a driver or stream handle passes where an object
// handle is asked for (acmDriverID, acmMetrics).
struct HACMOBJ__ {
  virtual ~HACMOBJ__() = default;
};
struct HACMDRIVERID__ : HACMOBJ__ {};
struct HACMDRIVER__ : HACMOBJ__ {};
struct HACMSTREAM__ : HACMOBJ__ {};
using HACMOBJ = HACMOBJ__*;
using HACMDRIVERID = HACMDRIVERID__*;
using HACMDRIVER = HACMDRIVER__*;
using HACMSTREAM = HACMSTREAM__*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_BASE = 512;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = ACMERR_BASE + 0;
constexpr MMRESULT ACMERR_BUSY = ACMERR_BASE + 1;
constexpr MMRESULT ACMERR_UNPREPARED = ACMERR_BASE + 2;
constexpr MMRESULT ACMERR_CANCELED = ACMERR_BASE + 3;

constexpr DWORD mmioFOURCC(char a, char b, char c, char d)
{
  return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

// Drivers.
constexpr int ACMDRIVERDETAILS_SHORTNAME_CHARS = 32;
constexpr int ACMDRIVERDETAILS_LONGNAME_CHARS = 128;
constexpr int ACMDRIVERDETAILS_COPYRIGHT_CHARS = 80;
constexpr int ACMDRIVERDETAILS_LICENSING_CHARS = 128;
constexpr int ACMDRIVERDETAILS_FEATURES_CHARS = 512;
constexpr DWORD ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC = mmioFOURCC('a', 'u', 'd', 'c');
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_FILTER = 0x00000004;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_HARDWARE = 0x00000008;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_ASYNC = 0x00000010;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_LOCAL = 0x40000000;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_DISABLED = 0x80000000;

struct ACMDRIVERDETAILSA {
  DWORD cbStruct { 0 };
  DWORD fccType { 0 };
  DWORD fccComp { 0 };
  WORD wMid { 0 };
  WORD wPid { 0 };
  DWORD vdwACM { 0 };
  DWORD vdwDriver { 0 };
  DWORD fdwSupport { 0 };
  DWORD cFormatTags { 0 };
  DWORD cFilterTags { 0 };
  HICON hicon { nullptr };
  char szShortName[ACMDRIVERDETAILS_SHORTNAME_CHARS] {};
  char szLongName[ACMDRIVERDETAILS_LONGNAME_CHARS] {};
  char szCopyright[ACMDRIVERDETAILS_COPYRIGHT_CHARS] {};
  char szLicensing[ACMDRIVERDETAILS_LICENSING_CHARS] {};
  char szFeatures[ACMDRIVERDETAILS_FEATURES_CHARS] {};
};

// Called once per driver; return FALSE to stop the enumeration.
using ACMDRIVERENUMCB = BOOL (*)(HACMDRIVERID driverId, DWORD_PTR instance, DWORD support);

// Enumerates the enabled drivers (flags 0 or ACM_DRIVERENUMF_DISABLED, which adds disabled ones;
// all drivers here are enabled).
constexpr DWORD ACM_DRIVERENUMF_NOLOCAL = 0x40000000;
constexpr DWORD ACM_DRIVERENUMF_DISABLED = 0x80000000;
MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags);
// Fills details up to details->cbStruct bytes (at least the size field must be set).
MMRESULT acmDriverDetailsA(HACMDRIVERID driverId, ACMDRIVERDETAILSA* details, DWORD flags);
MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID driverId, DWORD flags);
MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags);
// The driver identifier behind a driver, stream or identifier handle.
MMRESULT acmDriverID(HACMOBJ object, HACMDRIVERID* driverId, DWORD flags);

// Metrics.
constexpr UINT ACM_METRIC_COUNT_DRIVERS = 1;
constexpr UINT ACM_METRIC_COUNT_CODECS = 2;
constexpr UINT ACM_METRIC_COUNT_CONVERTERS = 3;
constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;
// value points at a DWORD. Object null asks about all drivers; a driver or identifier handle
// about that driver.
MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value);

// Format tags.
constexpr int ACMFORMATTAGDETAILS_FORMATTAG_CHARS = 48;
constexpr DWORD ACM_FORMATTAGDETAILSF_INDEX = 0x00000000;
constexpr DWORD ACM_FORMATTAGDETAILSF_FORMATTAG = 0x00000001;
constexpr DWORD ACM_FORMATTAGDETAILSF_LARGESTSIZE = 0x00000002;

struct ACMFORMATTAGDETAILSA {
  DWORD cbStruct { 0 };
  DWORD dwFormatTagIndex { 0 };
  DWORD dwFormatTag { 0 };
  DWORD cbFormatSize { 0 };
  DWORD fdwSupport { 0 };
  DWORD cStandardFormats { 0 };
  char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS] {};
};

using ACMFORMATTAGENUMCBA = BOOL (*)(HACMDRIVERID driverId, ACMFORMATTAGDETAILSA* details, DWORD_PTR instance,
                                     DWORD support);
// The tags of one driver (driver handle given) or of all drivers (null). flags must be 0.
MMRESULT acmFormatTagEnum(HACMDRIVER driver, ACMFORMATTAGDETAILSA* details, ACMFORMATTAGENUMCBA callback,
                          DWORD_PTR instance, DWORD flags);

// Formats.
constexpr int ACMFORMATDETAILS_FORMAT_CHARS = 128;
constexpr DWORD ACM_FORMATENUMF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATENUMF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATENUMF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATENUMF_WBITSPERSAMPLE = 0x00080000;
constexpr DWORD ACM_FORMATENUMF_CONVERT = 0x00100000;
constexpr DWORD ACM_FORMATENUMF_SUGGEST = 0x00200000;
constexpr DWORD ACM_FORMATENUMF_HARDWARE = 0x00400000;
constexpr DWORD ACM_FORMATENUMF_INPUT = 0x00800000;
constexpr DWORD ACM_FORMATENUMF_OUTPUT = 0x01000000;

struct ACMFORMATDETAILSA {
  DWORD cbStruct { 0 };
  DWORD dwFormatIndex { 0 };
  DWORD dwFormatTag { 0 };
  DWORD fdwSupport { 0 };
  WAVEFORMATEX* pwfx { nullptr };
  DWORD cbwfx { 0 };
  char szFormat[ACMFORMATDETAILS_FORMAT_CHARS] {};
};

// Called once per format with details->pwfx holding it; return FALSE to stop.
using ACMFORMATENUMCBA = BOOL (*)(HACMDRIVERID driverId, ACMFORMATDETAILSA* details, DWORD_PTR instance,
                                  DWORD support);
// The formats of one driver (driver handle given) or of all drivers (null), written one after
// the other into details->pwfx (details->cbwfx bytes). Filters: ACM_FORMATENUMF_WFORMATTAG with
// details->dwFormatTag (and pwfx's tag); NCHANNELS, NSAMPLESPERSEC, WBITSPERSAMPLE with the
// fields of the format that pwfx holds on entry; CONVERT only the formats that format converts
// to. SUGGEST, HARDWARE, INPUT and OUTPUT are refused (MMSYSERR_NOTSUPPORTED).
MMRESULT acmFormatEnum(HACMDRIVER driver, ACMFORMATDETAILSA* details, ACMFORMATENUMCBA callback, DWORD_PTR instance,
                       DWORD flags);

// A destination format for source. Without flags a driver's natural choice (PCM 16 bits for a
// compressed source); the flags fix fields of destination's input values.
constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
constexpr DWORD ACM_FORMATSUGGESTF_TYPEMASK = 0x00FF0000;
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* destination,
                          DWORD destinationSize, DWORD flags);

// The format chooser.
constexpr DWORD ACMFORMATCHOOSE_STYLEF_SHOWHELP = 0x00000004;
constexpr DWORD ACMFORMATCHOOSE_STYLEF_ENABLEHOOK = 0x00000008;
constexpr DWORD ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE = 0x00000010;
constexpr DWORD ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATEHANDLE = 0x00000020;
constexpr DWORD ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT = 0x00000040;
constexpr DWORD ACMFORMATCHOOSE_STYLEF_CONTEXTHELP = 0x00000080;

using ACMFORMATCHOOSEHOOKPROCA = UINT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct ACMFORMATCHOOSEA {
  DWORD cbStruct { 0 };
  DWORD fdwStyle { 0 };
  HWND hwndOwner { nullptr };
  WAVEFORMATEX* pwfx { nullptr };
  DWORD cbwfx { 0 };
  LPCSTR pszTitle { nullptr };
  char szFormatTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS] {};
  char szFormat[ACMFORMATDETAILS_FORMAT_CHARS] {};
  LPSTR pszName { nullptr };
  DWORD cchName { 0 };
  DWORD fdwEnum { 0 };
  WAVEFORMATEX* pwfxEnum { nullptr };
  HINSTANCE hInstance { nullptr };
  LPCSTR pszTemplateName { nullptr };
  LPARAM lCustData { 0 };
  ACMFORMATCHOOSEHOOKPROCA pfnHook { nullptr };
};

// The default title of the chooser.
constexpr const char* kAcmFormatChooseTitle = "Choose audio format";

// Lets the user pick a format into pwfx in a modal dialog owned by hwndOwner (UI thread): the
// format tags and formats of all drivers, filtered by fdwEnum with pwfxEnum as acmFormatEnum
// does, and only those that fit cbwfx. ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT starts from the
// record in pwfx (or the closest of its tag). OK fills pwfx, szFormatTag, szFormat and an empty
// pszName and gives MMSYSERR_NOERROR; Cancel gives ACMERR_CANCELED and changes nothing.
// ACMERR_NOTPOSSIBLE when no format can be offered; hooks and custom templates are refused
// (MMSYSERR_NOTSUPPORTED). A thread without any window (a command-line use) has nobody to
// ask: the answer is ACMERR_CANCELED at once.
MMRESULT acmFormatChooseA(ACMFORMATCHOOSEA* choose);

// The chooser's window lives above this layer (platform/codec/dialogs) and is installed by the
// program at start-up (codec_install_dialogs). It gets a request whose size and buffer
// acmFormatChooseA checked. A program without it has nobody to ask: acmFormatChooseA then
// answers ACMERR_CANCELED.
using AcmFormatChooser = MMRESULT (*)(ACMFORMATCHOOSEA& request);
void acm_set_format_chooser(AcmFormatChooser chooser);

// Streams.
constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
constexpr DWORD ACM_STREAMOPENF_ASYNC = 0x00000002;
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

struct WAVEFILTER;

struct ACMSTREAMHEADER {
  DWORD cbStruct { 0 };
  DWORD fdwStatus { 0 };
  DWORD_PTR dwUser { 0 };
  BYTE* pbSrc { nullptr };
  DWORD cbSrcLength { 0 };
  DWORD cbSrcLengthUsed { 0 };
  DWORD_PTR dwSrcUser { 0 };
  BYTE* pbDst { nullptr };
  DWORD cbDstLength { 0 };
  DWORD cbDstLengthUsed { 0 };
  DWORD_PTR dwDstUser { 0 };
  // Kept by the manager while the header is prepared.
  DWORD dwReservedDriver[10] {};
};

// Opens a conversion from source to destination through the given driver, or through the first
// driver that converts it when driver is null. With ACM_STREAMOPENF_QUERY only tells whether the
// conversion is possible (stream may then be null). ACM_STREAMOPENF_NONREALTIME chooses the
// better (slower) rate conversion. Filters, callbacks and ACM_STREAMOPENF_ASYNC are refused.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* destination, WAVEFILTER* filter, DWORD_PTR callback, DWORD_PTR instance,
                       DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
// ACM_STREAMSIZEF_SOURCE: the destination bytes that input bytes of source can give at most, so
// that a destination buffer of that size takes the whole conversion of a full source buffer.
// ACM_STREAMSIZEF_DESTINATION: the source bytes whose conversion fits into input bytes.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// The header's buffer lengths must be those it was prepared with.
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Converts the source bytes into the destination: cbSrcLengthUsed tells how much of the source
// was taken (a partial block stays unless ACM_STREAMCONVERTF_END), cbDstLengthUsed how much was
// written. ACM_STREAMCONVERTF_END also drains what the codec still holds (a rate converter's
// tail, the decoder's last frame); output that does not fit is kept and comes first in the next
// conversion, so a caller repeats the end conversion until nothing more comes.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
