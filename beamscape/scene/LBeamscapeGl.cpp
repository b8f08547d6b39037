/*
 * Passes drawing calls on to the OpenGL, GLU and WGL functions of matching names, so that callers
 * go through an LBeamscapeGl object. The methods keep nothing between calls: matrices, bound
 * textures and array pointers live in the context that is current on the calling thread, which
 * must therefore be set first. The one call with logic of its own is TexImage3D, which runs
 * through an entry point the caller looks up with GetProcAddress.
 */
#include "beamscape/scene/LBeamscapeGl.h"

// One shared table, made on the first call; callers get a reference and must not delete it.
LBeamscapeGl& LBeamscapeGl::Mesa()
{
  static LBeamscapeGl table;
  return table;
}

void LBeamscapeGl::Enable(GLenum capability) { glEnable(capability); }
void LBeamscapeGl::Disable(GLenum capability) { glDisable(capability); }
void LBeamscapeGl::ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { glClearColor(r, g, b, a); }
void LBeamscapeGl::ClearDepth(GLclampd depth) { glClearDepth(depth); }
void LBeamscapeGl::Clear(GLbitfield mask) { glClear(mask); }
void LBeamscapeGl::DepthFunc(GLenum function) { glDepthFunc(function); }
void LBeamscapeGl::ShadeModel(GLenum mode) { glShadeModel(mode); }
void LBeamscapeGl::BlendFunc(GLenum source, GLenum destination) { glBlendFunc(source, destination); }
void LBeamscapeGl::LineWidth(GLfloat width) { glLineWidth(width); }
void LBeamscapeGl::Hint(GLenum target, GLenum mode) { glHint(target, mode); }
// Affects how later uploads read their rows. With the default unpack alignment of 4, an RGB byte
// image 5 pixels wide has rows of 15 bytes that are read as 16.
void LBeamscapeGl::PixelStorei(GLenum name, GLint value) { glPixelStorei(name, value); }

// The text belongs to OpenGL and must not be freed; it is null on an error.
const char* LBeamscapeGl::GetString(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }
// The caller's array must fit the name asked for: a matrix writes 16 values, a line width range 2.
void LBeamscapeGl::GetFloatv(GLenum name, GLfloat* values) { glGetFloatv(name, values); }
void LBeamscapeGl::GetIntegerv(GLenum name, GLint* values) { glGetIntegerv(name, values); }
// Reading an error also clears it.
GLenum LBeamscapeGl::GetError() { return glGetError(); }
// Null when the function is not available. On Windows the result belongs to the current context
// and may not suit another.
PROC LBeamscapeGl::GetProcAddress(const char* name) { return wglGetProcAddress(name); }

void LBeamscapeGl::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) { glViewport(x, y, width, height); }
void LBeamscapeGl::MatrixMode(GLenum mode) { glMatrixMode(mode); }
void LBeamscapeGl::LoadIdentity() { glLoadIdentity(); }
void LBeamscapeGl::Translatef(GLfloat x, GLfloat y, GLfloat z) { glTranslatef(x, y, z); }
// Multiplies the current matrix, so MatrixMode and LoadIdentity come first. The angle is vertical
// and in degrees, the aspect is width by height (800 by 600 gives 1.333), and zNear must be above
// 0.
void LBeamscapeGl::Perspective(GLdouble fieldOfView, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
  gluPerspective(fieldOfView, aspect, zNear, zFar);
}

void LBeamscapeGl::GenTextures(GLsizei count, GLuint* names) { glGenTextures(count, names); }
void LBeamscapeGl::DeleteTextures(GLsizei count, const GLuint* names) { glDeleteTextures(count, names); }
void LBeamscapeGl::BindTexture(GLenum target, GLuint name) { glBindTexture(target, name); }
void LBeamscapeGl::TexParameteri(GLenum target, GLenum name, GLint value) { glTexParameteri(target, name, value); }
void LBeamscapeGl::GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value)
{
  glGetTexLevelParameteriv(target, level, name, value);
}
void LBeamscapeGl::TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                              GLint border, GLenum format, GLenum type, const void* pixels)
{
  glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
void LBeamscapeGl::TexImage3D(PROC entry, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                              GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                              const void* pixels)
{
  // Without the entry point no image is set and no OpenGL error is raised, so a caller that needs
  // to know must test the entry itself.
  if (!entry)
    return;
  // The entry point's real type; wglGetProcAddress hands every entry point out as PROC.
  const auto texImage3D = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(entry);
  texImage3D(target, level, internalFormat, width, height, depth, border, format, type, pixels);
}
// Returns 0 on success, otherwise a GLU error code. GLU scales the image where needed, so its
// sides need not be powers of two.
GLint LBeamscapeGl::Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* pixels)
{
  return gluBuild2DMipmaps(target, internalFormat, width, height, format, type, pixels);
}

void LBeamscapeGl::EnableClientState(GLenum array) { glEnableClientState(array); }
void LBeamscapeGl::DisableClientState(GLenum array) { glDisableClientState(array); }
// For an array in client memory only the address is kept, so the data must stay alive until
// DrawArrays has read it. A stride of 0 means tightly packed.
void LBeamscapeGl::VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
  glVertexPointer(size, type, stride, pointer);
}
void LBeamscapeGl::ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
  glColorPointer(size, type, stride, pointer);
}
void LBeamscapeGl::TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
  glTexCoordPointer(size, type, stride, pointer);
}
void LBeamscapeGl::DrawArrays(GLenum mode, GLint first, GLsizei count) { glDrawArrays(mode, first, count); }

// Up to End only vertex data may be sent; a state change such as BindTexture is an error there.
// Colour and texture coordinates must precede the vertex they apply to.
void LBeamscapeGl::Begin(GLenum mode) { glBegin(mode); }
void LBeamscapeGl::End() { glEnd(); }
void LBeamscapeGl::Vertex2f(GLfloat x, GLfloat y) { glVertex2f(x, y); }
void LBeamscapeGl::Vertex3f(GLfloat x, GLfloat y, GLfloat z) { glVertex3f(x, y, z); }
void LBeamscapeGl::TexCoord2f(GLfloat s, GLfloat t) { glTexCoord2f(s, t); }
void LBeamscapeGl::TexCoord3f(GLfloat s, GLfloat t, GLfloat r) { glTexCoord3f(s, t, r); }
void LBeamscapeGl::Color3f(GLfloat r, GLfloat g, GLfloat b) { glColor3f(r, g, b); }
void LBeamscapeGl::Color3ub(GLubyte r, GLubyte g, GLubyte b) { glColor3ub(r, g, b); }
