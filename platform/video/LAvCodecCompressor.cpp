/*
 * Turns uncompressed 24-bit or 32-bit pictures into compressed frames with libavcodec, driven by
 * Video for Windows messages. Message hands each request on: the user's settings live in m_state,
 * the numbers announced for a sequence in separate members, and Begin reads both to build an
 * Encoder. Compress converts a picture with libswscale, sends it to the encoder and lets Receive
 * collect a packet. Frame information and the permission for late frames must therefore arrive
 * before Begin. Late drains the frames held back, and End frees the encoder.
 */
#include "platform/video/LAvCodecCompressor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include "platform/video/VideoDialogs.h"

namespace {

// Frames larger than this either way are refused (the encoders' own limits lie above).
constexpr LONG kMaxDimension = 16384;
// Compressed frames get at least this much room, whatever the picture size.
constexpr DWORD kMinOutputBytes = 1 << 20;
// Quality 0 .. 10000 maps onto these quantiser ranges.
constexpr int kWorstQscale = 31;
constexpr int kWorstCrf = 51;
// Used when no frame rate was announced, or when its rate or scale is 0.
constexpr int kDefaultFrameRate = 25;

// The log level is global to the process, so it is set once, ahead of the encoder lookups.
void QuietLibraries()
{
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Returns the first named encoder that this libavcodec contains, or null. Null slots are skipped,
// so a kind without a name can still answer queries but fails in Begin.
const AVCodec* FindEncoder(const LVideoCompressorKind& kind)
{
  for (const char* name : kind.encoders)
    if (name)
      if (const AVCodec* codec = avcodec_find_encoder_by_name(name))
        return codec;
  return nullptr;
}

// A negative height marks a picture stored from the top row down; its absolute value is the number
// of rows.
LONG AbsHeight(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

// Capacity counts the terminating zero: with room for 4, "MJPEG" becomes "MJP". A null source
// gives an empty text.
void CopyText(char16_t* to, int capacity, const char16_t* from)
{
  int i = 0;
  for (; from && from[i] && i < capacity - 1; ++i)
    to[i] = from[i];
  to[i] = 0;
}

} // namespace

// Owns the libav objects of one sequence. The free functions accept null, so the destructor also
// cleans up an encoder that Begin gave up on halfway.
struct LAvCodecCompressor::Encoder {
  ~Encoder()
  {
    sws_freeContext(scaler);
    av_frame_free(&source);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  AVCodecContext* context { nullptr };
  AVFrame* frame { nullptr };
  AVFrame* source { nullptr }; // describes the caller's pixels during a conversion
  AVPacket* packet { nullptr };
  SwsContext* scaler { nullptr };
  // The header given to Begin; each later picture is checked against it, and it fixes the room for
  // output.
  BITMAPINFOHEADER input {};
  int stride { 0 };
  LONG keyRate { 0 };
  // With a fixed quantiser the encoders take each frame's quality (lambda units), not the
  // context's; 0 would mean the best quality whatever the user chose.
  int frameQuality { 0 };
  // Frames may come out late (ICM_COMPRESS_ALLOW_LATE) and the encoder holds some back.
  bool late { false };
  // Once set, Compress refuses further pictures until Begin builds a new encoder.
  bool flushed { false }; // the end of the frames was sent (ICM_COMPRESS_LATE)
};

LAvCodecCompressor::LAvCodecCompressor(const LVideoCompressorKind& kind) : m_kind(kind)
{
  QuietLibraries();
  m_state.handler = kind.handler;
  m_state.quality = kind.defaultQuality;
  m_state.keyFrameInterval = kind.defaultKeyFrameInterval;
}

// Defined here because deleting m_encoder needs the complete Encoder type.
LAvCodecCompressor::~LAvCodecCompressor() = default;

bool LAvCodecCompressor::IsAvailable(const LVideoCompressorKind& kind)
{
  QuietLibraries();
  return FindEncoder(kind) != nullptr;
}

void LAvCodecCompressor::FillInfo(const LVideoCompressorKind& kind, ICINFO& info)
{
  info = ICINFO {};
  info.dwSize = sizeof(ICINFO);
  info.fccType = ICTYPE_VIDEO;
  info.fccHandler = kind.handler;
  info.dwFlags = kind.flags;
  info.dwVersion = LIBAVCODEC_VERSION_INT;
  info.dwVersionICM = 0x0104;
  CopyText(info.szName, kIcNameChars, kind.name);
  CopyText(info.szDescription, kIcDescriptionChars, kind.description);
  CopyText(info.szDriver, kIcDriverChars, u"libavcodec");
}

// The meaning of the result depends on the message: a byte count for state and information, a size
// for the output, otherwise mostly an ICERR code.
LRESULT LAvCodecCompressor::Message(UINT message, DWORD_PTR parameter1, DWORD_PTR parameter2)
{
  // Only the format messages use this view of the parameter; Query refuses it when null.
  auto* input = reinterpret_cast<const BITMAPINFOHEADER*>(parameter1);
  switch (message) {
  case ICM_GETSTATE:
    // A null pointer asks how many bytes the state takes, so that the caller can allocate them.
    if (!parameter1)
      return LVideoCodecState::kRecordBytes;
    if (parameter2 < DWORD_PTR(LVideoCodecState::kRecordBytes))
      return ICERR_BADSIZE;
    m_state.Serialize(reinterpret_cast<std::uint8_t*>(parameter1));
    return LVideoCodecState::kRecordBytes;
  case ICM_SETSTATE:
    // A null pointer restores the defaults of this kind, with the same three values the
    // constructor sets.
    if (!parameter1) {
      m_state = LVideoCodecState {};
      m_state.handler = m_kind.handler;
      m_state.quality = m_kind.defaultQuality;
      m_state.keyFrameInterval = m_kind.defaultKeyFrameInterval;
      return 0;
    }
    return m_state.Parse(reinterpret_cast<const std::uint8_t*>(parameter1), std::int64_t(parameter2), m_kind.handler)
             ? LVideoCodecState::kRecordBytes
             : 0;
  case ICM_GETINFO: {
    ICINFO info;
    FillInfo(m_kind, info);
    if (!parameter1)
      return sizeof(ICINFO);
    // A caller with a shorter structure gets only the leading bytes that fit, and the result says
    // how many.
    DWORD_PTR size = std::min<DWORD_PTR>(parameter2, sizeof(ICINFO));
    std::memcpy(reinterpret_cast<void*>(parameter1), &info, size);
    return LRESULT(size);
  }
  case ICM_GETDEFAULTQUALITY:
    if (!(m_kind.flags & VIDCF_QUALITY) || !parameter1)
      return ICERR_UNSUPPORTED;
    *reinterpret_cast<DWORD*>(parameter1) = m_kind.defaultQuality;
    return ICERR_OK;
  case ICM_GETQUALITY:
    if (!(m_kind.flags & VIDCF_QUALITY) || !parameter1)
      return ICERR_UNSUPPORTED;
    *reinterpret_cast<DWORD*>(parameter1) = m_state.quality;
    return ICERR_OK;
  case ICM_SETQUALITY:
    if (!(m_kind.flags & VIDCF_QUALITY))
      return ICERR_UNSUPPORTED;
    // Values above the range are cut to its top, so 12000 is stored as 10000.
    m_state.quality = std::min<DWORD>(DWORD(parameter1), ICQUALITY_HIGH);
    return ICERR_OK;
  case ICM_GETDEFAULTKEYFRAMERATE:
    if (!(m_kind.flags & VIDCF_TEMPORAL) || !parameter1)
      return ICERR_UNSUPPORTED;
    *reinterpret_cast<DWORD*>(parameter1) = m_kind.defaultKeyFrameInterval;
    return ICERR_OK;
  case ICM_CONFIGURE:
    return Configure(reinterpret_cast<HWND>(parameter1), parameter2);
  case ICM_ABOUT:
    return About(reinterpret_cast<HWND>(parameter1), parameter2);
  case ICM_COMPRESS_QUERY:
    return Query(input);
  case ICM_COMPRESS_GET_FORMAT:
    return GetFormat(input, reinterpret_cast<BITMAPINFOHEADER*>(parameter2));
  case ICM_COMPRESS_GET_SIZE:
    return GetSize(input);
  case ICM_COMPRESS_FRAMES_INFO: {
    if (!parameter1 || parameter2 < sizeof(ICCOMPRESSFRAMES))
      return ICERR_BADPARAM;
    const auto& info = *reinterpret_cast<const ICCOMPRESSFRAMES*>(parameter1);
    m_rate = info.dwRate;
    m_scale = info.dwScale;
    // A negative quality turns into a huge unsigned number, which Begin takes as "not given" and
    // replaces by the user's setting.
    m_sequenceQuality = DWORD(info.lQuality);
    // Here and for the data rate, 0 means "not given"; negative values are folded into it.
    m_sequenceKeyRate = std::max<LONG>(0, info.lKeyRate);
    m_sequenceDataRate = std::max<LONG>(0, info.lDataRate);
    return ICERR_OK;
  }
  case ICM_COMPRESS_BEGIN:
    return Begin(input);
  case ICM_COMPRESS:
    if (!parameter1 || parameter2 < sizeof(ICCOMPRESS))
      return ICERR_BADPARAM;
    return Compress(*reinterpret_cast<ICCOMPRESS*>(parameter1));
  case ICM_COMPRESS_END:
    End();
    return ICERR_OK;
  case ICM_COMPRESS_ALLOW_LATE:
    // Begin copies this into the encoder, so a change does not affect a sequence already running.
    m_allowLate = parameter1 != 0;
    return ICERR_OK;
  case ICM_COMPRESS_LATE:
    if (!parameter1 || parameter2 < sizeof(ICCOMPRESS))
      return ICERR_BADPARAM;
    return Late(*reinterpret_cast<ICCOMPRESS*>(parameter1));
  default:
    return ICERR_UNSUPPORTED;
  }
}

// Decides which pictures are accepted; GetFormat, GetSize and Begin all rely on it before they use
// the header. A header longer than BITMAPINFOHEADER passes, a shorter one does not.
LRESULT LAvCodecCompressor::Query(const BITMAPINFOHEADER* input) const
{
  if (!input || input->biSize < sizeof(BITMAPINFOHEADER))
    return ICERR_BADFORMAT;
  if (input->biCompression != BI_RGB || input->biPlanes != 1)
    return ICERR_BADFORMAT;
  if (input->biBitCount != 24 && input->biBitCount != 32)
    return ICERR_BADBITDEPTH;
  if (m_kind.refuses24Bit && input->biBitCount == 24)
    return ICERR_BADBITDEPTH;
  const LONG height = AbsHeight(*input);
  if (input->biWidth <= 0 || height <= 0 || input->biWidth > kMaxDimension || height > kMaxDimension)
    return ICERR_BADIMAGESIZE;
  // In 4:2:0 one chroma sample covers two by two pixels, so a kind with this rule refuses a width
  // of 641.
  if (m_kind.evenSize && ((input->biWidth & 1) || (height & 1)))
    return ICERR_BADIMAGESIZE;
  return ICERR_OK;
}

// The input is checked before the null output, so asking for the size of the format also fails for
// a picture that would be refused.
LRESULT LAvCodecCompressor::GetFormat(const BITMAPINFOHEADER* input, BITMAPINFOHEADER* output) const
{
  if (Query(input) != ICERR_OK)
    return ICERR_BADFORMAT;
  if (!output)
    return sizeof(BITMAPINFOHEADER);
  *output = BITMAPINFOHEADER {};
  output->biSize = sizeof(BITMAPINFOHEADER);
  output->biWidth = input->biWidth;
  // The compressed format is described with a positive height, whichever way the input rows run.
  output->biHeight = AbsHeight(*input);
  output->biPlanes = 1;
  output->biBitCount = 24;
  output->biCompression = m_kind.handler;
  output->biSizeImage = DWORD(input->biWidth) * DWORD(output->biHeight) * 3;
  return ICERR_OK;
}

// Returns the room the caller must provide for one frame, twice the picture at 32 bits per pixel.
// For 640 by 480 that is 2457600 bytes; 320 by 240 would give 614400 and is raised to 1048576.
LRESULT LAvCodecCompressor::GetSize(const BITMAPINFOHEADER* input) const
{
  if (Query(input) != ICERR_OK)
    return 0;
  const std::int64_t raw = std::int64_t(input->biWidth) * AbsHeight(*input) * 4;
  return LRESULT(std::max<std::int64_t>(raw * 2, kMinOutputBytes));
}

LRESULT LAvCodecCompressor::Begin(const BITMAPINFOHEADER* input)
{
  if (LRESULT r = Query(input); r != ICERR_OK)
    return r;
  // Only an accepted format ends the running sequence. If a later step fails, no encoder is left
  // open.
  End();
  const AVCodec* codec = FindEncoder(m_kind);
  if (!codec)
    return ICERR_INTERNAL;
  auto encoder = std::make_unique<Encoder>();
  encoder->input = *input;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words or
  // 16 bytes.
  encoder->stride = int(((DWORD(input->biWidth) * input->biBitCount + 31) / 32) * 4);

  AVCodecContext* c = avcodec_alloc_context3(codec);
  encoder->context = c;
  if (!c)
    return ICERR_MEMORY;
  c->width = input->biWidth;
  c->height = AbsHeight(*input);
  // The announced rate is reduced to terms of at most 65535, the largest time base denominator
  // MPEG-4 admits. For example, 2997000 over 100000 becomes 2997/100.
  int rateNum = kDefaultFrameRate;
  int rateDen = 1;
  if (m_rate > 0 && m_scale > 0)
    av_reduce(&rateNum, &rateDen, m_rate, m_scale, 65535);
  // One tick lasts one frame, so Compress can use the frame number as the timestamp.
  c->time_base = AVRational { rateDen, rateNum };
  c->framerate = AVRational { rateNum, rateDen };
  // B-frames would make packets leave in another order than the pictures came in, and Receive
  // passes no timestamps on to the caller.
  c->max_b_frames = 0;
  // Threads. A caller that takes frames late (an AVI stream) lets H.264 and MJPEG encode several
  // frames at a time, one per thread (x264 also looks ahead): frames come out in order, some
  // calls later. Otherwise a frame comes out for every frame that goes in: H.264 and MPEG-4 then
  // encode each frame on all cores in slices (x264 under "zerolatency", below), and MJPEG stays on
  // one thread, as its slice threads give up the optimal Huffman tables (files a third larger at
  // the same quality). MPEG-4 has slice threads only. Every encoder gets its frames converted on
  // all cores (the scaler's threads, below).
  const bool frameThreads = m_allowLate && (codec->id == AV_CODEC_ID_H264 || codec->id == AV_CODEC_ID_MJPEG);
  // Set for every codec, threaded by frames or not, as it decides whether Receive may report a
  // frame as held.
  encoder->late = m_allowLate;
  if (frameThreads) {
    c->thread_count = 0; // one per core, as libavcodec counts them
    c->thread_type = FF_THREAD_FRAME;
  } else if (codec->id == AV_CODEC_ID_H264 || codec->id == AV_CODEC_ID_MPEG4) {
    c->thread_count = 0;
    c->thread_type = FF_THREAD_SLICE;
  } else {
    c->thread_count = 1;
  }

  // The sequence's key frame interval goes before the user's. A kind without VIDCF_TEMPORAL gets
  // 1, so each frame stands alone.
  const LONG keyRate = m_sequenceKeyRate > 0 ? m_sequenceKeyRate : LONG(m_state.keyFrameInterval);
  encoder->keyRate = (m_kind.flags & VIDCF_TEMPORAL) ? keyRate : 1;
  c->gop_size = int(encoder->keyRate);

  const DWORD quality = m_sequenceQuality <= ICQUALITY_HIGH ? m_sequenceQuality : m_state.quality;
  // The sequence gives bytes per second and the encoder wants bits: 100000 becomes 800000. The
  // user's own rate is already in bits.
  const std::int64_t bitRate = m_sequenceDataRate > 0 ? std::int64_t(m_sequenceDataRate) * 8 : std::int64_t(m_state.bitRate);
  const bool byRate = (m_kind.flags & VIDCF_CRUNCH) && bitRate > 0;
  const bool isH264 = codec->id == AV_CODEC_ID_H264;

  // MJPEG takes full-range YUV. FFV1 stays in RGB, since a conversion to 4:2:0 would lose colour
  // detail and the result would not be lossless.
  AVPixelFormat format = AV_PIX_FMT_YUV420P;
  if (codec->id == AV_CODEC_ID_MJPEG)
    format = AV_PIX_FMT_YUVJ420P;
  else if (codec->id == AV_CODEC_ID_FFV1)
    format = AV_PIX_FMT_0RGB32;
  c->pix_fmt = format;

  if (byRate) {
    c->bit_rate = bitRate;
    c->rc_max_rate = bitRate;
    // The buffer holds one second at the peak rate, limited to what an int can carry.
    c->rc_buffer_size = int(std::min<std::int64_t>(bitRate, 0x7FFFFFFF));
  } else if ((m_kind.flags & VIDCF_QUALITY) && !isH264) {
    // Quality 0 gives 31, the coarsest quantiser, and 10000 gives 1. For 7500 the product is 22
    // after rounding down, which leaves 9.
    const int qscale = kWorstQscale - int(std::int64_t(quality) * (kWorstQscale - 1) / ICQUALITY_HIGH);
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * qscale;
    encoder->frameQuality = c->global_quality;
  }
  if (isH264) {
    // The speed setting is the index, so its values must stay within 0 to 2. These private options
    // have to be set before avcodec_open2 reads them.
    static const char* const kPresets[] = { "veryfast", "medium", "slow" };
    av_opt_set(c->priv_data, "preset", kPresets[int(m_state.speed)], 0);
    if (frameThreads) {
      // x264 holds the frames it looks ahead at: at most about 192 MiB of pictures, 40 frames
      // (its default) for pictures up to 1080p.
      const std::int64_t pictureBytes = std::int64_t(c->width) * c->height * 3 / 2;
      // A 3840 by 2160 picture takes 12441600 bytes, so 16 of them fit; a 1080p picture would
      // allow 64, which is cut to 40.
      const std::int64_t ahead = std::clamp<std::int64_t>((std::int64_t(192) << 20) / std::max<std::int64_t>(pictureBytes, 1), 4, 40);
      av_opt_set_int(c->priv_data, "rc-lookahead", ahead, 0);
    } else {
      av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    }
    if (!byRate) {
      // Quality 0 gives 51 and 10000 gives 0. For 7500 the product is 38 after rounding down,
      // which leaves 13.
      const int crf = kWorstCrf - int(std::int64_t(quality) * kWorstCrf / ICQUALITY_HIGH);
      av_opt_set_int(c->priv_data, "crf", crf, 0);
    }
  }
  if (avcodec_open2(c, codec, nullptr) < 0)
    return ICERR_BADFORMAT;

  encoder->frame = av_frame_alloc();
  encoder->packet = av_packet_alloc();
  if (!encoder->frame || !encoder->packet)
    return ICERR_MEMORY;
  // av_frame_get_buffer works out the planes from these three fields, so they must be set first.
  encoder->frame->format = format;
  encoder->frame->width = c->width;
  encoder->frame->height = c->height;
  if (av_frame_get_buffer(encoder->frame, 0) < 0)
    return ICERR_MEMORY;
  const AVPixelFormat source = input->biBitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
  // This frame gets no pixel memory of its own; Compress points it at the caller's picture for
  // each conversion.
  encoder->source = av_frame_alloc();
  encoder->scaler = sws_alloc_context();
  if (!encoder->source || !encoder->scaler)
    return ICERR_MEMORY;
  encoder->source->format = source;
  encoder->source->width = c->width;
  encoder->source->height = c->height;
  // The context is filled through options because the thread count must be known before
  // sws_init_context. Both sizes are equal, so only the pixel format changes.
  SwsContext* scaler = encoder->scaler;
  av_opt_set_int(scaler, "srcw", c->width, 0);
  av_opt_set_int(scaler, "srch", c->height, 0);
  av_opt_set_int(scaler, "src_format", source, 0);
  av_opt_set_int(scaler, "dstw", c->width, 0);
  av_opt_set_int(scaler, "dsth", c->height, 0);
  av_opt_set_int(scaler, "dst_format", format, 0);
  av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
  av_opt_set_int(scaler, "threads", 0, 0); // one per core; the picture is the same with any number
  if (sws_init_context(scaler, nullptr, nullptr) < 0)
    return ICERR_MEMORY;
  // The encoder is handed over last, so Compress never meets one that is only partly built.
  m_encoder = std::move(encoder);
  return ICERR_OK;
}

LRESULT LAvCodecCompressor::Compress(ICCOMPRESS& request)
{
  Encoder* e = m_encoder.get();
  if (!e)
    return ICERR_BADPARAM;
  if (!request.lpInput || !request.lpOutput || !request.lpbiOutput || !request.lpbiInput)
    return ICERR_BADPARAM;
  // The height is compared with its sign, because a picture with its rows the other way up would
  // be read in the wrong direction.
  if (request.lpbiInput->biWidth != e->input.biWidth || request.lpbiInput->biHeight != e->input.biHeight ||
      request.lpbiInput->biBitCount != e->input.biBitCount)
    return ICERR_BADFORMAT;
  // An encoder on frame threads still holds the last picture: the next one goes into fresh
  // memory (the conversion overwrites all of it, so nothing is copied over).
  if (!av_frame_is_writable(e->frame)) {
    // av_frame_unref resets the fields too, so the format is kept aside and the size is taken from
    // the context.
    const int format = e->frame->format;
    av_frame_unref(e->frame);
    e->frame->format = format;
    e->frame->width = e->context->width;
    e->frame->height = e->context->height;
    if (av_frame_get_buffer(e->frame, 0) < 0)
      return ICERR_MEMORY;
  }

  // Bottom-up rows are read from the last one upwards with a negative stride.
  const auto* pixels = static_cast<const std::uint8_t*>(request.lpInput);
  // At 640 by 480 and 24 bits a row has 1920 bytes, so a bottom-up picture starts 919680 bytes in
  // and steps by -1920.
  const std::uint8_t* first = pixels;
  int stride = e->stride;
  if (e->input.biHeight > 0) {
    first = pixels + std::ptrdiff_t(e->stride) * (e->context->height - 1);
    stride = -e->stride;
  }
  // The caller's pixels, lent to the scaler for this call: a buffer reference that frees nothing.
  const std::size_t bytes = std::size_t(e->stride) * std::size_t(e->context->height);
  // The scaler takes a reference to its source frame, and a frame without a buffer would have its
  // pixels copied for that. The buffer spans the whole picture from its lowest address, even when
  // reading starts at the last row.
  AVBufferRef* lent = av_buffer_create(const_cast<std::uint8_t*>(pixels), bytes, [](void*, std::uint8_t*) {}, nullptr,
                                       AV_BUFFER_FLAG_READONLY);
  if (!lent)
    return ICERR_MEMORY;
  e->source->buf[0] = lent;
  e->source->data[0] = const_cast<std::uint8_t*>(first);
  e->source->linesize[0] = stride;
  const int scaled = sws_scale_frame(e->scaler, e->frame, e->source);
  // Taken back before the result is checked, so that a failed conversion also leaves no pointer to
  // memory the caller may free.
  av_buffer_unref(&e->source->buf[0]);
  e->source->data[0] = nullptr;
  if (scaled < 0)
    return ICERR_ERROR;

  const bool forceKey = (request.dwFlags & ICCOMPRESS_KEYFRAME) != 0;
  e->frame->pts = request.lFrameNum;
  // The frame is reused, so the type is written each time; otherwise one forced key frame would
  // force all those after it.
  e->frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  e->frame->quality = e->frameQuality;
  if (e->flushed || avcodec_send_frame(e->context, e->frame) < 0)
    return ICERR_ERROR;
  // Receive answers 1 for a frame stored or held, which callers of ICM_COMPRESS see as ICERR_OK.
  const LRESULT r = Receive(request);
  return r < 0 ? r : ICERR_OK;
}

// Fetches at most one packet. The result is 1 when the request was answered, with a frame or with
// the held flag, 0 when a flushed encoder has nothing left, and an ICERR code on failure.
LRESULT LAvCodecCompressor::Receive(ICCOMPRESS& request)
{
  Encoder* e = m_encoder.get();
  DWORD size = 0;
  DWORD flags = 0;
  const int r = avcodec_receive_packet(e->context, e->packet);
  if (r == 0) {
    // The caller's buffer is taken to have the size GetSize gave for this format; a larger packet
    // is discarded and reported, not cut short.
    const DWORD room = DWORD(GetSize(&e->input));
    if (DWORD(e->packet->size) > room) {
      av_packet_unref(e->packet);
      return ICERR_BADSIZE;
    }
    std::memcpy(request.lpOutput, e->packet->data, std::size_t(e->packet->size));
    size = DWORD(e->packet->size);
    flags = (e->packet->flags & AV_PKT_FLAG_KEY) != 0 ? AVIIF_KEYFRAME : 0;
    av_packet_unref(e->packet);
  } else if (r == AVERROR(EAGAIN) && e->late && !e->flushed) {
    flags = ICCOMPRESS_HELD;
  } else if (r == AVERROR_EOF && e->flushed) {
    request.lpbiOutput->biSizeImage = 0;
    return 0;
  } else if (r != AVERROR(EAGAIN) || e->flushed) {
    return ICERR_ERROR;
  }
  // Without ICM_COMPRESS_ALLOW_LATE an encoder that holds a frame back (none does, as they are
  // set up) would give an empty (dropped) frame here.
  request.lpbiOutput->biSizeImage = size;
  if (request.lpdwFlags)
    *request.lpdwFlags = flags;
  if (request.lpckid)
    *request.lpckid = 0;
  return 1;
}

// Called repeatedly after the last picture, it yields one held frame per call until the result is
// 0.
LRESULT LAvCodecCompressor::Late(ICCOMPRESS& request)
{
  Encoder* e = m_encoder.get();
  if (!e)
    return ICERR_BADPARAM;
  if (!request.lpOutput || !request.lpbiOutput)
    return ICERR_BADPARAM;
  if (!e->flushed) {
    // A null frame tells the encoder that no more will come. It may be sent only once, as
    // libavcodec answers a second one with an error, hence the flag.
    if (avcodec_send_frame(e->context, nullptr) < 0)
      return ICERR_ERROR;
    e->flushed = true;
  }
  return Receive(request);
}

// Frames still held back are lost here, so a caller that allows late frames drains them first.
// Without an open encoder it does nothing.
void LAvCodecCompressor::End() { m_encoder.reset(); }

// With the query window and the query flag it only tells whether there is anything to configure,
// and no dialog opens.
LRESULT LAvCodecCompressor::Configure(HWND window, DWORD_PTR flags)
{
  const bool configurable = (m_kind.flags & (VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH)) != 0;
  if (window == kIcQueryWindow && (flags & ICMF_CONFIGURE_QUERY))
    return configurable ? ICERR_OK : ICERR_UNSUPPORTED;
  if (!configurable)
    return ICERR_UNSUPPORTED;
  // The dialog works on a serialised copy, so cancelling leaves m_state as it was. Accepted
  // changes take effect at the next Begin.
  std::uint8_t record[LVideoCodecState::kRecordBytes];
  m_state.Serialize(record);
  if (!video_run_configure(window, m_kind.handler, m_kind.description, m_kind.flags, record, sizeof record))
    return ICERR_ABORT;
  m_state.Parse(record, sizeof record, m_kind.handler);
  return ICERR_OK;
}

LRESULT LAvCodecCompressor::About(HWND window, DWORD_PTR flags)
{
  if (window == kIcQueryWindow && (flags & ICMF_ABOUT_QUERY))
    return ICERR_OK;
  // The encoder's long name is shown beside the description, or an empty text when none is found.
  const AVCodec* codec = FindEncoder(m_kind);
  video_show_about(window, m_kind.description, codec ? codec->long_name : "");
  return ICERR_OK;
}
