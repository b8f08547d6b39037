#pragma once
// LBeamscapeGlState: the GL state the visualisation draws every frame with, the viewport and its
// perspective, the quality defaults chosen by the graphics driver, the driver's description, the
// beam profile, binding the slots of the texture table and drawing vertex lists. It knows the GL
// call table, the parameters and the sizes it is given, nothing of the window that owns it.
// Thread: the one on which the context is current (the user-interface thread); every call that
// takes the table expects that context to be current.

#include <functional>

#include "beamscape/params/LBeamscapePars.h"
#include "beamscape/scene/LBeamscapeGl.h"
#include "beamscape/scene/LBeamscapeVertexArray.h"
#include "platform/gl/WinGL.h"
#include "system/defines/XAString.h"

// One slot of the texture table.
struct LBeamscapeTexture {
  GLuint name { 0 };
  GLenum target { GL_TEXTURE_2D };
  int allocatedWidth { 0 };
  int allocatedHeight { 0 };
  int allocatedDepth { 0 };
  int usedWidth { 0 };
  int usedHeight { 0 };
  int usedDepth { 0 };
  bool valid { false };
};

class LBeamscapeGlState {
public:
  static constexpr int kTextureSlots = 22;
  // The slots of the show's pictures.
  static constexpr int kFirstShowSlot = 6;
  static constexpr int kLastShowSlot = 13;

  // The view a viewport gives: the plane at eye distance 1 spans +-halfWidth by +-halfHeight (one
  // of them 1), one pixel measures pixelSize there, and odd sizes move the pixel centres by the
  // offsets.
  struct View {
    int width { 1 };
    int height { 1 };
    float halfWidth { 1 };
    float halfHeight { 1 };
    float pixelSize { 0 };
    float pixelOffsetX { 0 };
    float pixelOffsetY { 0 };
  };

  // The fixed state every frame is drawn with, from the smoothing, hint, blending and line
  // width parameters.
  static void Setup(LBeamscapeGl& gl, const LBeamscapePars& pars);
  // The viewport and perspective over a client area of width x height (each at least 1).
  static View SetupViewport(LBeamscapeGl& gl, int width, int height);
  // The renderer's quality defaults applied to a record: fixed settings first, then by the
  // renderer name (ignoring case) and the widest line the driver draws.
  static void ApplyQualityDefaults(LBeamscapeGl& gl, const XAString<char>& renderer, LBeamscapePars& record);
  // The extension list as lines of at most 80 characters (a longer name stands alone) joined
  // with "\r".
  static XAString<char> WrapExtensionText(const char* extensions);
  // The beam's brightness across it (x in -1 ... 1) and the texel of slot 5 (u along the beam,
  // v across it, both 0 ... 1) as a byte.
  static float BeamProfile(const LBeamscapePars& pars, float x);
  static int BeamProfileTexel(const LBeamscapePars& pars, float u, float v);

  // Reads the driver's vendor, renderer, version and extensions, and the overlay's lines made
  // of them.
  void ReadDriver(LBeamscapeGl& gl);

  // Binds a slot of the table with its target; GL_TEXTURE_3D is enabled only for a 3-D slot.
  // While a frame draws, a bind that changes nothing is not sent (ForgetBindings at the start of
  // a frame and after a texture build).
  void Bind(LBeamscapeGl& gl, const LBeamscapeTexture (&textures)[kTextureSlots], int slot, bool drawingFrame);
  void ForgetBindings()
  {
    boundSlot = -1;
    volumeTextureOn = -1;
  }
  // Draws a vertex list as one glDrawArrays of mode, bind binding its texture first; an empty
  // list, or one that ran out of memory, binds and draws nothing. While a frame draws the client
  // arrays stay on until EndVertexArrays; otherwise they go off after the list.
  void SubmitVertices(LBeamscapeGl& gl, const LBeamscapeVertexArray& vertices, GLenum mode, bool drawingFrame,
                      const std::function<void()>& bind);
  void EndVertexArrays(LBeamscapeGl& gl);
  // Deletes the textures of the show's pictures.
  static void DeleteShowTextures(LBeamscapeGl& gl, LBeamscapeTexture (&textures)[kTextureSlots]);

  // The GL driver's description.
  XAString<char> vendor;
  XAString<char> renderer;
  XAString<char> version;
  XAString<char> extensions;
  // "<vendor> <renderer> <version>" and the wrapped extension list, for the overlay.
  XAString<char> infoLine;
  XAString<char> extensionText;
  // While a frame draws: the slot bound last and whether the volume target is on (-1: not known).
  int boundSlot { -1 };
  int volumeTextureOn { -1 };
  // Whether the client arrays are on.
  bool vertexArraysOn { false };
};
