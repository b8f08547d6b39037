// LBeamscape: the texture builder. Every texture the window draws with lives in one table of 22
// slots, each built or rebuilt by CreateTexture from its source: the overlay font (1), the spot
// (2), the fog (3), the beam profile (5), the show's pictures (6 ... 13) and the user's
// background pictures (14 ... 21).
//
// The fog comes from the process's noise volume (LPerlinNoiseUChar::Global), read from a cache
// file or computed once per size; a volume computation shows a progress box that pumps the
// thread's messages, so CreateTexture can be asked again from inside itself. textureBuildActive
// keeps the frame loop from scheduling frames meanwhile, fogComputing keeps a second computation
// from starting, and fogRebuildActive lets the stored volume's rebuild run only once.
//
// UI thread only, with the window's context current.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "beamscape/window/BeamscapeResources.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/window/LFlagGuard.h"
#include "beamscape/dialogs/LPerlinMsgBox.h"
#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "media/image/LRasterImage.h"
#include "platform/fs/FileApi.h"
#include "platform/gdi/WinGdi.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/UiResources.h"
#include "platform/ui/WinCtrl.h"
#include "system/archive/LArchiveFile.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/hmem/LHMemPtr.h"

bool LBeamscape::fogFromStore = false;
bool LBeamscape::fogRebuildActive = false;
bool LBeamscape::fogComputing = false;
bool LBeamscape::fogRebuildPending = false;
const char* LBeamscape::fogProgramFolder = nullptr;

namespace {

constexpr int kFontSlot = 1;
constexpr int kSpotSlot = 2;
constexpr int kFogSlot = 3;
constexpr int kMissingSlot = 4;
constexpr int kProfileSlot = 5;
constexpr int kFirstShowPictureSlot = 6;
constexpr int kFirstBackgroundSlot = 14;

constexpr int kProfileWidth = 512;
constexpr int kProfileHeight = 256;

constexpr int kFogEdge = 256;
constexpr int kFogSmallEdge = 64;
constexpr float kFogPersistence = 0.5f;
constexpr int kFogSeed = 0;
// Start frequencies beyond every edge all give the same volume; kept within int32.
constexpr std::int64_t kFogFrequencyLimit = std::int64_t(1) << 30;
constexpr char kFogFileFormat[] = "F%dx%dx%d.dat";
constexpr char kFogCaption[] = "Beamscape";
constexpr char kFogText[] = "Creating Fog data, please wait...";
constexpr char kFogAbort[] = "&Abort";
constexpr std::int32_t kExclamationIcon = 32515;

// glGetError is asked at most this often to clear errors left by earlier calls.
constexpr int kMaxPendingErrors = 32;

// What a slot's build hands to the upload.
struct Build {
  GLint internalFormat { GL_ALPHA8 };
  GLenum format { GL_ALPHA };
  int width { 0 };
  int height { 0 };
  int depth { 1 };
  int usedWidth { 0 };
  int usedHeight { 0 };
  int usedDepth { 1 };
  AMem<unsigned char> pixels;
};

// trunc(v), for any float: NaN gives 0, and the result stays far inside int64.
std::int64_t Truncate(float v)
{
  if (std::isnan(v))
    return 0;
  constexpr float kLimit = 4.0e18f;
  return std::int64_t(std::clamp(v, -kLimit, kLimit));
}

int NextPowerOfTwo(int n)
{
  int p = 1;
  while (p < n && p <= (1 << 29))
    p <<= 1;
  return p;
}

bool Allocate(Build& build, std::int64_t bytes)
{
  if (bytes <= 0 || bytes > INT32_MAX)
    return false;
  return build.pixels.AllocRaw(int(bytes)) != nullptr;
}

// Slot 2: byte 0 of every pixel of the spot bitmap, rows in their stored order (a bottom-up
// section starts with the picture's last row, which is the texture's row 0).
bool BuildSpot(Build& build)
{
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, MAKEINTRESOURCEA(IDB_BEAMSCAPE_SPOT), IMAGE_BITMAP, 0, 0,
                                                   LR_CREATEDIBSECTION));
  if (!bitmap)
    return false;
  BITMAP bm;
  const bool described = GetObjectA(bitmap, int(sizeof(bm)), &bm) == int(sizeof(bm)) && bm.bmBits &&
                         bm.bmWidth > 0 && bm.bmHeight != 0 && bm.bmBitsPixel >= 8 &&
                         bm.bmWidthBytes >= bm.bmWidth * (bm.bmBitsPixel / 8);
  const int width = described ? int(bm.bmWidth) : 0;
  const int height = described ? std::abs(int(bm.bmHeight)) : 0;
  // Rows of the upload start at multiples of 4 (GL_UNPACK_ALIGNMENT).
  const int rowBytes = (width + 3) & ~3;
  if (!described || !Allocate(build, std::int64_t(rowBytes) * height)) {
    DeleteObject(bitmap);
    return false;
  }
  const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
  const int pixelBytes = bm.bmBitsPixel / 8;
  std::memset(build.pixels.Data(), 0, std::size_t(rowBytes) * std::size_t(height));
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      build.pixels[std::ptrdiff_t(row) * rowBytes + col] = bits[std::ptrdiff_t(row) * bm.bmWidthBytes + col * pixelBytes];
  DeleteObject(bitmap);
  build.width = build.usedWidth = width;
  build.height = build.usedHeight = height;
  return true;
}

bool BuildProfile(const LBeamscape& window, Build& build)
{
  if (!Allocate(build, std::int64_t(kProfileWidth) * kProfileHeight))
    return false;
  for (int row = 0; row < kProfileHeight; ++row)
    for (int col = 0; col < kProfileWidth; ++col)
      build.pixels[std::ptrdiff_t(row) * kProfileWidth + col] = static_cast<unsigned char>(
        window.BeamProfileTexel(float(col) / float(kProfileWidth), float(row) / float(kProfileHeight)));
  build.width = build.usedWidth = kProfileWidth;
  build.height = build.usedHeight = kProfileHeight;
  return true;
}

// Slots 6 ... 21: the picture as BGRA, padded with zeros to powers of two, its last row first.
bool BuildPicture(LBeamscape& window, int slot, Build& build)
{
  LQuillonBitmap shown;
  LQuillonBitmap* picture = nullptr;
  if (slot < kFirstBackgroundSlot) {
    const int number = slot - kFirstShowPictureSlot;
    if (window.stream.PictureCount() <= number)
      return false;
    shown = window.stream.Picture(number);
    picture = &shown;
  } else {
    picture = &window.userBackgrounds[slot - kFirstBackgroundSlot];
  }
  const LHMemHandle image = picture->Decode();
  if (image.IsNull())
    return false;
  const LHMemPtr decoded(image);
  const LRasterImage* raster = decoded.As<LRasterImage>();
  if (!raster)
    return false;
  const LHMemPtr converted = raster->ConvertTo32Bit();
  const LRasterImage* rgb = converted.As<LRasterImage>();
  if (!rgb)
    return false;
  const int width = rgb->Width();
  const int height = rgb->Height();
  const std::int64_t sourceRowBytes = std::int64_t(rgb->RowLength()) * 2;
  const LHMemPtr pixels = rgb->LockPixels();
  if (width < 1 || height < 1 || sourceRowBytes < std::int64_t(width) * 4 || pixels.IsNull())
    return false;
  const int allocatedWidth = NextPowerOfTwo(width);
  const int allocatedHeight = NextPowerOfTwo(height);
  const std::int64_t rowBytes = std::int64_t(allocatedWidth) * 4;
  if (!Allocate(build, rowBytes * allocatedHeight))
    return false;
  std::memset(build.pixels.Data(), 0, std::size_t(rowBytes * allocatedHeight));
  const auto* source = pixels.As<const unsigned char>();
  for (int row = 0; row < height; ++row) {
    const unsigned char* from = source + std::int64_t(height - 1 - row) * sourceRowBytes;
    unsigned char* to = build.pixels.Data() + std::int64_t(row) * rowBytes;
    for (int x = 0; x < width; ++x) {
      to[4 * x] = from[4 * x];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x + 2];
      to[4 * x + 3] = 255;
    }
  }
  build.internalFormat = GL_RGBA8;
  build.format = GL_BGRA_EXT;
  build.width = allocatedWidth;
  build.height = allocatedHeight;
  build.usedWidth = width;
  build.usedHeight = height;
  return true;
}

bool FitsFog(const LPerlinNoiseUChar& volume, int width, int height, int depth)
{
  return volume.Width() == width && volume.Height() == height && volume.Depth() >= depth;
}

// Drops a volume that cannot serve a texture of this size.
void KeepIfFits(LPerlinNoiseUChar& volume, int width, int height, int depth)
{
  if (volume.HasData() && !FitsFog(volume, width, height, depth))
    volume.Clear();
}

// Writes the volume to path through a temporary file in the same folder (made with any missing
// folder), renamed over path only once it is complete. Failures are not reported.
void StoreFog(const LPerlinNoiseUChar& volume, const XAFsName<char>& path)
{
  LTmpFile temporary;
  if (!temporary.Create(true, path.DirPart().CStr(), "tmp"))
    return;
  LArchiveFile file;
  if (!file.Open(temporary.CStr(), LArchiveFileMode::Create, true))
    return;
  volume.Write(file);
  const bool written = !file.IsError() && file.Close(true);
  if (written && MoveFileExA(temporary.CStr(), path.CStr(), MOVEFILE_REPLACE_EXISTING))
    temporary.Detach();
}

// Start frequency and number of octaves of the fog: the frequency doubles until it reaches every
// edge of the volume.
void FogOctaves(const LBeamscapePars& pars, int width, int height, int depth, std::int32_t& start, std::int32_t& octaves)
{
  const std::int64_t first = std::int64_t(1) << (std::uint32_t(pars.o_fog_base_freqs) & 31u);
  std::int64_t f = first;
  octaves = 1;
  while (f < width || f < height || f < depth) {
    f *= 2;
    ++octaves;
  }
  start = std::int32_t(std::min(first, kFogFrequencyLimit));
}

// The fog slot's build. False with done set ends CreateTexture with result; otherwise the buffer
// is in build (false without done: no buffer, the slot stays not valid).
bool BuildFog(LBeamscape& window, PROC texImage3D, Build& build, bool& done, bool& result)
{
  done = false;
  result = false;
  LBeamscapeGl& gl = *window.gl;
  LBeamscape::Texture& slot = window.textures[kFogSlot];

  // 1. The size: a volume when the driver takes one of that size, else a plane.
  int width = kFogEdge, height = kFogEdge, depth = 1;
  if (slot.target == GL_TEXTURE_3D) {
    const int edge = window.pars.o_fog_3d_64 ? kFogSmallEdge : kFogEdge;
    gl.TexImage3D(texImage3D, GL_PROXY_TEXTURE_3D, 0, GL_ALPHA8, edge, edge, edge, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                  nullptr);
    GLint w = 0, h = 0, d = 0;
    gl.GetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &w);
    gl.GetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &h);
    gl.GetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &d);
    if (w == edge && h == edge && d == edge) {
      width = height = depth = edge;
    } else {
      gl.BindTexture(GL_TEXTURE_3D, 0);
      gl.DeleteTextures(1, &slot.name);
      slot.name = 0;
      gl.GenTextures(1, &slot.name);
      slot.target = GL_TEXTURE_2D;
      window.BindTexture(kFogSlot);
    }
  }

  // 2. The volume in memory, when it fits.
  LPerlinNoiseUChar& volume = LPerlinNoiseUChar::Global();
  KeepIfFits(volume, width, height, depth);

  // 3. The cache files.
  XAString<char> paths[3];
  bool localFirst = false;
  const int pathCount = LBeamscape::FogCachePaths(width, height, depth, paths, localFirst);
  for (int i = 0; i < pathCount && !volume.HasData(); ++i) {
    LArchiveFile file;
    if (!file.Open(paths[i].CStr(), LArchiveFileMode::Read, true))
      continue;
    volume.Read(file);
    file.Close(true);
    KeepIfFits(volume, width, height, depth);
    if (volume.HasData())
      LBeamscape::fogFromStore = true;
  }

  // 4. The computation, behind the progress box when it makes a volume. Before the window is
  // shown (while it is being created) the box would stand alone: the computation waits for the
  // window's next message, once.
  if (!volume.HasData() && depth > 1 && window.m_hWnd && !window.IsWindowVisible() && !window.fogDeferred) {
    window.fogDeferred = true;
    window.PostMessage(LBeamscape::kMsgBuildFog, 0, 0);
    done = true;
    return false;
  }
  if (!volume.HasData()) {
    LBeamscape::fogFromStore = false;
    const HGLRC context = window.glContext;
    const GLuint name = slot.name;
    {
      LPerlinNoiseFloat noise(nullptr);
      LPerlinMsgBox box;
      if (depth > 1 && box.Show(kFogCaption, kFogText, kFogAbort, nullptr, nullptr, kExclamationIcon)) {
        box.EnableParent(false);
        noise.SetCallback(&box);
      }
      std::int32_t start = 0, octaves = 0;
      FogOctaves(window.pars, width, height, depth, start, octaves);
      {
        LFlagGuard computing(&LBeamscape::fogComputing);
        noise.Generate(width, height, depth, start, octaves, kFogPersistence, kFogSeed);
      }
      volume.Clear();
      if (noise.HasData())
        volume.FromFloat(noise);
      noise.Reset();
      if (box.m_hWnd)
        box.DestroyWindow();
    }

    // 5. After computing.
    if (!volume.HasData()) {
      LBeamscape::fogCancelled = true;
      if (window.m_hWnd)
        window.InvalidateRect(nullptr, FALSE);
      done = true;
      return false;
    }
    if (depth > 1) {
      LBeamscape::fogCancelled = false;
      if (localFirst)
        StoreFog(volume, paths[0]);
      done = true;
      if (LBeamscape::fogRebuildActive)
        return false;
      LFlagGuard rebuilding(&LBeamscape::fogRebuildActive);
      result = window.MakeCurrent() && window.CreateTexture(kFogSlot);
      return false;
    }
    // Messages handled meanwhile may have replaced the context or rebuilt the slot: then this
    // texture name is no longer the slot's, and the rebuild asked for meanwhile makes it anew.
    if (window.glContext != context || slot.name != name || !window.glReady || !window.MakeCurrent()) {
      done = true;
      return false;
    }
  }

  // 6. The density table.
  unsigned char table[256];
  LBeamscape::FogDensityTable(window.pars, table);

  // 7. The first width x height x depth bytes of the volume through the table.
  const std::int64_t count = std::int64_t(width) * height * depth;
  if (!Allocate(build, count))
    return false;
  const unsigned char* source = volume.Data();
  for (std::int64_t i = 0; i < count; ++i)
    build.pixels[std::ptrdiff_t(i)] = table[source[i]];
  build.width = build.usedWidth = width;
  build.height = build.usedHeight = height;
  build.depth = build.usedDepth = depth;

  // 8. A plane made from a file does not keep the volume.
  if (depth == 1 && LBeamscape::fogFromStore)
    volume.Clear();
  return true;
}

// Uploads the buffer into the bound slot with the filters of the parameters. False when the
// driver refused it (a picture larger than it takes, say).
bool Upload(LBeamscape& window, int slotIndex, PROC texImage3D, const Build& build)
{
  LBeamscapeGl& gl = *window.gl;
  const LBeamscapePars& pars = window.pars;
  const LBeamscape::Texture& slot = window.textures[slotIndex];
  for (int i = 0; i < kMaxPendingErrors && gl.GetError() != GL_NO_ERROR; ++i) {
  }
  // Messages pumped while the buffer was built may have bound another slot.
  window.BindTexture(slotIndex);
  const bool linear = pars.o_texture_bi_linear || pars.o_texture_tri_linear;
  bool refused = false;
  if (slot.target == GL_TEXTURE_3D) {
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexImage3D(texImage3D, GL_TEXTURE_3D, 0, build.internalFormat, build.width, build.height, build.depth, 0,
                  build.format, GL_UNSIGNED_BYTE, build.pixels.Data());
  } else if (pars.o_texture_mipmap) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                     pars.o_texture_tri_linear  ? GL_LINEAR_MIPMAP_LINEAR
                     : pars.o_texture_bi_linear ? GL_LINEAR_MIPMAP_NEAREST
                                                : GL_NEAREST_MIPMAP_NEAREST);
    refused = gl.Build2DMipmaps(GL_TEXTURE_2D, build.internalFormat, build.width, build.height, build.format,
                                GL_UNSIGNED_BYTE, build.pixels.Data()) != 0;
  } else {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, build.internalFormat, build.width, build.height, 0, build.format,
                  GL_UNSIGNED_BYTE, build.pixels.Data());
  }
  return gl.GetError() == GL_NO_ERROR && !refused;
}

} // namespace

bool LBeamscape::CreateTexture(int slot)
{
  if (slot < 0 || slot >= kTextureSlots)
    return false;
  if (slot == 0)
    return true;
  // A message handled while the fog is being computed asks for the fog again: no second
  // computation; the slot is built once more when the running one has ended.
  if (slot == kFogSlot && fogComputing) {
    fogRebuildPending = true;
    return false;
  }

  bool result = false;
  // The builder binds on its own: what a frame knows as bound is no longer so.
  glState.ForgetBindings();
  {
    LFlagGuard building(&textureBuildActive);
    Texture& t = textures[slot];
    if (t.name && MakeCurrent())
      gl->DeleteTextures(1, &t.name);
    t.name = 0;
    t.valid = false;
    if (!glReady || !MakeCurrent())
      return false;
    gl->GenTextures(1, &t.name);
    t.target = GL_TEXTURE_2D;
    PROC texImage3D = nullptr;
    if (slot == kFogSlot && pars.o_fog_3d && !fogCancelled) {
      texImage3D = gl->GetProcAddress("glTexImage3D");
      if (texImage3D)
        t.target = GL_TEXTURE_3D;
    }
    BindTexture(slot);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);

    Build build;
    bool built = false;
    bool done = false;
    switch (slot) {
    case kFontSlot:
      return BuildFontTexture(slot);
    case kSpotSlot:
      built = BuildSpot(build);
      break;
    case kFogSlot:
      built = BuildFog(*this, texImage3D, build, done, result);
      break;
    case kMissingSlot:
      return false;
    case kProfileSlot:
      built = BuildProfile(*this, build);
      break;
    default:
      built = BuildPicture(*this, slot, build);
      break;
    }
    if (built && Upload(*this, slot, texImage3D, build)) {
      Texture& row = textures[slot];
      row.allocatedWidth = build.width;
      row.allocatedHeight = build.height;
      row.allocatedDepth = build.depth;
      row.usedWidth = build.usedWidth;
      row.usedHeight = build.usedHeight;
      row.usedDepth = build.usedDepth;
      row.valid = true;
      result = true;
    } else if (!done) {
      result = false;
    }
  }

  if (slot == kFogSlot && fogRebuildPending && !fogComputing) {
    fogRebuildPending = false;
    if (MakeCurrent())
      result = CreateTexture(kFogSlot);
  }
  return result;
}

LRESULT LBeamscape::OnBuildFog(WPARAM, LPARAM)
{
  if (fogDeferred && glReady && MakeCurrent()) {
    // The window and everything around it painted first: the box stands over the whole window.
    if (const HWND top = ::GetAncestor(m_hWnd, GA_ROOT))
      ::RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    CreateTexture(kFogSlot);
    Redraw();
  }
  fogDeferred = false;
  return 0;
}

void LBeamscape::CreateAllTextures()
{
  for (int slot = 0; slot < kTextureSlots; ++slot)
    CreateTexture(slot);
}

void LBeamscape::FogDensityTable(const LBeamscapePars& record, unsigned char table[256])
{
  std::int64_t t[256];
  for (int i = 0; i < 256; ++i)
    t[i] = i;
  if (record.o_fog_clouds) {
    const int coverage = record.o_fog_cloud_coverage;
    const float sharpness = record.o_fog_cloud_sharpness;
    const float mix = record.o_fog_cloud_mix;
    for (int i = 0; i < 256; ++i) {
      const std::int64_t exponent = std::max<std::int64_t>(std::int64_t(i) - coverage, 0);
      const float power = float(std::pow(double(sharpness), double(exponent)));
      const float cloud = float(255 - Truncate(power * 255.0f));
      t[i] = std::clamp<std::int64_t>(Truncate(cloud * mix + float(i) * (1.0f - mix)), 0, 255);
    }
  }
  for (int i = 0; i < 256; ++i)
    t[i] = std::clamp<std::int64_t>(Truncate(record.o_fog_mul * float(t[i])), 0, 255);
  const float structure = record.o_fog_structure;
  std::int64_t offset = 0, factor = 65536;
  if (structure <= 0.001f) {
    offset = 255;
    factor = 0;
  } else if (structure < 0.999f) {
    factor = Truncate(structure * 65536.0f);
    offset = 255 - (factor * 255) / 65536;
  }
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<unsigned char>(std::clamp<std::int64_t>(offset + (factor * t[i]) / 65536, 0, 255));
}

int LBeamscape::FogCachePaths(int width, int height, int depth, XAString<char> (&paths)[3], bool& localFirst)
{
  const XAString<char> name = XAString<char>::Format(kFogFileFormat, width, height, depth);
  int count = 0;
  localFirst = false;
  char local[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local) == S_OK && local[0]) {
    paths[count++] = XAFsName<char>(local).Combine("Quorvane").Combine("Beamscape").Combine(name);
    localFirst = true;
  }
  const XAFsName<char> program = fogProgramFolder ? XAFsName<char>(fogProgramFolder)
                                                  : XAFsName<char>::ConstructModuleDir(nullptr);
  if (!program.IsEmpty())
    paths[count++] = program.Combine(name);
  const XAFsName<char> current = XAFsName<char>(".").FullPath();
  if (!current.IsEmpty())
    paths[count++] = current.Combine(name);
  return count;
}
