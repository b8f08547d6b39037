// LBeamscapeGlState: the GL state every frame is drawn with, the viewport and perspective, the
// quality defaults chosen by the graphics driver, the driver's description, the beam profile,
// texture binding and drawing vertex lists.

#include "beamscape/scene/LBeamscapeGlState.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

// The value of pi the view geometry is computed with.
constexpr float kPi = 3.1415927f;
// Field of view of a window taller than wide, in degrees.
constexpr double kPortraitFieldOfView = 90.0;
constexpr double kNearPlane = 0.001;
constexpr double kFarPlane = 10.0;
// Drivers that draw lines at least this wide get the enhanced lines switched off.
constexpr float kWideLineLimit = 1.49f;
constexpr int kExtensionLineLimit = 80;

void Switch(LBeamscapeGl& gl, GLenum capability, bool on)
{
  if (on)
    gl.Enable(capability);
  else
    gl.Disable(capability);
}

std::string Lower(const XAString<char>& text)
{
  std::string s(text.CStr(), std::size_t(std::max(text.Length(), 0)));
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

XAString<char> GlText(LBeamscapeGl& gl, GLenum name)
{
  const char* text = gl.GetString(name);
  return XAString<char>(text ? text : "");
}

} // namespace

void LBeamscapeGlState::Setup(LBeamscapeGl& gl, const LBeamscapePars& pars)
{
  gl.ClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  gl.ClearDepth(10.0);
  gl.DepthFunc(GL_LEQUAL);
  gl.Disable(GL_DEPTH_TEST);
  gl.ShadeModel(GL_SMOOTH);
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  // Light adds up by default; "no blending" is plain transparency.
  gl.BlendFunc(GL_SRC_ALPHA, pars.o_no_blending ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
  gl.LineWidth(pars.o_line_width);
  Switch(gl, GL_POINT_SMOOTH, pars.o_point_smooth);
  Switch(gl, GL_LINE_SMOOTH, pars.o_line_smooth);
  Switch(gl, GL_POLYGON_SMOOTH, pars.o_polygon_smooth);
  if (pars.o_enable_hints) {
    gl.Hint(GL_POINT_SMOOTH_HINT, pars.o_point_smooth_nicest ? GL_NICEST : GL_FASTEST);
    gl.Hint(GL_LINE_SMOOTH_HINT, pars.o_line_smooth_nicest ? GL_NICEST : GL_FASTEST);
    gl.Hint(GL_POLYGON_SMOOTH_HINT, pars.o_polygon_smooth_nicest ? GL_NICEST : GL_FASTEST);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, pars.o_perspective_nicest ? GL_NICEST : GL_FASTEST);
  }
}

void LBeamscapeGlState::Bind(LBeamscapeGl& gl, const LBeamscapeTexture (&textures)[kTextureSlots], int slot, bool drawingFrame)
{
  if (slot < 0 || slot >= kTextureSlots)
    return;
  const LBeamscapeTexture& t = textures[slot];
  const int volume = t.target == GL_TEXTURE_3D ? 1 : 0;
  if (drawingFrame) {
    if (slot != boundSlot)
      gl.BindTexture(t.target, t.name);
    if (volume != volumeTextureOn)
      Switch(gl, GL_TEXTURE_3D, volume != 0);
    boundSlot = slot;
    volumeTextureOn = volume;
    return;
  }
  gl.BindTexture(t.target, t.name);
  Switch(gl, GL_TEXTURE_3D, volume != 0);
}

void LBeamscapeGlState::SubmitVertices(LBeamscapeGl& gl, const LBeamscapeVertexArray& vertices, GLenum mode,
                                       bool drawingFrame, const std::function<void()>& bind)
{
  // An empty list binds nothing and draws nothing; an incomplete one (memory ran out) neither.
  if (!vertices.Drawable())
    return;
  bind();
  if (!vertexArraysOn) {
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    vertexArraysOn = true;
  }
  const LBeamscapeVertex* v = vertices.Data();
  constexpr GLsizei stride = sizeof(LBeamscapeVertex);
  gl.VertexPointer(3, GL_FLOAT, stride, &v->x);
  gl.ColorPointer(3, GL_FLOAT, stride, &v->r);
  // A list without texture coordinates is drawn without a texture; its coordinates are the
  // list's own all the same, so that the pointer never reaches past it.
  gl.TexCoordPointer(3, GL_FLOAT, stride, &v->s);
  gl.DrawArrays(mode, 0, vertices.Count());
  if (!drawingFrame)
    EndVertexArrays(gl);
}

void LBeamscapeGlState::EndVertexArrays(LBeamscapeGl& gl)
{
  if (!vertexArraysOn)
    return;
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.DisableClientState(GL_COLOR_ARRAY);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  vertexArraysOn = false;
}

void LBeamscapeGlState::DeleteShowTextures(LBeamscapeGl& gl, LBeamscapeTexture (&textures)[kTextureSlots])
{
  for (int slot = kFirstShowSlot; slot <= kLastShowSlot; ++slot) {
    LBeamscapeTexture& t = textures[slot];
    if (t.name) {
      gl.DeleteTextures(1, &t.name);
      t.name = 0;
      t.valid = false;
    }
  }
}

LBeamscapeGlState::View LBeamscapeGlState::SetupViewport(LBeamscapeGl& gl, int width, int height)
{
  View view;
  width = std::max(width, 1);
  height = std::max(height, 1);
  view.width = width;
  view.height = height;
  gl.Viewport(0, 0, width, height);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  double fieldOfView = kPortraitFieldOfView;
  if (width < height) {
    view.halfHeight = 1.0f;
    view.halfWidth = float(width) / float(height);
  } else {
    view.halfWidth = 1.0f;
    view.halfHeight = float(height) / float(width);
    fieldOfView = 2.0 * std::atan(std::tan(double(kPi) / 4.0) * double(view.halfHeight)) * 180.0 / double(kPi);
  }
  view.pixelSize = 2.0f * view.halfWidth / float(width);
  view.pixelOffsetX = (width & 1) ? view.pixelSize / 2.0f : 0.0f;
  view.pixelOffsetY = (height & 1) ? view.pixelSize / 2.0f : 0.0f;
  gl.Perspective(fieldOfView, double(view.halfWidth) / double(view.halfHeight), kNearPlane, kFarPlane);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  return view;
}

void LBeamscapeGlState::ApplyQualityDefaults(LBeamscapeGl& gl, const XAString<char>& rendererName, LBeamscapePars& record)
{
  record.o_force_generic_opengl = false;
  record.o_enhanced_lines = true;
  record.o_enhanced_lines_beam = false;
  record.o_beam_profile = false;
  record.o_polygon_smooth = true;
  record.o_fog_3d = true;
  GLfloat range[2] = { 1.0f, 1.0f };
  gl.GetFloatv(GL_LINE_WIDTH_RANGE, range);
  const std::string renderer = Lower(rendererName);
  if (Contains(renderer, "radeon")) {
    if (Contains(renderer, "radeon 7000"))
      record.o_fog_3d = false;
  } else if (Contains(renderer, "microsoft") || Contains(renderer, "gdi")) {
    record.o_fog_3d = false;
    record.o_beam_profile = true;
    record.o_polygon_smooth = false;
  } else if (range[1] >= kWideLineLimit) {
    record.o_fog_3d = false;
    record.o_beam_profile = true;
    record.o_enhanced_lines = false;
  } else {
    record.o_fog_3d = false;
    record.o_beam_profile = true;
    record.o_enhanced_lines_beam = true;
  }
}

void LBeamscapeGlState::ReadDriver(LBeamscapeGl& gl)
{
  vendor = GlText(gl, GL_VENDOR);
  renderer = GlText(gl, GL_RENDERER);
  version = GlText(gl, GL_VERSION);
  extensions = GlText(gl, GL_EXTENSIONS);
  infoLine = vendor + " " + renderer + " " + version;
  extensionText = WrapExtensionText(extensions.CStr());
}

XAString<char> LBeamscapeGlState::WrapExtensionText(const char* extensionList)
{
  std::string text;
  std::string line;
  const auto close = [&]() {
    if (!text.empty())
      text += '\r';
    text += line;
  };
  const std::string all = extensionList ? extensionList : "";
  std::size_t at = 0;
  while (at <= all.size()) {
    std::size_t end = all.find(' ', at);
    if (end == std::string::npos)
      end = all.size();
    const std::string piece = all.substr(at, end - at);
    at = end + 1;
    if (piece.empty())
      continue;
    if (line.empty()) {
      line = piece;
    } else if (line.size() + 1 + piece.size() > std::size_t(kExtensionLineLimit)) {
      close();
      line = piece;
    } else {
      line += ' ';
      line += piece;
    }
  }
  if (!line.empty())
    close();
  return XAString<char>(text.c_str());
}

float LBeamscapeGlState::BeamProfile(const LBeamscapePars& pars, float x)
{
  // With pi rounded up, cos(+-pi/2) comes out a hair below 0, and a negative base with a
  // fractional exponent has no power: the edge of the beam is 0.
  const float c = std::max(std::cos(x * kPi / 2.0f), 0.0f);
  const float glow = pars.o_beam_glow;
  return (1.0f - glow) * std::pow(c, std::exp(pars.o_beam_pow) - 1.0f) +
         glow * std::pow(c, std::exp(pars.o_beam_glow_pow) - 1.0f);
}

int LBeamscapeGlState::BeamProfileTexel(const LBeamscapePars& pars, float u, float v)
{
  float end = 1.0f;
  if (u < 0.25f)
    end = BeamProfile(pars, (u - 0.25f) * 4.0f);
  else if (u > 0.75f)
    end = BeamProfile(pars, (u - 0.75f) * 4.0f);
  const float value = BeamProfile(pars, 2.0f * v - 1.0f) * end * 256.0f;
  // Negative exponents make the edge infinite: compared before any conversion.
  if (!(value > 0.0f))
    return 0;
  if (value >= 255.0f)
    return 255;
  return int(value);
}
