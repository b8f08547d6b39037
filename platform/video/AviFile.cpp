// AVIFile over our own writer. Files and streams are objects of this file with reference
// counts: a stream holds a reference to its file, a compressed stream one to the stream below
// it, so the file is finished only when the last of them is released. The set of live objects
// and every reference count are guarded by g_objectLock; the work of a release (compressor end,
// writing the file's indexes) runs outside it.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/base/GlobalMemory.h"
#include "platform/base/LastError.h"
#include "platform/video/LAviFileWriter.h"
#include "platform/video/Vfw.h"
#include "platform/video/VideoDialogs.h"

// The writer lives inside the file object, so file streams reach it through their file pointer and
// it lasts as long as the last reference. The count starts at 1 for the caller of AVIFileOpenA,
// and each file stream adds one: after an open and one stream it is 2, and the caller may release
// the file first without ending the writing.
struct AVIFILE__ {
  LAviFileWriter writer;
  ULONG references { 1 };
};

// The virtual destructor lets a release delete either kind of stream through this base, and makes
// the dynamic_cast in AsFileStream and AsCompressedStream possible.
struct AVISTREAM__ {
  virtual ~AVISTREAM__() = default;
  ULONG references { 1 };
};

namespace {

constexpr FOURCC kHandlerDib = make_fourcc('D', 'I', 'B', ' ');

struct LAviFileStream : AVISTREAM__ {
  AVIFILE__* file { nullptr };
  int index { 0 };
};

// A compressed stream sits directly on a file stream, never on another compressed one. Its formats
// and output buffer are set by SetCompressedFormat and reused for each frame, because the requests
// to the compressor carry pointers into them.
struct LAviCompressedStream : AVISTREAM__ {
  LAviFileStream* source { nullptr };
  HIC compressor { nullptr }; // null: frames pass through uncompressed
  AVICOMPRESSOPTIONS options {};
  std::vector<std::uint8_t> inputFormat;
  std::vector<std::uint8_t> outputFormat;
  std::vector<std::uint8_t> output;
  // True once the compressor accepted ICM_COMPRESS_BEGIN. From then on the format is fixed, frames
  // may be written, and the release owes the compressor an ICM_COMPRESS_END.
  bool begun { false };
  // Frames accepted so far, held ones included; this is the position the next write must name.
  LONG frames { 0 };
  LONG held { 0 }; // frames given to the compressor whose chunks it has not given back yet
};

std::mutex g_objectLock;
std::atomic<int> g_libraryUsers { 0 };
// Read when a file is opened, so a change affects only files opened afterwards.
std::atomic<std::int64_t> g_riffLimit { LAviFileWriter::kDefaultRiffLimit };

// Callers hold g_objectLock for as long as they use the returned set.
std::set<const void*>& Live()
{
  static std::set<const void*> objects;
  return objects;
}

void Register(const void* object)
{
  std::lock_guard<std::mutex> lock(g_objectLock);
  Live().insert(object);
}

// Looks the address up without dereferencing it, so a null or already released handle is answered
// with false. Streams are registered by their AVISTREAM__ address, the same type the entry points
// receive.
bool IsLive(const void* object)
{
  std::lock_guard<std::mutex> lock(g_objectLock);
  return object && Live().count(object) != 0;
}

void AddReference(AVIFILE__* file)
{
  std::lock_guard<std::mutex> lock(g_objectLock);
  ++file->references;
}

void AddReference(AVISTREAM__* stream)
{
  std::lock_guard<std::mutex> lock(g_objectLock);
  ++stream->references;
}

// Drops one reference; true (and the object no longer live) when it was the last.
template <typename T> bool DropReference(T* object, ULONG& left)
{
  // The lookup and the decrement share one lock, so only one caller can see the count reach 0 and
  // go on to destroy the object. An object that is not in the set is not touched, and its count is
  // given as 0.
  std::lock_guard<std::mutex> lock(g_objectLock);
  if (!object || Live().count(object) == 0) {
    left = 0;
    return false;
  }
  left = --object->references;
  if (left == 0)
    Live().erase(object);
  return left == 0;
}

// Sets the thread's last error for a failed write: the system's reason where a file operation
// failed, else ERROR_WRITE_FAULT.
HRESULT Reported(const LAviFileWriter& writer, HRESULT result)
{
  // Success leaves the thread's last error as it was.
  if (result != AVIERR_OK)
    SetLastError(writer.SystemError() ? writer.SystemError() : ERROR_WRITE_FAULT);
  return result;
}

LAviFileStream* AsFileStream(AVISTREAM__* stream) { return dynamic_cast<LAviFileStream*>(stream); }
LAviCompressedStream* AsCompressedStream(AVISTREAM__* stream) { return dynamic_cast<LAviCompressedStream*>(stream); }

// Negotiates the formats with the compressor and starts it. The order matters: the input format is
// queried first, then the output format and the largest chunk size are fetched, and only then does
// compression begin and the file stream get the compressed format.
HRESULT SetCompressedFormat(LAviCompressedStream& c, const void* format, LONG size)
{
  if (c.begun || c.frames > 0)
    return AVIERR_READONLY;
  if (!format || size < LONG(sizeof(BITMAPINFOHEADER)))
    return AVIERR_BADFORMAT;
  LAviFileWriter& writer = c.source->file->writer;
  // Without a compressor the caller's format goes into the file unchanged.
  if (!c.compressor)
    return writer.SetFormat(c.source->index, format, size);

  c.inputFormat.assign(static_cast<const std::uint8_t*>(format), static_cast<const std::uint8_t*>(format) + size);
  auto* input = reinterpret_cast<BITMAPINFOHEADER*>(c.inputFormat.data());
  auto in = reinterpret_cast<DWORD_PTR>(input);
  if (ICSendMessage(c.compressor, ICM_COMPRESS_QUERY, in, 0) != ICERR_OK)
    return AVIERR_BADFORMAT;
  // Called with no output buffer, the message returns the size of the format; the second call
  // below fills a buffer of that size. The bounds keep a bad answer from becoming a header too
  // short to read or a huge allocation.
  LRESULT outputSize = ICSendMessage(c.compressor, ICM_COMPRESS_GET_FORMAT, in, 0);
  if (outputSize < LRESULT(sizeof(BITMAPINFOHEADER)) || outputSize > 0x10000)
    return AVIERR_BADFORMAT;
  c.outputFormat.assign(std::size_t(outputSize), 0);
  if (ICSendMessage(c.compressor, ICM_COMPRESS_GET_FORMAT, in, reinterpret_cast<DWORD_PTR>(c.outputFormat.data())) !=
      ICERR_OK)
    return AVIERR_BADFORMAT;
  // The largest chunk one frame can produce. The buffer is allocated once here, and later chunk
  // sizes are checked against it.
  LRESULT maxBytes = ICSendMessage(c.compressor, ICM_COMPRESS_GET_SIZE, in, reinterpret_cast<DWORD_PTR>(c.outputFormat.data()));
  if (maxBytes <= 0 || maxBytes > 0x40000000)
    return AVIERR_BADFORMAT;
  try {
    c.output.assign(std::size_t(maxBytes), 0);
  } catch (const std::bad_alloc&) {
    return AVIERR_MEMORY;
  }

  const AVISTREAMINFOA& info = writer.Info(c.source->index);
  ICCOMPRESSFRAMES frames;
  frames.lpbiInput = input;
  frames.lpbiOutput = reinterpret_cast<BITMAPINFOHEADER*>(c.outputFormat.data());
  frames.lQuality = LONG(c.options.dwQuality);
  // The rate and key frame values count only when their flag is set; otherwise 0 is passed.
  frames.lKeyRate = (c.options.dwFlags & AVICOMPRESSF_KEYFRAMES) ? LONG(c.options.dwKeyFrameEvery) : 0;
  frames.lDataRate = (c.options.dwFlags & AVICOMPRESSF_DATARATE) ? LONG(c.options.dwBytesPerSecond) : 0;
  frames.dwRate = info.dwRate;
  frames.dwScale = info.dwScale;
  ICSendMessage(c.compressor, ICM_COMPRESS_FRAMES_INFO, reinterpret_cast<DWORD_PTR>(&frames), sizeof frames);
  // The stream takes frames late, so that encoders may work on several at a time.
  ICSendMessage(c.compressor, ICM_COMPRESS_ALLOW_LATE, 1, 0);
  if (ICSendMessage(c.compressor, ICM_COMPRESS_BEGIN, in, reinterpret_cast<DWORD_PTR>(c.outputFormat.data())) != ICERR_OK)
    return AVIERR_COMPRESSOR;
  // Set before the writer is asked, so that the release still ends the compressor if the writer
  // refuses the format.
  c.begun = true;
  HRESULT r = writer.SetFormat(c.source->index, c.outputFormat.data(), LONG(c.outputFormat.size()));
  if (r == AVIERR_OK)
    writer.SetHandler(c.source->index, c.options.fccHandler);
  return r;
}

// Takes frames strictly in sequence: start must be the next position, or -1 to append. With a
// compressor each call carries exactly one frame, which is either written at once or held for
// later.
HRESULT WriteCompressed(LAviCompressedStream& c, LONG start, LONG samples, const void* buffer, LONG bufferSize, DWORD flags,
                        LONG* samplesWritten, LONG* bytesWritten)
{
  LAviFileWriter& writer = c.source->file->writer;
  if (!c.compressor) {
    if (start != c.frames && start != -1)
      return AVIERR_BADPARAM;
    HRESULT r = writer.WriteChunk(c.source->index, buffer, bufferSize, samples, flags);
    if (r != AVIERR_OK)
      return r;
    c.frames += samples;
    if (samplesWritten)
      *samplesWritten = samples;
    if (bytesWritten)
      *bytesWritten = bufferSize;
    return AVIERR_OK;
  }
  if (!c.begun)
    return AVIERR_BADFORMAT;
  if (samples != 1 || !buffer || (start != c.frames && start != -1))
    return AVIERR_BADPARAM;
  auto* input = reinterpret_cast<BITMAPINFOHEADER*>(c.inputFormat.data());
  // The compressor is told only where the frame starts, not how long the buffer is, so a buffer
  // shorter than the image size in the input format is refused here.
  if (bufferSize < LONG(input->biSizeImage))
    return AVIERR_BADSIZE;
  const DWORD keyEvery = (c.options.dwFlags & AVICOMPRESSF_KEYFRAMES) ? c.options.dwKeyFrameEvery : 0;
  ICCOMPRESS request;
  // The first frame is always requested as a key frame, then every keyEvery-th one. With keyEvery
  // 15 these are frames 0, 15 and 30; with 0 only frame 0 is requested.
  request.dwFlags = (c.frames == 0 || (keyEvery > 0 && DWORD(c.frames) % keyEvery == 0)) ? ICCOMPRESS_KEYFRAME : 0;
  auto* output = reinterpret_cast<BITMAPINFOHEADER*>(c.outputFormat.data());
  DWORD chunkId = 0;
  DWORD chunkFlags = 0;
  request.lpbiOutput = output;
  request.lpOutput = c.output.data();
  request.lpbiInput = input;
  request.lpInput = const_cast<void*>(buffer);
  request.lpckid = &chunkId;
  request.lpdwFlags = &chunkFlags;
  request.lFrameNum = c.frames;
  request.dwQuality = c.options.dwQuality;
  if (ICSendMessage(c.compressor, ICM_COMPRESS, reinterpret_cast<DWORD_PTR>(&request), sizeof request) != ICERR_OK)
    return AVIERR_COMPRESSOR;
  if (chunkFlags & ICCOMPRESS_HELD) {
    // The compressor keeps this frame for now; the chunks it gives later come in frame order.
    ++c.held;
    // A held frame counts as accepted, so the caller's next start and the key frame spacing stay
    // right. It is reported as one sample and zero bytes, since nothing has reached the file yet.
    ++c.frames;
    if (samplesWritten)
      *samplesWritten = 1;
    if (bytesWritten)
      *bytesWritten = 0;
    return AVIERR_OK;
  }
  // The compressor leaves the size of this chunk in the output header, so the value changes from
  // frame to frame.
  const DWORD size = output->biSizeImage;
  if (size > c.output.size())
    return AVIERR_INTERNAL;
  // Of the compressor's flags only the key frame mark is passed on to the writer.
  HRESULT r = writer.WriteChunk(c.source->index, c.output.data(), size, 1, chunkFlags & AVIIF_KEYFRAME);
  if (r != AVIERR_OK)
    return r;
  ++c.frames;
  if (samplesWritten)
    *samplesWritten = 1;
  if (bytesWritten)
    *bytesWritten = LONG(size);
  return AVIERR_OK;
}

// Writes the chunks of the frames the compressor still holds, in order; the stream is being
// released, so a failure ends the collection and marks the file as not whole (it keeps the
// frames before it), which the release of the file reports.
void WriteHeldFrames(LAviCompressedStream& c)
{
  if (!c.begun || c.held <= 0)
    return;
  LAviFileWriter& writer = c.source->file->writer;
  auto* output = reinterpret_cast<BITMAPINFOHEADER*>(c.outputFormat.data());
  for (; c.held > 0; --c.held) {
    DWORD chunkId = 0;
    DWORD chunkFlags = 0;
    ICCOMPRESS request;
    request.lpbiOutput = output;
    request.lpOutput = c.output.data();
    request.lpbiInput = reinterpret_cast<BITMAPINFOHEADER*>(c.inputFormat.data());
    request.lpckid = &chunkId;
    request.lpdwFlags = &chunkFlags;
    request.lFrameNum = c.frames;
    // A result of 1 means that one chunk was delivered; anything else while frames are still owed
    // is treated as a compressor failure.
    if (ICSendMessage(c.compressor, ICM_COMPRESS_LATE, reinterpret_cast<DWORD_PTR>(&request), sizeof request) != 1 ||
        output->biSizeImage > c.output.size()) {
      writer.Fail(AVIERR_COMPRESSOR);
      return;
    }
    if (writer.WriteChunk(c.source->index, c.output.data(), output->biSizeImage, 1, chunkFlags & AVIIF_KEYFRAME) != AVIERR_OK)
      return;
  }
}

} // namespace

void AVIFileInit() { ++g_libraryUsers; }

void AVIFileExit()
{
  // Lowers the count but never below 0. When another thread changes it first, the exchange fails
  // and reloads users: of two exits racing from 1, one stores 0 and the other then sees 0 and
  // stops.
  int users = g_libraryUsers.load();
  while (users > 0 && !g_libraryUsers.compare_exchange_weak(users, users - 1)) {
  }
}

void avi_set_riff_limit(std::int64_t bytes) { g_riffLimit = bytes > 0 ? bytes : LAviFileWriter::kDefaultRiffLimit; }

int avi_live_object_count()
{
  std::lock_guard<std::mutex> lock(g_objectLock);
  return int(Live().size());
}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const GUID* handler)
{
  if (!file)
    return AVIERR_BADPARAM;
  *file = nullptr;
  if (!path || handler)
    return AVIERR_BADPARAM;
  // Files can only be made new for writing: OF_CREATE with OF_WRITE passes, while OF_WRITE alone
  // or OF_CREATE alone is refused.
  if ((mode & (OF_WRITE | OF_READWRITE)) == 0 || (mode & OF_CREATE) == 0)
    return AVIERR_BADFLAGS;
  auto* object = new (std::nothrow) AVIFILE__;
  if (!object)
    return AVIERR_MEMORY;
  HRESULT r = object->writer.Create(path, g_riffLimit.load());
  if (r != AVIERR_OK) {
    // The object was not registered yet, so it is deleted directly rather than released.
    delete object;
    return r;
  }
  Register(object);
  *file = object;
  return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info)
{
  if (!stream)
    return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!IsLive(file))
    return AVIERR_BADHANDLE;
  if (!info)
    return AVIERR_BADPARAM;
  int index = 0;
  HRESULT r = file->writer.AddStream(*info, index);
  if (r != AVIERR_OK)
    return r;
  auto* object = new (std::nothrow) LAviFileStream;
  if (!object)
    return AVIERR_MEMORY;
  object->file = file;
  object->index = index;
  // Taken on behalf of the stream and given back by AVIStreamRelease.
  AddReference(file);
  Register(static_cast<AVISTREAM__*>(object));
  *stream = object;
  return AVIERR_OK;
}

ULONG AVIFileRelease(PAVIFILE file)
{
  ULONG left = 0;
  if (!DropReference(file, left))
    return left;
  // The return value is only a reference count, so the outcome of finishing the file is told
  // through the last error: ERROR_SUCCESS, or the reason set by Reported.
  if (Reported(file->writer, file->writer.Finish()) == AVIERR_OK)
    SetLastError(ERROR_SUCCESS);
  delete file;
  return 0;
}

LONG AVIStreamLength(PAVISTREAM stream)
{
  if (!IsLive(stream))
    return 0;
  // The length is that of the file stream below, so frames the compressor still holds are not in
  // it.
  if (LAviCompressedStream* c = AsCompressedStream(stream))
    stream = c->source;
  const LAviFileStream* s = AsFileStream(stream);
  // The writer counts in 64 bits; a length above 0x7FFFFFFF is given as 0x7FFFFFFF.
  return s ? LONG(std::min<std::int64_t>(s->file->writer.Length(s->index), 0x7FFFFFFF)) : 0;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
  ULONG left = 0;
  if (!DropReference(stream, left))
    return left;
  if (LAviCompressedStream* c = AsCompressedStream(stream)) {
    if (c->compressor) {
      // Held frames must be collected before the compressor is ended and closed, and before the
      // source is released, because the writer is reached through the source's file.
      WriteHeldFrames(*c);
      if (c->begun)
        ICSendMessage(c->compressor, ICM_COMPRESS_END, 0, 0);
      ICClose(c->compressor);
    }
    // May be the last reference to the source, which then releases its file in turn, so this one
    // call can finish the whole file.
    AVIStreamRelease(c->source);
  } else if (LAviFileStream* s = AsFileStream(stream)) {
    AVIFileRelease(s->file);
  }
  delete stream;
  return 0;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize)
{
  if (!IsLive(stream))
    return AVIERR_BADHANDLE;
  // A format can be set only for the start of the stream, not changed further on.
  if (position != 0)
    return AVIERR_UNSUPPORTED;
  if (!format || formatSize <= 0)
    return AVIERR_BADPARAM;
  if (LAviCompressedStream* c = AsCompressedStream(stream))
    return SetCompressedFormat(*c, format, formatSize);
  LAviFileStream* s = AsFileStream(stream);
  return s->file->writer.SetFormat(s->index, format, formatSize);
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten)
{
  // Cleared before any check, so that each failure below leaves the counts at 0.
  if (samplesWritten)
    *samplesWritten = 0;
  if (bytesWritten)
    *bytesWritten = 0;
  if (!IsLive(stream))
    return AVIERR_BADHANDLE;
  if (samples < 0 || bufferSize < 0 || (bufferSize > 0 && !buffer))
    return AVIERR_BADPARAM;
  if (LAviCompressedStream* c = AsCompressedStream(stream))
    return Reported(c->source->file->writer,
                    WriteCompressed(*c, start, samples, buffer, bufferSize, flags, samplesWritten, bytesWritten));
  LAviFileStream* s = AsFileStream(stream);
  LAviFileWriter& writer = s->file->writer;
  // Chunks can only be appended: start is -1 or exactly the present length. With 10 samples
  // written, 10 and -1 are accepted, 9 and 11 are not.
  if (start != -1 && start != writer.Length(s->index))
    return AVIERR_BADPARAM;
  HRESULT r = writer.WriteChunk(s->index, buffer, bufferSize, samples, flags);
  if (r != AVIERR_OK)
    return Reported(writer, r);
  if (samplesWritten)
    *samplesWritten = samples;
  if (bytesWritten)
    *bytesWritten = bufferSize;
  return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const GUID* handler)
{
  if (!compressed)
    return AVIERR_BADPARAM;
  *compressed = nullptr;
  if (!IsLive(source))
    return AVIERR_BADHANDLE;
  LAviFileStream* s = AsFileStream(source);
  // The source must be a file stream; AsFileStream gives null for a compressed one, so compression
  // cannot be stacked.
  if (!s || !options || handler)
    return AVIERR_BADPARAM;
  if (s->file->writer.Info(s->index).fccType != streamtypeVIDEO)
    return AVIERR_UNSUPPORTED;
  HIC compressor = nullptr;
  // A handler of 0 or 'DIB ' means uncompressed: no compressor is opened and frames pass straight
  // through.
  if (options->fccHandler != 0 && options->fccHandler != kHandlerDib) {
    compressor = ICOpen(ICTYPE_VIDEO, options->fccHandler, ICMODE_COMPRESS);
    if (!compressor)
      return AVIERR_NOCOMPRESSOR;
    // The saved state is handed over now, while the caller's block is still there; the stream
    // drops its pointer to it below.
    if (options->lpParms && options->cbParms > 0)
      ICSendMessage(compressor, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(options->lpParms), options->cbParms);
  }
  auto* object = new (std::nothrow) LAviCompressedStream;
  if (!object) {
    if (compressor)
      ICClose(compressor);
    return AVIERR_MEMORY;
  }
  object->source = s;
  object->compressor = compressor;
  object->options = *options;
  // The stream keeps no pointers into the caller's options.
  object->options.lpFormat = nullptr;
  object->options.lpParms = nullptr;
  // Keeps the source alive for this stream, so the caller may release its own reference to it at
  // once.
  AddReference(source);
  Register(static_cast<AVISTREAM__*>(object));
  *compressed = object;
  return AVIERR_OK;
}

INT_PTR AVISaveOptions(HWND parent, UINT flags, int streamCount, PAVISTREAM* streams, LPAVICOMPRESSOPTIONS* options)
{
  if (streamCount < 1 || !streams || !options || !options[0])
    return FALSE;
  // One dialog run fills only the first options entry, whatever the number of streams.
  return video_run_save_options(parent, flags, *options[0]);
}

LONG AVISaveOptionsFree(int streamCount, LPAVICOMPRESSOPTIONS* options)
{
  if (!options)
    return AVIERR_OK;
  for (int i = 0; i < streamCount; ++i) {
    AVICOMPRESSOPTIONS* o = options[i];
    if (!o)
      continue;
    // The dialog hands out the handles of its blocks; a pointer that names no block is left.
    if (o->lpParms && global_memory_is_block(o->lpParms))
      GlobalFree(o->lpParms);
    if (o->lpFormat && global_memory_is_block(o->lpFormat))
      GlobalFree(o->lpFormat);
    // Clearing the fields means that a second call finds nothing to free.
    o->lpParms = nullptr;
    o->cbParms = 0;
    o->lpFormat = nullptr;
    o->cbFormat = 0;
  }
  return AVIERR_OK;
}
