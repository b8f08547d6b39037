/*
 * Stands between the window and another GL table, noting each request before passing it on to that
 * table. Most calls add one to a count under their name without the gl prefix. Binding and filter
 * calls also update a small shadow of the GL texture state, from which an upload entry takes its
 * texture name and filters, so a bind and the filter settings must come before the upload they are
 * to show up in. A few queries return a preset answer instead of reaching the driver. Array
 * pointers are kept for reading single vertices back during a draw.
 */
#include "beamscape/scene/LBeamscapeGlRecorder.h"

#include <algorithm>
#include <cstring>

// The shadow of bound textures, filters and array pointers is kept, because the GL context keeps
// that state too: a texture bound before the clear and uploaded after it is still recorded with
// its right name and filters.
void LBeamscapeGlRecorder::ClearRecord()
{
  calls.clear();
  brackets.clear();
  vertices = 0;
  arrayDraws.clear();
  binds.clear();
  uploads.clear();
}

// Looks up with find, since indexing the map would insert a zero entry and could not be done in a
// const method. A name that was never counted gives 0, and so do the per-vertex calls, which are
// not counted by name.
int LBeamscapeGlRecorder::Calls(const std::string& name) const
{
  auto it = calls.find(name);
  return it == calls.end() ? 0 : it->second;
}

// Begin and DrawArrays add to the same count, so two brackets and one array list of GL_TRIANGLES
// give 3.
int LBeamscapeGlRecorder::Brackets(GLenum mode) const
{
  auto it = brackets.find(mode);
  return it == brackets.end() ? 0 : it->second;
}

int LBeamscapeGlRecorder::UploadCount(GLenum target) const
{
  int n = 0;
  for (const Upload& u : uploads)
    if (!target || u.target == target)
      ++n;
  return n;
}

// Appends one entry per image handed over. The mipmap level is not kept, so three levels sent one
// by one through TexImage2D make three entries. A target with nothing bound yet gives name 0,
// which is GL's default texture.
void LBeamscapeGlRecorder::Record(GLenum target, GLint internalFormat, GLenum format, int width, int height, int depth,
                                  bool mipmaps)
{
  Upload u;
  u.target = target;
  u.name = m_bound[target];
  u.internalFormat = internalFormat;
  u.format = format;
  u.width = width;
  u.height = height;
  u.depth = depth;
  // The filters are copied at this moment; a later TexParameteri does not alter entries already
  // made.
  const Filters& f = m_filters[u.name];
  u.minFilter = f.min;
  u.magFilter = f.mag;
  u.mipmaps = mipmaps;
  uploads.push_back(u);
}

void LBeamscapeGlRecorder::Enable(GLenum capability)
{
  Count("Enable");
  m_driver.Enable(capability);
}

void LBeamscapeGlRecorder::Disable(GLenum capability)
{
  Count("Disable");
  m_driver.Disable(capability);
}

void LBeamscapeGlRecorder::ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
  Count("ClearColor");
  m_driver.ClearColor(r, g, b, a);
}

void LBeamscapeGlRecorder::ClearDepth(GLclampd depth)
{
  Count("ClearDepth");
  m_driver.ClearDepth(depth);
}

void LBeamscapeGlRecorder::Clear(GLbitfield mask)
{
  Count("Clear");
  m_driver.Clear(mask);
}

void LBeamscapeGlRecorder::DepthFunc(GLenum function)
{
  Count("DepthFunc");
  m_driver.DepthFunc(function);
}

void LBeamscapeGlRecorder::ShadeModel(GLenum mode)
{
  Count("ShadeModel");
  m_driver.ShadeModel(mode);
}

void LBeamscapeGlRecorder::BlendFunc(GLenum source, GLenum destination)
{
  Count("BlendFunc");
  m_driver.BlendFunc(source, destination);
}

void LBeamscapeGlRecorder::LineWidth(GLfloat width)
{
  Count("LineWidth");
  m_driver.LineWidth(width);
}

void LBeamscapeGlRecorder::Hint(GLenum target, GLenum mode)
{
  Count("Hint");
  m_driver.Hint(target, mode);
}

void LBeamscapeGlRecorder::PixelStorei(GLenum name, GLint value)
{
  Count("PixelStorei");
  m_driver.PixelStorei(name, value);
}

const char* LBeamscapeGlRecorder::GetString(GLenum name)
{
  Count("GetString");
  // The pointer belongs to the renderer string and holds only until that string is changed, so
  // callers should copy the text, as GlText does.
  if (name == GL_RENDERER && !renderer.empty())
    return renderer.c_str();
  return m_driver.GetString(name);
}

void LBeamscapeGlRecorder::GetFloatv(GLenum name, GLfloat* values)
{
  Count("GetFloatv");
  // With a range of 1 to 2 and a renderer name that has none of the words ApplyQualityDefaults
  // looks for, the upper value passes its 1.49 limit and the enhanced lines go off.
  if (name == GL_LINE_WIDTH_RANGE && lineWidthRangeSet) {
    values[0] = lineWidthRange[0];
    values[1] = lineWidthRange[1];
    return;
  }
  m_driver.GetFloatv(name, values);
}

void LBeamscapeGlRecorder::GetIntegerv(GLenum name, GLint* values)
{
  Count("GetIntegerv");
  m_driver.GetIntegerv(name, values);
}

GLenum LBeamscapeGlRecorder::GetError()
{
  Count("GetError");
  return m_driver.GetError();
}

PROC LBeamscapeGlRecorder::GetProcAddress(const char* name)
{
  Count("GetProcAddress");
  // Null is also what wglGetProcAddress gives for an unknown name, so the caller takes its
  // ordinary path for a driver without 3-D textures. The test for a null name must precede strcmp.
  if (noTexImage3D && name && std::strcmp(name, "glTexImage3D") == 0)
    return nullptr;
  return m_driver.GetProcAddress(name);
}

void LBeamscapeGlRecorder::Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
  Count("Viewport");
  m_driver.Viewport(x, y, width, height);
}

void LBeamscapeGlRecorder::MatrixMode(GLenum mode)
{
  Count("MatrixMode");
  m_driver.MatrixMode(mode);
}

void LBeamscapeGlRecorder::LoadIdentity()
{
  Count("LoadIdentity");
  m_driver.LoadIdentity();
}

void LBeamscapeGlRecorder::Translatef(GLfloat x, GLfloat y, GLfloat z)
{
  Count("Translatef");
  m_driver.Translatef(x, y, z);
}

void LBeamscapeGlRecorder::Perspective(GLdouble fieldOfView, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
  Count("Perspective");
  m_driver.Perspective(fieldOfView, aspect, zNear, zFar);
}

void LBeamscapeGlRecorder::GenTextures(GLsizei count, GLuint* names)
{
  Count("GenTextures");
  m_driver.GenTextures(count, names);
}

void LBeamscapeGlRecorder::DeleteTextures(GLsizei count, const GLuint* names)
{
  Count("DeleteTextures");
  // GL may hand a deleted name out again; without the erase, a new texture would inherit the old
  // one's filters in the record.
  for (GLsizei i = 0; i < count; ++i)
    m_filters.erase(names[i]);
  m_driver.DeleteTextures(count, names);
}

void LBeamscapeGlRecorder::BindTexture(GLenum target, GLuint name)
{
  Count("BindTexture");
  // Repeated binds of the same texture are listed too, in order, so a test can see whether
  // LBeamscapeGlState::Bind skipped a needless one within a frame.
  binds.emplace_back(target, name);
  m_bound[target] = name;
  m_driver.BindTexture(target, name);
}

void LBeamscapeGlRecorder::TexParameteri(GLenum target, GLenum name, GLint value)
{
  Count("TexParameteri");
  // Filters are filed under the texture name, not the target, as GL keeps them with the texture
  // object: they survive binding another texture and coming back.
  Filters& f = m_filters[m_bound[target]];
  if (name == GL_TEXTURE_MIN_FILTER)
    f.min = value;
  else if (name == GL_TEXTURE_MAG_FILTER)
    f.mag = value;
  m_driver.TexParameteri(target, name, value);
}

void LBeamscapeGlRecorder::GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value)
{
  Count("GetTexLevelParameteriv");
  // Only the three size queries are replaced, whatever the level; other names, such as the
  // internal format, still get the driver's answer.
  if (target == GL_PROXY_TEXTURE_3D && proxyEdge > 0 &&
      (name == GL_TEXTURE_WIDTH || name == GL_TEXTURE_HEIGHT || name == GL_TEXTURE_DEPTH)) {
    *value = proxyEdge;
    return;
  }
  m_driver.GetTexLevelParameteriv(target, level, name, value);
}

void LBeamscapeGlRecorder::TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                      GLint border, GLenum format, GLenum type, const void* pixels)
{
  Count("TexImage2D");
  // A proxy call only asks whether an image would fit and stores none. It still counts as a call.
  if (target != GL_PROXY_TEXTURE_2D)
    Record(target, internalFormat, format, width, height, 1, false);
  m_driver.TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void LBeamscapeGlRecorder::TexImage3D(PROC entry, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                      GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                                      const void* pixels)
{
  Count("TexImage3D");
  if (target != GL_PROXY_TEXTURE_3D)
    Record(target, internalFormat, format, width, height, depth, false);
  m_driver.TexImage3D(entry, target, level, internalFormat, width, height, depth, border, format, type, pixels);
}

GLint LBeamscapeGlRecorder::Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                                           GLenum format, GLenum type, const void* pixels)
{
  Count("Build2DMipmaps");
  // One entry stands for the whole mipmap chain, with the size of the source image. It is made
  // before the driver answers, so a build that returns a GLU error is listed as well.
  Record(target, internalFormat, format, width, height, 1, true);
  return m_driver.Build2DMipmaps(target, internalFormat, width, height, format, type, pixels);
}

// Copies at most room floats of one element and leaves out untouched when it returns false. The
// array's length is unknown here, so the caller must keep index within the list being drawn.
bool LBeamscapeGlRecorder::ReadFloats(const Pointer& pointer, int index, float* out, int room)
{
  if (!pointer.data || pointer.type != GL_FLOAT || pointer.size <= 0 || index < 0)
    return false;
  // A stride of 0 means tightly packed in GL: with size 3 an element takes 12 bytes, and index 2
  // starts at byte 24.
  const std::size_t stride = pointer.stride ? std::size_t(pointer.stride) : std::size_t(pointer.size) * sizeof(float);
  const auto* base = static_cast<const unsigned char*>(pointer.data) + stride * std::size_t(index);
  const int n = std::min(int(pointer.size), room);
  std::memcpy(out, base, std::size_t(n) * sizeof(float));
  return true;
}

bool LBeamscapeGlRecorder::ReadArrayVertex(int index, ArrayVertex& vertex) const
{
  // Resetting first makes missing parts read 0, for example z when positions have size 2, or the
  // colour when its array is not of floats.
  vertex = ArrayVertex();
  // The three floats are written through the address of the first, so x, y, z must stay adjacent
  // and in this order in ArrayVertex; the same goes for r, g, b and s, t, p.
  if (!ReadFloats(m_vertexPointer, index, &vertex.x, 3))
    return false;
  ReadFloats(m_colourPointer, index, &vertex.r, 3);
  ReadFloats(m_texCoordPointer, index, &vertex.s, 3);
  return true;
}

void LBeamscapeGlRecorder::EnableClientState(GLenum array)
{
  Count("EnableClientState");
  m_driver.EnableClientState(array);
}

void LBeamscapeGlRecorder::DisableClientState(GLenum array)
{
  Count("DisableClientState");
  m_driver.DisableClientState(array);
}

void LBeamscapeGlRecorder::VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
  Count("VertexPointer");
  // Only the address is kept, not the data. It must be stored before the draw, as ReadArrayVertex
  // reads through it.
  m_vertexPointer = { size, type, stride, pointer };
  m_driver.VertexPointer(size, type, stride, pointer);
}

void LBeamscapeGlRecorder::ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
  Count("ColorPointer");
  m_colourPointer = { size, type, stride, pointer };
  m_driver.ColorPointer(size, type, stride, pointer);
}

void LBeamscapeGlRecorder::TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
  Count("TexCoordPointer");
  m_texCoordPointer = { size, type, stride, pointer };
  m_driver.TexCoordPointer(size, type, stride, pointer);
}

void LBeamscapeGlRecorder::DrawArrays(GLenum mode, GLint first, GLsizei count)
{
  Count("DrawArrays");
  ++brackets[mode];
  vertices += count;
  // All three notes are made before the driver draws.
  arrayDraws.push_back({ mode, first, count });
  m_driver.DrawArrays(mode, first, count);
}

void LBeamscapeGlRecorder::Begin(GLenum mode)
{
  Count("Begin");
  ++brackets[mode];
  m_driver.Begin(mode);
}

void LBeamscapeGlRecorder::End()
{
  Count("End");
  m_driver.End();
}

void LBeamscapeGlRecorder::Vertex2f(GLfloat x, GLfloat y)
{
  // Counted as a plain number, with no lookup by name for every vertex; DrawArrays adds its whole
  // count to the same total.
  ++vertices;
  m_driver.Vertex2f(x, y);
}

void LBeamscapeGlRecorder::Vertex3f(GLfloat x, GLfloat y, GLfloat z)
{
  ++vertices;
  m_driver.Vertex3f(x, y, z);
}

// The immediate-mode attributes leave no trace in the record, not even a call count.
void LBeamscapeGlRecorder::TexCoord2f(GLfloat s, GLfloat t) { m_driver.TexCoord2f(s, t); }
void LBeamscapeGlRecorder::TexCoord3f(GLfloat s, GLfloat t, GLfloat r) { m_driver.TexCoord3f(s, t, r); }
void LBeamscapeGlRecorder::Color3f(GLfloat r, GLfloat g, GLfloat b) { m_driver.Color3f(r, g, b); }
void LBeamscapeGlRecorder::Color3ub(GLubyte r, GLubyte g, GLubyte b) { m_driver.Color3ub(r, g, b); }
