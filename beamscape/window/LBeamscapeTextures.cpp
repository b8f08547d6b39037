// LBeamscape: building the textures. Every texture the window draws with lives in one table of 22
// slots, each built or rebuilt by CreateTexture from its source: the overlay font (1), the spot
// (2), the fog (3), the beam profile (5), the show's pictures (6 ... 13) and the user's
// background pictures (14 ... 21). The buffers and their upload are the scene's
// LBeamscapeTextureBuilder; here the window finds the sources and keeps the fog's life cycle.
//
// The fog comes from the process's noise volume (LPerlinNoiseUChar::Global), read from a cache
// file or computed once per size; a volume computation shows a progress box that pumps the
// thread's messages, so CreateTexture can be asked again from inside itself. textureBuildActive
// keeps the frame loop from scheduling frames meanwhile, fogComputing keeps a second computation
// from starting, and fogRebuildActive lets the stored volume's rebuild run only once.
//
// UI thread only, with the window's context current.

#include <cstdint>

#include "beamscape/window/BeamscapeResources.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/window/LFlagGuard.h"
#include "beamscape/dialogs/LPerlinMsgBox.h"
#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "beamscape/scene/LBeamscapeTextureBuilder.h"
#include "platform/fs/FileApi.h"
#include "platform/gdi/WinGdi.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"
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

using Builder = LBeamscapeTextureBuilder;
using Build = LBeamscapeTextureBuilder::Build;

constexpr int kFontSlot = Builder::kFontSlot;
constexpr int kSpotSlot = Builder::kSpotSlot;
constexpr int kFogSlot = Builder::kFogSlot;
constexpr int kMissingSlot = Builder::kMissingSlot;
constexpr int kProfileSlot = Builder::kProfileSlot;
constexpr int kFirstShowPictureSlot = Builder::kFirstShowPictureSlot;
constexpr int kFirstBackgroundSlot = Builder::kFirstBackgroundSlot;

constexpr char kFogFileFormat[] = "F%dx%dx%d.dat";
constexpr char kFogCaption[] = "Beamscape";
constexpr char kFogText[] = "Creating Fog data, please wait...";
constexpr char kFogAbort[] = "&Abort";
constexpr std::int32_t kExclamationIcon = 32515;

// Slot 2 from the spot bitmap of the window's resources.
bool BuildSpot(Build& build)
{
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, MAKEINTRESOURCEA(IDB_BEAMSCAPE_SPOT), IMAGE_BITMAP, 0, 0,
                                                   LR_CREATEDIBSECTION));
  if (!bitmap)
    return false;
  const bool built = Builder::BuildSpot(bitmap, build);
  DeleteObject(bitmap);
  return built;
}

// Slots 6 ... 21: a picture of the open show or one of the user's backgrounds.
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
  return Builder::BuildPicture(*picture, build);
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

// The fog slot's build. False with done set ends CreateTexture with result; otherwise the buffer
// is in build (false without done: no buffer, the slot stays not valid).
bool BuildFog(LBeamscape& window, PROC texImage3D, Build& build, bool& done, bool& result)
{
  done = false;
  result = false;
  LBeamscapeGl& gl = *window.gl;
  LBeamscape::Texture& slot = window.textures[kFogSlot];

  // 1. The size: a volume when the driver takes one of that size, else a plane.
  int width = Builder::kFogEdge, height = Builder::kFogEdge, depth = 1;
  if (slot.target == GL_TEXTURE_3D) {
    const int edge = window.pars.o_fog_3d_64 ? Builder::kFogSmallEdge : Builder::kFogEdge;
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
  Builder::KeepIfFits(volume, width, height, depth);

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
    Builder::KeepIfFits(volume, width, height, depth);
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
      Builder::FogOctaves(window.pars, width, height, depth, start, octaves);
      {
        LFlagGuard computing(&LBeamscape::fogComputing);
        noise.Generate(width, height, depth, start, octaves, Builder::kFogPersistence, Builder::kFogSeed);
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

  // 6. and 7. The first width x height x depth bytes of the volume through the density table.
  if (!Builder::BuildFog(window.pars, volume, width, height, depth, build))
    return false;

  // 8. A plane made from a file does not keep the volume.
  if (depth == 1 && LBeamscape::fogFromStore)
    volume.Clear();
  return true;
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
      built = Builder::BuildProfile(pars, build);
      break;
    default:
      built = BuildPicture(*this, slot, build);
      break;
    }
    if (built && Builder::Upload(*gl, pars, textures[slot], texImage3D, build, [this, slot] { BindTexture(slot); })) {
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
  Builder::FogDensityTable(record, table);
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
