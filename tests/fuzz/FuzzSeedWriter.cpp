// Writes the seed corpus of every fuzz target with the program's own writers (show files,
// archives, codec tables, BMP, WAV, Ogg Vorbis, parameter records, settings-store files, DSP
// datagrams and protocol messages). Formats the program only reads (PNG, JPEG, MP3, shortcuts)
// are written with their libraries or built here field by field. Seeds stay small: a fuzzer
// mutates a few hundred bytes faster than a few hundred kilobytes.
//
// Usage: fuzz_seed_writer <seeds folder>; each target's folder is emptied and written anew.
// Run by tests/fuzz/make-seeds.sh.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <png.h>

#include "beamscape/params/LBeamscapePars.h"
// The JPEG library comes with the platform's TRUE and FALSE settled, as the reader has it.
#include "media/image/LJPegReader.h"
#include "media/image/LRasterImage.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LWavFile.h"
#include "net/NDspComPacket.h"
#include "platform/codec/LMp3Encoder.h"
#include "platform/registry/RegistryStore.h"
#include "showfile/LBitLArchive.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/modules/Crc32.h"
#include "system/archive/LArchiveCrypt.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/CError.h"
#include "tests/fuzz/FuzzLayer.h"
#include "tests/fuzz/FuzzSamples.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both folders are set by main before a seed function runs: Seed writes below g_seeds, while
// g_work holds scratch files that main deletes at the end.
fs::path g_seeds;
fs::path g_work;
// Raised by Fail and turned into the exit status by main, so one failed seed does not keep the
// others from being written.
int g_failures = 0;

// Goes by the stored length and not by a terminating zero, since these strings carry binary data
// with zeros inside.
Bytes ToBytes(const XAString<char>& s)
{
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.CStr());
  return Bytes(p, p + s.Length());
}

// A file that cannot be opened gives an empty result, not an error.
Bytes FileBytes(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Fail(const std::string& what)
{
  std::fprintf(stderr, "fuzz_seed_writer: %s\n", what.c_str());
  ++g_failures;
}

// Writes one seed: the control bytes, then the body.
void Seed(const char* target, const std::string& name, const Bytes& control, const Bytes& body)
{
  // One of the two parts may be empty, as for the mp3header seeds, which have no control bytes;
  // both empty counts as a failure.
  if (body.empty() && control.empty()) {
    Fail(std::string(target) + "/" + name + " came out empty");
    return;
  }
  // The target's folder must exist already, since opening a stream creates no folders; main makes
  // one for each target it lists.
  std::ofstream out(g_seeds / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(control.data()), std::streamsize(control.size()));
  out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
}

// Bytes written by write into a memory archive.
template <typename Write> Bytes Written(Write write)
{
  LArchiveXString<XAString<char>> archive(1024);
  write(archive);
  return ToBytes(archive.GetString());
}

// --- pictures ---

LHMemPtr Picture(int width, int height, bool alpha)
{
  LHMemPtr picture = LRasterImage::CreateBlank("seed", width, height, true, alpha);
  if (picture.IsNull())
    return picture;
  const LRasterImage* image = picture.As<LRasterImage>();
  LHMemPtr pixels = image->LockPixels();
  auto* bytes = pixels.As<std::uint8_t>();
  // The pattern covers the full row length, so bytes at the end of a row beyond the visible pixels
  // are set too. Values wrap at 256: x = 5, y = 2 gives 185 + 182 = 367, stored as 111.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < image->RowLength(); ++x)
      bytes[y * image->RowLength() + x] = std::uint8_t(x * 37 + y * 91);
  return picture;
}

Bytes BmpOf(const LHMemPtr& picture)
{
  return Written([&](LArchiveBase& a) { picture.As<LRasterImage>()->WriteBmp(a); });
}

// An 8-bit BMP with a 4-colour palette, as other programs write them.
Bytes IndexedBmp(int width, int height)
{
  // BMP rows are padded to a multiple of 4 bytes: a width of 6 gives 9 & ~3 = 8. The pixels start
  // at 70, after the 14-byte file header, the 40-byte picture header and four palette entries of 4
  // bytes, so a 6 by 5 picture makes a file of 70 + 8 * 5 = 110 bytes.
  const int row = (width + 3) & ~3;
  const int offset = 14 + 40 + 4 * 4;
  Bytes b;
  // Appends the low n bytes of v, lowest first, as BMP stores its numbers: le(70, 4) adds 46 00 00
  // 00 in hexadecimal.
  auto le = [&b](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      b.push_back(std::uint8_t(v >> (8 * i)));
  };
  b.push_back('B');
  b.push_back('M');
  le(std::uint32_t(offset + row * height), 4);
  le(0, 4);
  le(std::uint32_t(offset), 4);
  // The picture header begins with its own size. Its fields must keep this order and these widths
  // to add up to the 40 bytes stated; the positive height means that the bottom row comes first.
  le(40, 4);
  le(std::uint32_t(width), 4);
  le(std::uint32_t(height), 4);
  le(1, 2);
  le(8, 2);
  // Compression 0 means plain rows, so the data size that follows is simply row * height.
  le(0, 4);
  le(std::uint32_t(row * height), 4);
  le(2835, 4);
  le(2835, 4);
  le(4, 4);
  le(0, 4);
  // Lowest byte first, 0xFF0000 is stored as 00 00 FF 00, which is the blue, green, red, reserved
  // order of a BMP palette: red.
  for (std::uint32_t colour : { 0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu })
    le(colour, 4);
  // The modulo keeps each index within the four palette entries, and the padding bytes at the end
  // of a row are zero.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < row; ++x)
      b.push_back(std::uint8_t(x < width ? (x + y) % 4 : 0));
  return b;
}

// Called by libpng for each piece of output; the I/O pointer is the vector that Png passed to
// png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, std::size_t length)
{
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given to libpng because a null flush function would select its default one, which takes the I/O
// pointer for a FILE.
void NoFlush(png_structp) {}

Bytes Png(int colourType, int bitDepth, bool interlaced, bool transparency)
{
  const int width = 7;
  const int height = 5;
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes();
  }
  png_set_write_fn(png, &out, &AppendPng, &NoFlush);
  png_set_IHDR(png, info, width, height, bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
    PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
  if (colourType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, palette, 4);
  png_byte alphas[4] = { 0, 128, 255, 64 };
  png_color_16 key {};
  key.gray = 1;
  // A palette picture takes the four alpha values, one for each palette entry; other types pass a
  // count of 0, so the key colour applies instead. The key's grey level 1 fits the 4-bit grey
  // picture that uses it.
  if (transparency)
    png_set_tRNS(png, info, alphas, colourType == PNG_COLOR_TYPE_PALETTE ? 4 : 0, &key);
  png_set_gAMA(png, info, 0.45455);
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
    : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Rounds the bits of a row up to whole bytes: 7 grey pixels of 4 bits are 28 bits, and (28 + 7)
  // / 8 = 4 bytes.
  const int rowBytes = (width * channels * bitDepth + 7) / 8;
  std::vector<Bytes> rows(height, Bytes(std::size_t(rowBytes)));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < height; ++y) {
    // For the 2-bit palette picture each byte is 0x00 or 0x55, which is four pixels of index 0 or
    // four of index 1, so the indices stay inside the palette. The other types take arbitrary
    // bytes.
    for (int x = 0; x < rowBytes; ++x)
      rows[y][x] = std::uint8_t(colourType == PNG_COLOR_TYPE_PALETTE ? (x + y) % 2 * 0x55 : x * 29 + y * 53);
    pointers.push_back(rows[y].data());
  }
  // Takes all rows at once, because an interlaced picture is written in several passes over them
  // and png_write_image runs these passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Jpeg(J_COLOR_SPACE space, int components, bool progressive)
{
  const int width = 9;
  const int height = 7;
  jpeg_compress_struct c {};
  jpeg_error_mgr e {};
  // The standard handler ends the process on a fatal error, so the calls below return no status to
  // check.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates the memory itself and enlarges it as needed; the
  // caller has to free it.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = space;
  // The defaults depend on the input colour space and would overwrite settings made earlier, so
  // this call stands between the colour space and the quality and progression settings.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, 1);
  if (progressive)
    jpeg_simple_progression(&c);
  jpeg_start_compress(&c, 1);
  std::vector<unsigned char> row(std::size_t(width * components));
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (c.next_scanline < c.image_height) {
    for (std::size_t x = 0; x < row.size(); ++x)
      row[x] = static_cast<unsigned char>(x * 23 + c.next_scanline * 41);
    JSAMPROW rows[1] = { row.data() };
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  // Buffer and size are final only once jpeg_finish_compress has run, and the copy has to be made
  // before the free below.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

void PictureSeeds()
{
  const LHMemPtr rgb = Picture(6, 4, false);
  const LHMemPtr rgba = Picture(5, 3, true);
  // In the BMP target's control byte, bit 0 asks for 32-bit colour and bit 1 keeps alpha, so the
  // second seed's 3 asks for both.
  Seed("bmp", "rgb24", { 1 }, BmpOf(rgb));
  Seed("bmp", "rgba32", { 3 }, BmpOf(rgba));
  const Bytes indexed = IndexedBmp(6, 5);
  Seed("bmp", "indexed8", { 0 }, indexed);
  {
    // Read back without true colour, an indexed file stays indexed and is written as RLE8.
    LArchiveXString<XAString<char>> archive(indexed.data(), int(indexed.size()), false);
    LHMemPtr read;
    if (LRasterImage::ReadBmp(read, archive, "seed", false, false))
      Seed("bmp", "rle8", { 0 }, BmpOf(read));
    else
      Fail("the indexed BMP does not read back");
  }
  Seed("png", "rgb8", { 0 }, Png(PNG_COLOR_TYPE_RGB, 8, false, false));
  Seed("png", "rgba16-interlaced", { 1 }, Png(PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false));
  Seed("png", "palette-trns", { 1 }, Png(PNG_COLOR_TYPE_PALETTE, 2, false, true));
  Seed("png", "grey4-key", { 0 }, Png(PNG_COLOR_TYPE_GRAY, 4, false, true));
  Seed("png", "grey-alpha8", { 1 }, Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, false));
  Seed("jpeg", "rgb-baseline", { 0 }, Jpeg(JCS_RGB, 3, false));
  Seed("jpeg", "rgb-progressive", { 0x09 }, Jpeg(JCS_RGB, 3, true));
  Seed("jpeg", "grey", { 0 }, Jpeg(JCS_GRAYSCALE, 1, false));
  Seed("jpeg", "cmyk", { 0 }, Jpeg(JCS_CMYK, 4, false));
}

// --- sound ---

Bytes Pcm(int frames, int channels, int bits, int rate)
{
  Bytes out;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Each channel has its own tone, 440 Hz times its number counted from 1, so swapped or mixed
      // channels give different samples.
      const double v = std::sin(2.0 * 3.14159265358979 * 440.0 * (c + 1) * i / rate);
      if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so the values run from 28 to 228.
        out.push_back(std::uint8_t(128 + int(v * 100)));
      } else {
        // 16-bit samples are signed and go out low byte first, with a peak of 12000.
        const int s = int(v * 12000);
        out.push_back(std::uint8_t(s));
        out.push_back(std::uint8_t(s >> 8));
      }
    }
  }
  return out;
}

Bytes Wav(int frames, int rate, int channels, int bits)
{
  const fs::path path = g_work / "seed.wav";
  LWavFile wav;
  const Bytes pcm = Pcm(frames, channels, bits, rate);
  // The file is read back only after Close has succeeded. The same path serves each call, so the
  // bytes must be taken before the next one.
  if (!wav.Create(path.c_str(), rate, channels, bits) || !wav.Write(pcm.data(), int(pcm.size())) || !wav.Close()) {
    Fail("WAV not written");
    return Bytes();
  }
  return FileBytes(path);
}

Bytes Ogg(int frames, int rate, int channels)
{
  const fs::path wav = g_work / "for-ogg.wav";
  {
    // The encoder reads its input from a path, so the tone is first written as a 16-bit WAV, and
    // the writer is closed and gone before encoding starts.
    LWavFile writer;
    const Bytes pcm = Pcm(frames, channels, 16, rate);
    writer.Create(wav.c_str(), rate, channels, 16);
    writer.Write(pcm.data(), int(pcm.size()));
    writer.Close();
  }
  const fs::path ogg = g_work / "seed.ogg";
  const CError error = EncodeAudioFileToOgg(wav.c_str(), ogg.c_str(), -0.1f, 0, 0, nullptr);
  if (error.IsError()) {
    Fail(std::string("Ogg not written: ") + error.GetErrorText().CStr());
    return Bytes();
  }
  return FileBytes(ogg);
}

Bytes Mp3(int frames, int rate, int channels)
{
  LMp3Encoder encoder(DWORD(rate), channels, 32, true);
  if (!encoder.Init()) {
    Fail("MP3 encoder refused");
    return Bytes();
  }
  const Bytes pcm = Pcm(frames, channels, 16, rate);
  Bytes out;
  DWORD used = 0;
  if (!encoder.Convert(pcm.data(), DWORD(pcm.size()), true, used, out))
    Fail("MP3 not written");
  return out;
}

void SoundSeeds()
{
  const Bytes mono8 = Wav(200, 8000, 1, 8);
  const Bytes stereo16 = Wav(150, 22050, 2, 16);
  const Bytes ogg = Ogg(2000, 8000, 1);
  const Bytes oggStereo = Ogg(1500, 11025, 2);
  // 3456 samples. At 22050 Hz, an MPEG-2 rate, a Layer III frame holds 576 samples, so this is six
  // frames' worth of sound.
  const Bytes mp3 = Mp3(1152 * 3, 22050, 1);
  Seed("wav", "pcm8-mono", { 0 }, mono8);
  Seed("wav", "pcm16-stereo", { 6 }, stereo16);
  Seed("wav", "mp3", { 7 }, mp3);
  Seed("mp3header", "frames", {}, mp3);
  // An ID3v2 tag header of 10 bytes, whose last four state a body of 10 bytes; the resize to 20
  // adds that body as zeros, so the first MP3 frame follows exactly where the tag ends.
  Bytes tagged = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10 };
  tagged.resize(20, 0);
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  Seed("mp3header", "id3-frames", {}, tagged);
  Seed("oggvorbis", "mono", { 1 }, ogg);
  Seed("oggvorbis", "stereo-unseekable", { 0 }, oggStereo);
  // Two complete Ogg streams back to back, 8000 Hz mono and then 11025 Hz stereo, so the rate and
  // the channel count change in the middle of the file.
  Bytes chained = ogg;
  chained.insert(chained.end(), oggStereo.begin(), oggStereo.end());
  Seed("oggvorbis", "chained", { 1 }, chained);
  // In these five control bytes the low two bits go with the file type: 0 for WAV, 1 for Ogg, 2
  // for MP3. The remaining settings are shifted above them, here to 5 << 2 | 2 << 5 = 84.
  Seed("audiofile", "wav-pcm8-to-44k-stereo", { 0 | 5 << 2 | 2 << 5 }, mono8);
  Seed("audiofile", "wav-pcm16", { 0 }, stereo16);
  Seed("audiofile", "ogg-to-8bit", { 1 | 0x80 }, ogg);
  Seed("audiofile", "ogg-chained-mono", { 1 | 1 << 5 }, chained);
  Seed("audiofile", "mp3-to-8k", { 2 | 1 << 2 }, mp3);
}

// --- show files ---

// The deciphered stream of a show file: what the fuzz target wraps in a layer again.
Bytes Inner(const Bytes& file)
{
  // The seed is kept as plaintext because a changed byte in an enciphered file would already fail
  // in the layer, and the stream reader behind it would not be reached.
  LArchiveXString<XAString<char>> raw(file.data(), int(file.size()), false);
  LArchiveCrypt layer;
  if (!layer.Attach(&raw, false)) {
    Fail("show file layer refused");
    return Bytes();
  }
  return ToBytes(layer.ReadAll());
}

Bytes WriteShow(const fs::path& path, bool compress, bool withExtras, const Bytes& sound)
{
  {
    // The block ends the stream's life before the file is read back below.
    LQuillonStream stream;
    if (!stream.Create(path.c_str())) {
      Fail("show not created");
      return Bytes();
    }
    stream.SetWriting(compress);
    // The stream's lock is held while the channels are set up and the images recorded, and let go
    // before the extras and Close.
    stream.Lock().Lock();
    LChannelParams params;
    params.frameRate = 40;
    stream.SetChannelParams(0, 1, 2, params);
    stream.SetChannelParams(1, 0, 0, LChannelParams(false));
    const auto image = std::make_unique<LDspImage>();
    // The two indices i % 2 and i % 3 run through all six pairs once: (0,0), (1,1), (0,2), (1,0),
    // (0,1), (1,2). The times run from 1000000 to 1200000 in steps of 40000.
    for (int i = 0; i < 6; ++i) {
      FuzzSampleImage(i, *image);
      stream.RecordImageAt(i % 2, i % 3, 1000000 + 40000 * i, image.get(), 0, i);
    }
    // A record without an image, 100000 after the last one.
    stream.RecordImageAt(0, 0, 1300000, nullptr, 0, 7);
    stream.Lock().Unlock();
    if (withExtras) {
      stream.SetUserData(0, "seed show");
      stream.SetUserData(2, "third");
      LQuillonBitmap picture;
      const Bytes bmp = BmpOf(Picture(4, 3, false));
      // The BMP is handed to Load as bytes in this string; the path below goes along with it, but
      // nothing is written there.
      XAString<char> file;
      if (char* buffer = file.AllocBuffer(int(bmp.size())))
        std::memcpy(buffer, bmp.data(), bmp.size());
      const fs::path name = g_work / "back.bmp";
      if (picture.Load(name.c_str(), &file, 1.0f, 1.0f, 0.0f, 0.0f, 0.8f).IsError())
        Fail("picture not loaded");
      stream.SetBitmap(picture, -1);
      if (!sound.empty()) {
        const fs::path soundPath = g_work / "sound.ogg";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the import opens it.
        std::ofstream(soundPath, std::ios::binary)
          .write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size()));
        if (!stream.ImportAudioFile(soundPath.c_str()))
          Fail("sound not imported");
      }
    }
    if (!stream.Close(false)) {
      Fail(std::string("show not closed: ") + stream.GetError().GetErrorText().CStr());
      return Bytes();
    }
  }
  return FileBytes(path);
}

void ShowSeeds()
{
  const Bytes sound = Ogg(1200, 8000, 1);
  const fs::path recorded = g_work / "recorded.nzq";
  const fs::path compressed = g_work / "compressed.nzq";
  const fs::path streamable = g_work / "streamable.nzq";
  const Bytes plain = WriteShow(recorded, false, true, sound);
  const Bytes packed = WriteShow(compressed, true, false, Bytes());
  // Works on the recorded file on disk, so it has to come after the WriteShow call that made it.
  if (LQuillonStream::MakeStreamable(nullptr, 0, 1, recorded.c_str(), streamable.c_str()).IsError())
    Fail("streamable pass failed");
  const Bytes ordered = FileBytes(streamable);
  Seed("showfile", "recorded", { 0 }, Inner(plain));
  Seed("showfile", "compressed", { 0 }, Inner(packed));
  // The first half of the streamable file, as it arrives over a network.
  Seed("showfile", "streamable-half", { std::uint8_t(64 << 1) }, Inner(ordered));
  // Bit 0 is set and the file goes in still enciphered, unlike the three seeds above, which pass
  // through Inner. The control byte is 1 + 200 = 201.
  Seed("showfile", "compressed-file", { 1 | 100 << 1 }, packed);

  // The codec tables and compressed images on their own, with tables of their own and with
  // those the target trains itself.
  for (const int quality : { 60, 80 }) {
    LDspImageCodec codec;
    // 24 training images for quality 80 and 8 for quality 60. The seeds below hold images 0, 5 and
    // 10, so for quality 60 the last one was not among those trained on.
    if (!FuzzTrainCodec(codec, quality, quality == 80 ? 24 : 8)) {
      Fail("codec tables not built");
      continue;
    }
    auto images = [&codec](LArchiveBase& a) {
      const auto image = std::make_unique<LDspImage>();
      for (int i = 0; i < 3; ++i) {
        FuzzSampleImage(i * 5, *image);
        // Each image gets a bit archive of its own, all three over the same byte archive, so the
        // images follow one another in one stream.
        LBitLArchive bits(&a);
        image->Compress(codec, &bits);
      }
    };
    // The tables come first, since the images after them cannot be decoded without them.
    Seed("imagecodec", "tables-q" + std::to_string(quality), { 0 }, Written([&](LArchiveBase& a) {
      codec.Write(a);
      images(a);
    }));
    // These bytes carry no tables, so a reader needs equal ones: quality 80, trained on sample
    // images 0 to 23.
    if (quality == 80)
      Seed("imagecodec", "images-trained", { 1 }, Written(images));
  }
}

// --- the completion of killed recordings (RecoveryFuzzer.cpp) ---

// A record of the target: an image of two DSPs' on channels 0 and 1 (frames of 40 ms, the second
// DSP 6 ms behind), or an image without words.
Bytes RecoveryRecord(int k, int srv, bool empty)
{
  // An image without words is the single byte 1. Otherwise the record has six bytes: 0, the DSP,
  // its start time in three bytes with the highest first, and 40.
  if (empty)
    return { 1 };
  // The DSP clock here counts units of 48 microseconds: 834 units are 40032 microseconds, about
  // one 40 ms frame, and 125 are 6 ms. For k = 1 and srv = 1 the start is 416666 + 834 + 125 =
  // 417625, stored as 06 5F 59.
  const std::uint32_t start = std::uint32_t(20000000 / 48 + k * 834 + srv * 125);
  return { 0, std::uint8_t(srv), std::uint8_t(start >> 16), std::uint8_t(start >> 8), std::uint8_t(start), 40 };
}

// A notes block that names records from..named - 1 of each DSP in its slot, at their DSP times,
// the records lying 16 bytes apart from position 64 on, DSP 0's first; with a serial (0: none,
// as older runs wrote them).
Bytes RecoveryNotes(int named, int from = 0, std::int32_t serial = 0)
{
  LArchiveXString<XAString<char>> payload(1024);
  // First the start and end of the named stretch in microseconds, then the file position just
  // behind the last named record: for 10 records of each DSP, 64 + 32 * 10 = 384.
  payload.WriteInt64(20000000);
  payload.WriteInt64(20000000 + named * 40032);
  payload.WriteInt32(64 + 16 * 2 * named);
  payload.WriteCount(2);
  for (int srv = 0; srv < 2; ++srv) {
    payload.WriteCount(srv);
    payload.WriteCount(srv);
    payload.WriteBool(false);
    // The first index and the number of entries lead the list, so a later block can go on where an
    // earlier one stopped: from = 5 and named = 10 announce five entries.
    payload.WriteInt32(from);
    payload.WriteInt32(named - from);
    for (int k = from; k < named; ++k) {
      // The records of the two DSPs alternate: k = 2 of DSP 1 is record 5 and lies at 64 + 16 * 5
      // = 144.
      payload.WriteInt32(64 + 16 * (2 * k + srv));
      // The same DSP time as in RecoveryRecord, turned back into microseconds. The division by 48
      // rounds down, so the first entry is 19999968 and not 20000000; both formulas must change
      // together.
      payload.WriteInt64((20000000 / 48 + k * 834 + srv * 125) * 48);
    }
  }
  payload.WriteCount(0);
  payload.WriteCount(0);
  // Without a serial the payload simply ends here, so a reader has to tell the two forms apart by
  // length.
  if (serial > 0) {
    payload.WriteInt32(serial);
    payload.WriteInt32(0);
  }
  const XAString<char> bytes = payload.GetString();
  return Written([&bytes](LArchiveBase& a) {
    // Around the payload go the magic bytes, its length and a CRC. The CRC covers the payload
    // alone, not the magic bytes or the length.
    a.WriteRaw(LQuillonRecoveryNotes::kMagic, int(sizeof LQuillonRecoveryNotes::kMagic));
    a.WriteInt32(bytes.Length());
    a.WriteRaw(bytes.CStr(), bytes.Length());
    a.WriteInt32(std::int32_t(crc32_calc(bytes.CStr(), bytes.Length())));
  });
}

// The control bytes of a recovery seed: the notes' length, then the edits that make the second
// copy differ (none: the copies are the same).
Bytes RecoveryControl(const Bytes& notes, const Bytes& edits = { 0 })
{
  // The length takes two bytes, highest first, so the notes must stay below 65536 bytes.
  Bytes control { std::uint8_t(notes.size() >> 8), std::uint8_t(notes.size()) };
  control.insert(control.end(), notes.begin(), notes.end());
  control.insert(control.end(), edits.begin(), edits.end());
  return control;
}

void RecoverySeeds()
{
  // 80 records in all, the two DSPs taking turns. From k = 31 on, DSP 1 has only images without
  // words.
  Bytes records;
  for (int k = 0; k < 40; ++k)
    for (int srv = 0; srv < 2; ++srv)
      for (std::uint8_t byte : RecoveryRecord(k, srv, k > 30 && srv == 1))
        records.push_back(byte);
  Seed("recovery", "no-notes", RecoveryControl({}), records);
  // The notes name the first 10 records of each DSP, which leaves the other 30 of each for the
  // reader to find by itself.
  Seed("recovery", "notes", RecoveryControl(RecoveryNotes(10)), records);
  // Two blocks with serials, the second going on from the first's entries.
  const Bytes first = RecoveryNotes(5, 0, 1);
  // The first block names entries 0 to 4 and the second 5 to 9, so both are needed to cover the
  // ten.
  Bytes serials = first;
  const Bytes second = RecoveryNotes(10, 5, 2);
  serials.insert(serials.end(), second.begin(), second.end());
  Seed("recovery", "notes-serials", RecoveryControl(serials), records);
  // The same two copies differing: the second lacks the first block, the first has a byte of the
  // second block damaged; each block is whole in one of them.
  const std::size_t damaged = first.size() + 20;
  // The edits start with their number, 2, and take five bytes each: a kind, a two-byte position
  // and a two-byte value. The first covers first.size() bytes from position 0; the second is for
  // one byte, 20 bytes into the second block.
  Seed("recovery", "copies-differ",
       RecoveryControl(serials, { 2, 0, 0, 0, std::uint8_t(first.size() >> 8), std::uint8_t(first.size()), 4 | 1,
                                  std::uint8_t(damaged >> 8), std::uint8_t(damaged), 0, 1 }),
       records);
}

// --- archives ---

void ArchiveSeeds()
{
  // The typed writers, and a script that reads the same fields back.
  const Bytes fields = Written([](LArchiveBase& a) {
    // The order of these writes is the order of the steps in script below; a field added or moved
    // here needs the same change there.
    a.WriteUInt8(200);
    a.WriteUInt16(54321);
    a.WriteInt32(-123456789);
    a.WriteInt64(0x0123456789ABCDEFLL);
    a.WriteFloat(1.5f);
    a.WriteDouble(-2.25);
    a.WriteBool(1);
    // The three values need one, two and three bytes, to go through different sizes of count.
    a.WriteCount(7);
    a.WriteCount(300);
    a.WriteCount(70000);
    a.WriteCString("text");
    a.WriteBlob("\x01\x02\x03", 3);
    a.WriteVersion(1, 0);
    CError error;
    error.SetError("Seed error!");
    a.WriteError(error);
  });
  // A step number fits in the low five bits, the highest used being 20, and an argument goes above
  // it: 11 | 1 << 5 is step 11 with argument 1.
  const Bytes script = { 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 10, 11 | 1 << 5, 17, 18 };
  // A mode byte, the number of steps, then the steps. The number is one byte, so a script can have
  // at most 255 steps.
  Bytes control = { 2, std::uint8_t(script.size()) };
  control.insert(control.end(), script.begin(), script.end());
  Seed("archive", "typed-fields", control, fields);
  // From here on the body is the same fields in enciphered form, and the first control byte
  // changes to match.
  control[0] = 1;
  Seed("archive", "typed-fields-raw", control, ToBytes(FuzzEncipher(nullptr, 0, fields.data(), fields.size())));
  control[0] = 1 | 4 | 8;
  Seed("archive", "typed-fields-append", control, ToBytes(FuzzEncipher(nullptr, 0, fields.data(), fields.size())));
  // These steps move about in the plain fields and do not follow their order, so the body needs no
  // matching layout.
  const Bytes seeks = { 13 | 2 << 5, 2, 14 | 3 << 5, 15 | 1 << 5, 16 | 2 << 5, 19, 20 | 1 << 5, 9 | 1 << 5 };
  control = { 0, std::uint8_t(seeks.size()) };
  control.insert(control.end(), seeks.begin(), seeks.end());
  Seed("archive", "seeks", control, fields);
}

// --- parameters, settings, shortcuts ---

void SettingsSeeds()
{
  {
    LBeamscapePars pars;
    // All 32 mask bits are set for the binary form and for the text form below, so both seeds
    // cover the same selection.
    Seed("params", "defaults", { 1 }, Written([&pars](LArchiveBase& a) { pars.Write(a, 0xFFFFFFFFu); }));
    XAString<char> text;
    pars.ToText(text, 0xFFFFFFFFu);
    Seed("params", "defaults-text", { 2 }, ToBytes(text));
  }
  {
    RegistryStore::KeyMap keys;
    auto add = [&keys](const std::string& path, const std::string& name, DWORD type, const Bytes& data) {
      // Keys are found by their folded path, so two adds with one path fill the same key; the
      // spelling as given is kept in key.path.
      RegistryStore::Key& key = keys[RegistryStore::Fold(path)];
      key.path = path;
      key.values.push_back({ name, type, std::vector<BYTE>(data.begin(), data.end()) });
    };
    // The types are the Windows registry's: 3 binary, 4 a 32-bit number, 1 a string, 7 a list of
    // strings, 11 a 64-bit number. The strings carry their own terminating zeros, and the list one
    // more at its end. The empty name stands for a key's default value.
    add("Software\\Seed\\Window", "Placement", 3, { 0x2c, 0, 0, 0, 1, 2 });
    add("Software\\Seed\\Window", "DSPs", 4, { 2, 0, 0, 0 });
    add("Software\\Seed", "Name", 1, { 'a', '"', 'b', '\\', 0 });
    add("Software\\Seed", "", 7, { 'x', 0, 'y', 0, 0 });
    add("Software\\Seed\\Empty", "Big", 11, { 1, 2, 3, 4, 5, 6, 7, 8 });
    const std::string user = RegistryStore::Serialize(RegistryRoot::CurrentUser, keys);
    const std::string classes = RegistryStore::Serialize(RegistryRoot::ClassesRoot, keys);
    Seed("registry", "current-user", { 1 }, Bytes(user.begin(), user.end()));
    Seed("registry", "classes-root", { 0 }, Bytes(classes.begin(), classes.end()));
  }
  {
    // A shortcut with an item id list, a link-info block with a local path and a suffix, and
    // wide relative path and working folder.
    Bytes b;
    auto le = [&b](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
    };
    le(0x4C, 4);
    for (std::uint8_t v : { 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 })
      b.push_back(v);
    // The flags announce the parts that follow: item id list, link info, relative path, working
    // folder, and wide strings. Each part written below needs its flag here, and the parts must
    // come in this order.
    le(0x01 | 0x02 | 0x08 | 0x10 | 0x80, 4);
    // Only 24 bytes are written so far; the rest of the 76-byte header is filled with zeros.
    b.resize(0x4C, 0);
    // The list's 6 bytes are one item of 4, whose size counts its own two bytes, and the two-byte
    // zero that ends the list.
    le(6, 2); // item id list
    le(4, 2);
    le(0x1F50, 2);
    le(0, 2);
    const std::string base = "C:\\Shows\\";
    const std::string suffix = "a.nzq";
    // 28 bytes of block header, 17 of volume id, then both strings with their zeros: 28 + 17 + 10
    // + 6 = 61. The offsets below count from the start of this block, which puts the base path at
    // 45 and the suffix at 55.
    const std::uint32_t infoSize = 0x1C + 0x11 + std::uint32_t(base.size() + 1 + suffix.size() + 1);
    le(infoSize, 4);
    le(0x1C, 4);
    le(1, 4);
    le(0x1C, 4);                                      // volume id
    le(0x1C + 0x11, 4);                               // local base path
    le(0, 4);                                         // no network share
    le(0x1C + 0x11 + std::uint32_t(base.size() + 1), 4); // suffix
    // The volume id: four numbers of 4 bytes and an empty label of one zero byte make the 17 bytes
    // stated. The label's offset, 0x10, points just behind the numbers.
    le(0x11, 4);
    le(3, 4);
    le(0x12345678, 4);
    le(0x10, 4);
    b.push_back(0);
    b.insert(b.end(), base.begin(), base.end());
    b.push_back(0);
    b.insert(b.end(), suffix.begin(), suffix.end());
    b.push_back(0);
    for (const std::string& text : { std::string("..\\Shows\\a.nzq"), std::string("C:\\Shows") }) {
      // The length counts characters, not bytes, and no zero follows the text: the 14 characters
      // of the relative path take 28 bytes.
      le(std::uint32_t(text.size()), 2);
      for (char c : text)
        le(std::uint8_t(c), 2);
    }
    // A block size of zero ends the list of extra blocks.
    le(0, 4);
    Seed("shortcut", "local-and-relative", {}, b);
  }
}

// --- network ---

void NetworkSeeds()
{
  Bytes datagrams;
  auto add = [&datagrams](std::uint32_t type, const unsigned char* payload, int length) {
    unsigned char out[kNDspComMaxDatagramBytes];
    // A negative result means that no datagram was built, and nothing is added for it.
    const int n = ndspcom_build(type, payload, length, out);
    if (n < 0)
      return;
    // The discovery target takes this length modulo 512, so only a datagram shorter than that
    // comes back whole.
    datagrams.push_back(std::uint8_t(n >> 8));
    datagrams.push_back(std::uint8_t(n));
    datagrams.insert(datagrams.end(), out, out + n);
  };
  unsigned char timecode[kNDspComTimecodeBytes];
  ndspcom_write_timecode({ 25, 0, 1234 }, timecode);
  add(std::uint32_t(NDspComType::Timecode), timecode, sizeof timecode);
  unsigned char record[kNDspComDspRecordBytes];
  ndspcom_write_dsp_record({ 0, 7, 0x7F000002, XAString<char>("Stage Left") }, record);
  add(std::uint32_t(NDspComType::DspRecord), record, sizeof record);
  // This record has address 0, which the target's TakeRecord leaves out of its directory. The
  // records before and after it share one address, so the directory meets the same DSP twice.
  ndspcom_write_dsp_record({ 3, 0, 0, XAString<char>() }, record);
  add(std::uint32_t(NDspComType::DspRecord), record, sizeof record);
  ndspcom_write_dsp_record({ 1, 0, 0x7F000002, XAString<char>("Stage Left") }, record);
  add(std::uint32_t(NDspComType::DspRecord), record, sizeof record);
  Seed("discovery", "announce-timecode-remove", {}, datagrams);

  // Replies of the command protocol, one per request: none failed, then a DSP error.
  std::vector<std::pair<std::uint8_t, Bytes>> replies;
  // The number in each pair is the request as the target's switch has it, and the fields after the
  // error record are those that this request reads.
  replies.push_back({ 0, Written([](LArchiveBase& a) { a.WriteError(CError()); }) });
  replies.push_back({ 1, Written([](LArchiveBase& a) {
                        a.WriteError(CError());
                        a.WriteInt32(123456);
                      }) });
  replies.push_back({ 2, Written([](LArchiveBase& a) {
                        a.WriteError(CError());
                        a.WriteInt32(5);
                        a.WriteDouble(0.5);
                      }) });
  replies.push_back({ 3, Written([](LArchiveBase& a) {
                        a.WriteError(CError());
                        a.WriteInt32(6);
                        a.WriteDouble(1.5);
                        a.WriteCString("result text");
                      }) });
  // A failed call has the same layout as a successful one: the error record, then both result
  // fields, here zero.
  replies.push_back({ 2, Written([](LArchiveBase& a) {
                        CError failed;
                        failed.SetError("Unknown function!");
                        a.WriteError(failed);
                        a.WriteInt32(0);
                        a.WriteDouble(0.0);
                      }) });
  Bytes exchange;
  // Five requests stay below the target's limit of eight, so each reply is bounded by its own
  // length; the eighth would take all the rest.
  for (const auto& [request, reply] : replies) {
    exchange.push_back(request);
    exchange.push_back(std::uint8_t(reply.size() >> 8));
    exchange.push_back(std::uint8_t(reply.size()));
    exchange.insert(exchange.end(), reply.begin(), reply.end());
  }
  Seed("commandreply", "all-requests", { 0 }, exchange);
  // The same exchange received in pieces of at most 3 bytes, so that numbers and texts are split
  // across receives.
  Seed("commandreply", "all-requests-split", { 3 }, exchange);

  // A preview stream: keep-alive, change notice, channel parameters, an image, no image, end.
  const Bytes stream = Written([](LArchiveBase& a) {
    // Each message starts with its number: 0 keep-alive, 11 change notice, 20 channel parameters,
    // 21 an image, 22 no image. The first two have no fields.
    a.WriteCount(0);
    a.WriteCount(11);
    a.WriteCount(20);
    a.WriteCount(1);
    a.WriteCount(2);
    LChannelParams params;
    params.frameRate = 30;
    params.Write(a, false);
    a.WriteCount(21);
    a.WriteCount(0);
    a.WriteInt32(1);
    a.WriteInt32(2);
    const auto image = std::make_unique<LDspImage>();
    FuzzSampleImage(3, *image);
    // The number of words goes ahead of the words, since the reader has no other way to find the
    // end of the image.
    a.WriteCount(image->Count());
    for (int i = 0; i < image->Count(); ++i)
      a.WriteInt32(std::int32_t(image->Words()[i]));
    a.WriteCount(22);
    a.WriteCount(1);
    a.WriteInt32(3);
    a.WriteInt32(4);
  });
  Seed("preview", "messages", { 0 }, stream);
  Seed("preview", "messages-split", { 5 }, stream);
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer <seeds folder>\n");
    return 2;
  }
  g_seeds = argv[1];
  // The process id keeps the scratch files of runs at the same time apart.
  g_work = fs::temp_directory_path() / ("nzq-fuzz-seeds-" + std::to_string(getpid()));
  fs::create_directories(g_work / "tmp");
  // Set before the program's own writers run, so that code that looks up these variables uses the
  // work folder and not the user's.
  setenv("TMP", (g_work / "tmp").c_str(), 1);
  setenv("NZQ_REGISTRY_DIR", (g_work / "tmp").c_str(), 1);
  // Each target that a seed function writes to must be in this list, or Seed has no folder to
  // write into. Emptying the folders first keeps seeds that are no longer written from staying
  // behind.
  for (const char* target : { "showfile", "archive", "imagecodec", "bmp", "jpeg", "png", "wav", "mp3header", "oggvorbis",
         "audiofile", "params", "registry", "shortcut", "discovery", "commandreply", "preview", "recovery" }) {
    fs::remove_all(g_seeds / target);
    fs::create_directories(g_seeds / target);
  }
  PictureSeeds();
  SoundSeeds();
  ShowSeeds();
  RecoverySeeds();
  ArchiveSeeds();
  SettingsSeeds();
  NetworkSeeds();
  // Reached after failures too, so the scratch files go in either case.
  fs::remove_all(g_work);
  return g_failures == 0 ? 0 : 1;
}
