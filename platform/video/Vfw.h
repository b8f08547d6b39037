#pragma once
// Video files and video compressors: the AVIFile calls that write AVI files and the ICM calls
// that enumerate, query, configure and drive the video compressors.
//
// Files are written by our own RIFF AVI writer (LAviFileWriter): an 'AVI ' RIFF with a legacy
// 'idx1' index; a file that grows beyond the RIFF limit (1 GiB) continues in 'AVIX' RIFFs and
// carries the OpenDML indexes ('indx' per stream, 'ix##' per RIFF, 'dmlh'). Only writing is
// supported: AVIFileOpenA refuses modes without OF_WRITE | OF_CREATE.
//
// Compressors are built in: Motion JPEG, FFV1, MPEG-4 part 2 and H.264, each listed only when
// the installed libavcodec has its encoder. Their private state (quality, key-frame interval,
// data rate, speed) is a small serialised record (ICM_GETSTATE / ICM_SETSTATE). The handler
// 0 or "DIB " in the compression options writes uncompressed frames.
//
// Handles are objects of this layer; each call checks its handle against the live objects and
// refuses a stale or foreign one. A file, its streams and an open compressor are used by one
// thread at a time; the calls may come from any thread.

#include <cstdint>
#include <functional>

#include "platform/base/Win32Types.h"
#include "platform/gdi/WinGdi.h"

struct HWND__;
using HWND = HWND__*;

using HRESULT = LONG;
using FOURCC = DWORD;

constexpr FOURCC make_fourcc(char a, char b, char c, char d)
{
  return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

// A four-character code with its ASCII letters in upper case: handlers compare without regard to
// case, as they are written either way.
constexpr FOURCC fold_fourcc(FOURCC code)
{
  FOURCC out = 0;
  for (int i = 0; i < 4; ++i) {
    FOURCC c = (code >> (8 * i)) & 0xFF;
    if (c >= 'a' && c <= 'z')
      c -= 'a' - 'A';
    out |= c << (8 * i);
  }
  return out;
}

// AVIFile results: 0 is success; failures are MAKE_AVIERR(n) = 0x80044000 + n.
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT make_avierr(int n) { return HRESULT(std::uint32_t(0x80044000u + std::uint32_t(n))); }
constexpr HRESULT AVIERR_UNSUPPORTED = make_avierr(101);
constexpr HRESULT AVIERR_BADFORMAT = make_avierr(102);
constexpr HRESULT AVIERR_MEMORY = make_avierr(103);
constexpr HRESULT AVIERR_INTERNAL = make_avierr(104);
constexpr HRESULT AVIERR_BADFLAGS = make_avierr(105);
constexpr HRESULT AVIERR_BADPARAM = make_avierr(106);
constexpr HRESULT AVIERR_BADSIZE = make_avierr(107);
constexpr HRESULT AVIERR_BADHANDLE = make_avierr(108);
constexpr HRESULT AVIERR_FILEWRITE = make_avierr(110);
constexpr HRESULT AVIERR_FILEOPEN = make_avierr(111);
constexpr HRESULT AVIERR_COMPRESSOR = make_avierr(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = make_avierr(113);
constexpr HRESULT AVIERR_READONLY = make_avierr(114);
constexpr HRESULT AVIERR_CANTCOMPRESS = make_avierr(117);
constexpr HRESULT AVIERR_USERABORT = make_avierr(198);
constexpr HRESULT AVIERR_ERROR = make_avierr(199);

// Open modes of AVIFileOpenA.
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_CREATE = 0x1000;

constexpr FOURCC streamtypeVIDEO = make_fourcc('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = make_fourcc('a', 'u', 'd', 's');

// Index flags of a written chunk.
constexpr DWORD AVIIF_LIST = 0x00000001;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
// Bits of the index flags left to compressors (never stored in a file).
constexpr DWORD AVIIF_COMPUSE = 0x0FFF0000;

constexpr int kAviStreamNameChars = 64;

struct AVISTREAMINFOA {
  DWORD fccType { 0 };
  DWORD fccHandler { 0 };
  DWORD dwFlags { 0 };
  DWORD dwCaps { 0 };
  WORD wPriority { 0 };
  WORD wLanguage { 0 };
  DWORD dwScale { 0 };
  DWORD dwRate { 0 };
  DWORD dwStart { 0 };
  DWORD dwLength { 0 };
  DWORD dwInitialFrames { 0 };
  DWORD dwSuggestedBufferSize { 0 };
  DWORD dwQuality { 0 };
  DWORD dwSampleSize { 0 };
  RECT rcFrame {};
  DWORD dwEditCount { 0 };
  DWORD dwFormatChangeCount { 0 };
  char szName[kAviStreamNameChars] {};
};

// Flags of AVICOMPRESSOPTIONS.
constexpr DWORD AVICOMPRESSF_INTERLEAVE = 0x00000001;
constexpr DWORD AVICOMPRESSF_DATARATE = 0x00000002;
constexpr DWORD AVICOMPRESSF_KEYFRAMES = 0x00000004;
constexpr DWORD AVICOMPRESSF_VALID = 0x00000008;

// The compression options of one stream. The parameter block (the compressor's state) is
// movable global memory (GlobalMemory.h) whose bytes lpParms points at.
struct AVICOMPRESSOPTIONS {
  DWORD fccType { 0 };
  DWORD fccHandler { 0 };
  DWORD dwKeyFrameEvery { 0 };
  DWORD dwQuality { 0 };
  DWORD dwBytesPerSecond { 0 };
  DWORD dwFlags { 0 };
  LPVOID lpFormat { nullptr };
  DWORD cbFormat { 0 };
  LPVOID lpParms { nullptr };
  DWORD cbParms { 0 };
  DWORD dwInterleaveEvery { 0 };
};
using LPAVICOMPRESSOPTIONS = AVICOMPRESSOPTIONS*;

// Flags of AVISaveOptions.
constexpr UINT ICMF_CHOOSE_KEYFRAME = 0x0001;
constexpr UINT ICMF_CHOOSE_DATARATE = 0x0002;
constexpr UINT ICMF_CHOOSE_PREVIEW = 0x0004;
constexpr UINT ICMF_CHOOSE_ALLCOMPRESSORS = 0x0008;

struct AVIFILE__;
struct AVISTREAM__;
using PAVIFILE = AVIFILE__*;
using PAVISTREAM = AVISTREAM__*;

// Counts the users of the library; the calls below work whether or not it was called.
void AVIFileInit();
void AVIFileExit();
// Creates (OF_WRITE | OF_CREATE; an existing file is truncated) a new AVI file. handler must be
// null. AVIERR_FILEOPEN when the file cannot be created, AVIERR_BADFLAGS for reading modes.
HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const GUID* handler);
// Adds a stream ("vids" or "auds") described by info (type, handler, scale, rate, quality,
// sample size, suggested buffer size, frame, name); AVIERR_READONLY once data was written.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
// Releasing the last reference to a file writes its headers and indexes and closes it; the
// streams hold a reference to their file. Each returns the references left. The last release of
// a file sets the thread's last error: ERROR_SUCCESS when the file was written whole and closed,
// otherwise the reason (the system's error of the write that failed, or ERROR_WRITE_FAULT when
// no write did: a compressor that failed to give back the frames it held, say).
ULONG AVIFileRelease(PAVIFILE file);
ULONG AVIStreamRelease(PAVISTREAM stream);
// Sets the stream's format (a BITMAPINFOHEADER with colours, or a WAVEFORMATEX with its extra
// bytes) before its first write; position must be 0. On a compressed stream the format is that
// of the frames the caller writes: the compressor is started and the stream below receives the
// compressed format.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize);
// Appends samples at start, which must be the stream's current length. A compressed stream
// compresses one frame per call (samples 1). A failed write sets the thread's last error as the
// last release of a file does.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);
// The samples (frames) of the stream whose chunks are in its file; of a compressed stream, those
// of the stream below it (frames the compressor still holds are not).
LONG AVIStreamLength(PAVISTREAM stream);
// A stream that compresses the frames written to it with the options' compressor (handler 0 or
// "DIB ": no compression) into source, a video stream of a file. handler must be null.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const GUID* handler);
// Shows the compression-options dialog for the first stream and fills options[0]; TRUE when
// the user chose, FALSE when cancelled (the options are then unchanged). Options that come in
// valid (AVICOMPRESSF_VALID) preselect their compressor and values; otherwise the caller zeroes
// them. The options' parameter block (the compressor's state) is fixed global memory
// (GMEM_FIXED: the pointer is the block's handle) and belongs to the caller until
// AVISaveOptionsFree; blocks passed in are read, never freed.
INT_PTR AVISaveOptions(HWND parent, UINT flags, int streamCount, PAVISTREAM* streams, LPAVICOMPRESSOPTIONS* options);
// Frees the parameter and format blocks of the options the dialog filled.
LONG AVISaveOptionsFree(int streamCount, LPAVICOMPRESSOPTIONS* options);

// Tests replace the user of the options dialog: the responder gets the parent, the flags and
// the options of the first stream, fills them as the dialog would and returns TRUE (chosen) or
// FALSE (cancelled). An empty function restores the dialog.
using AviSaveOptionsResponder = std::function<INT_PTR(HWND parent, UINT flags, AVICOMPRESSOPTIONS& options)>;
void avi_set_save_options_responder(AviSaveOptionsResponder responder);
// Tests shrink the RIFF limit (bytes of a RIFF before the file continues in the next) to
// exercise the OpenDML layout with small files; 0 restores the default of 1 GiB.
void avi_set_riff_limit(std::int64_t bytes);
// The live file and stream objects, for tests that check that every path releases them.
int avi_live_object_count();

// The Video Compression Manager.
struct HIC__;
using HIC = HIC__*;

constexpr FOURCC ICTYPE_VIDEO = make_fourcc('v', 'i', 'd', 'c');

constexpr UINT ICMODE_COMPRESS = 1;
constexpr UINT ICMODE_DECOMPRESS = 2;
constexpr UINT ICMODE_FASTDECOMPRESS = 3;
constexpr UINT ICMODE_QUERY = 4;
constexpr UINT ICMODE_FASTCOMPRESS = 5;
constexpr UINT ICMODE_DRAW = 8;

// Capability flags of ICINFO.
constexpr DWORD VIDCF_QUALITY = 0x0001;
constexpr DWORD VIDCF_CRUNCH = 0x0002;
constexpr DWORD VIDCF_TEMPORAL = 0x0004;
constexpr DWORD VIDCF_COMPRESSFRAMES = 0x0008;
constexpr DWORD VIDCF_DRAW = 0x0010;
constexpr DWORD VIDCF_FASTTEMPORALC = 0x0020;
constexpr DWORD VIDCF_FASTTEMPORALD = 0x0080;

constexpr int kIcNameChars = 16;
constexpr int kIcDescriptionChars = 128;
constexpr int kIcDriverChars = 128;

// 568 bytes, the texts in 16-bit units.
struct ICINFO {
  DWORD dwSize { 0 };
  DWORD fccType { 0 };
  DWORD fccHandler { 0 };
  DWORD dwFlags { 0 };
  DWORD dwVersion { 0 };
  DWORD dwVersionICM { 0 };
  char16_t szName[kIcNameChars] {};
  char16_t szDescription[kIcDescriptionChars] {};
  char16_t szDriver[kIcDriverChars] {};
};
static_assert(sizeof(ICINFO) == 568, "ICINFO is 568 bytes");

// Results of the compressor messages.
constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_INTERNAL = -4;
constexpr LRESULT ICERR_BADFLAGS = -5;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADSIZE = -7;
constexpr LRESULT ICERR_BADHANDLE = -8;
constexpr LRESULT ICERR_ABORT = -10;
constexpr LRESULT ICERR_ERROR = -100;
constexpr LRESULT ICERR_BADBITDEPTH = -200;
constexpr LRESULT ICERR_BADIMAGESIZE = -201;

// Messages. ICM_USER is DRV_USER (0x4000); the reserved range starts 0x1000 above it.
constexpr UINT ICM_USER = 0x4000;
constexpr UINT ICM_RESERVED = ICM_USER + 0x1000;
constexpr UINT ICM_GETSTATE = ICM_RESERVED + 0;
constexpr UINT ICM_SETSTATE = ICM_RESERVED + 1;
constexpr UINT ICM_GETINFO = ICM_RESERVED + 2;
constexpr UINT ICM_CONFIGURE = ICM_RESERVED + 10;
constexpr UINT ICM_ABOUT = ICM_RESERVED + 11;
constexpr UINT ICM_GETDEFAULTQUALITY = ICM_RESERVED + 30;
constexpr UINT ICM_GETQUALITY = ICM_RESERVED + 31;
constexpr UINT ICM_SETQUALITY = ICM_RESERVED + 32;
constexpr UINT ICM_COMPRESS_GET_FORMAT = ICM_USER + 4;
constexpr UINT ICM_COMPRESS_GET_SIZE = ICM_USER + 5;
constexpr UINT ICM_COMPRESS_QUERY = ICM_USER + 6;
constexpr UINT ICM_COMPRESS_BEGIN = ICM_USER + 7;
constexpr UINT ICM_COMPRESS = ICM_USER + 8;
constexpr UINT ICM_COMPRESS_END = ICM_USER + 9;
constexpr UINT ICM_GETDEFAULTKEYFRAMERATE = ICM_USER + 42;
constexpr UINT ICM_COMPRESS_FRAMES_INFO = ICM_USER + 70;
// Our own messages, for the compressed streams of AVIFile, which take frames late: sent before
// ICM_COMPRESS_BEGIN with a first parameter of 1, ICM_COMPRESS_ALLOW_LATE lets the compressor
// keep frames back (encoding on its threads several frames at a time); ICM_COMPRESS may then give
// no frame, with ICCOMPRESS_HELD in *lpdwFlags, and the frames it gives come in order, the held
// ones first. ICM_COMPRESS_LATE (an ICCOMPRESS whose input is ignored) gives the frames still
// held once all have been given: 1 with a frame, 0 when none is left, an ICERR_ code on failure.
// Compressors that do not know them answer ICERR_UNSUPPORTED and never hold a frame.
constexpr UINT ICM_COMPRESS_ALLOW_LATE = ICM_USER + 0x0F00;
constexpr UINT ICM_COMPRESS_LATE = ICM_USER + 0x0F01;
constexpr DWORD ICCOMPRESS_HELD = 0x00010000; // one of AVIIF_COMPUSE

// Second parameter of ICM_CONFIGURE and ICM_ABOUT: only ask whether the compressor has the
// window (ICERR_OK) or not (ICERR_UNSUPPORTED).
constexpr DWORD_PTR ICMF_CONFIGURE_QUERY = 0x00000001;
constexpr DWORD_PTR ICMF_ABOUT_QUERY = 0x00000001;
// The window handle that ICM_CONFIGURE and ICM_ABOUT get with the query flag.
inline const HWND kIcQueryWindow = reinterpret_cast<HWND>(INT_PTR(-1));

// Quality words run 0 .. 10000; this one asks for the compressor's default.
constexpr DWORD ICQUALITY_LOW = 0;
constexpr DWORD ICQUALITY_HIGH = 10000;
constexpr DWORD ICQUALITY_DEFAULT = 0xFFFFFFFF;

constexpr DWORD ICCOMPRESS_KEYFRAME = 0x00000001;

// ICM_COMPRESS (first parameter; the second is its size). The compressor writes the frame to
// lpOutput (at most the size ICM_COMPRESS_GET_SIZE gave), its byte count into
// lpbiOutput->biSizeImage, AVIIF_KEYFRAME or 0 into *lpdwFlags and the chunk type into *lpckid.
struct ICCOMPRESS {
  DWORD dwFlags { 0 };
  BITMAPINFOHEADER* lpbiOutput { nullptr };
  LPVOID lpOutput { nullptr };
  BITMAPINFOHEADER* lpbiInput { nullptr };
  LPVOID lpInput { nullptr };
  DWORD* lpckid { nullptr };
  DWORD* lpdwFlags { nullptr };
  LONG lFrameNum { 0 };
  DWORD dwFrameSize { 0 };
  DWORD dwQuality { 0 };
  BITMAPINFOHEADER* lpbiPrev { nullptr };
  LPVOID lpPrev { nullptr };
};

// ICM_COMPRESS_FRAMES_INFO (first parameter; the second is its size): the sequence about to be
// compressed. lDataRate is in bytes per second (0: none), lKeyRate the frames between key
// frames (0: the compressor's own), the frame rate dwRate / dwScale.
struct ICCOMPRESSFRAMES {
  DWORD dwFlags { 0 };
  BITMAPINFOHEADER* lpbiOutput { nullptr };
  LPARAM lOutput { 0 };
  BITMAPINFOHEADER* lpbiInput { nullptr };
  LPARAM lInput { 0 };
  LONG lStartFrame { 0 };
  LONG lFrameCount { 0 };
  LONG lQuality { 0 };
  LONG lDataRate { 0 };
  LONG lKeyRate { 0 };
  DWORD dwRate { 0 };
  DWORD dwScale { 0 };
  DWORD dwOverheadPerFrame { 0 };
  DWORD dwReserved2 { 0 };
};

// Fills info with the compressor of the given type (0: any) and handler; when the handler is
// below the number of compressors it is an index into them. FALSE when there is none.
BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* info);
// Opens the compressor (type ICTYPE_VIDEO, 'VIDC' or 0); null when it is not installed or the
// mode is not supported (compressors only compress or answer queries).
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
// Copies up to size bytes of the compressor's ICINFO; the bytes copied, 0 for a bad handle.
LRESULT ICGetInfo(HIC compressor, ICINFO* info, DWORD size);
LRESULT ICSendMessage(HIC compressor, UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2);
LRESULT ICClose(HIC compressor);

// Tests replace the user of the compressors' configuration windows: the responder gets the
// compressor's handler and its state record (ICM_GETSTATE form), may change it and returns
// true (OK) or false (Cancel). An empty function restores the windows.
using IcConfigureResponder = std::function<bool(FOURCC handler, std::uint8_t* state, int size)>;
void ic_set_configure_responder(IcConfigureResponder responder);
