#pragma once
// LBeamscapeGl: the OpenGL calls of the visualisation window, as one small table. The window
// draws, sets its state and builds its textures only through the table it holds (LBeamscape::gl),
// so that a test can put a recording table in its place (LBeamscapeGlRecorder) and see what a
// frame or a texture build asked of the driver, or make the driver answer otherwise.
//
// This class is the real table: every call goes straight to the GL of the current context
// (Mesa's). One process-wide instance serves every window (Mesa()).
//
// Thread: the thread on which the window's context is current, the user-interface thread.

#include "platform/gl/WinGL.h"

class LBeamscapeGl {
public:
  LBeamscapeGl() = default;
  virtual ~LBeamscapeGl() = default;
  LBeamscapeGl(const LBeamscapeGl&) = delete;
  LBeamscapeGl& operator=(const LBeamscapeGl&) = delete;

  // The table that calls the driver.
  static LBeamscapeGl& Mesa();

  // ---- state
  virtual void Enable(GLenum capability);
  virtual void Disable(GLenum capability);
  virtual void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
  virtual void ClearDepth(GLclampd depth);
  virtual void Clear(GLbitfield mask);
  virtual void DepthFunc(GLenum function);
  virtual void ShadeModel(GLenum mode);
  virtual void BlendFunc(GLenum source, GLenum destination);
  virtual void LineWidth(GLfloat width);
  virtual void Hint(GLenum target, GLenum mode);
  virtual void PixelStorei(GLenum name, GLint value);

  // ---- queries
  virtual const char* GetString(GLenum name);
  virtual void GetFloatv(GLenum name, GLfloat* values);
  virtual void GetIntegerv(GLenum name, GLint* values);
  virtual GLenum GetError();
  // An extension entry point of the current context (wglGetProcAddress); null when the driver
  // has none of that name.
  virtual PROC GetProcAddress(const char* name);

  // ---- viewport and matrices
  virtual void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  virtual void MatrixMode(GLenum mode);
  virtual void LoadIdentity();
  virtual void Translatef(GLfloat x, GLfloat y, GLfloat z);
  // gluPerspective.
  virtual void Perspective(GLdouble fieldOfView, GLdouble aspect, GLdouble zNear, GLdouble zFar);

  // ---- textures
  virtual void GenTextures(GLsizei count, GLuint* names);
  virtual void DeleteTextures(GLsizei count, const GLuint* names);
  virtual void BindTexture(GLenum target, GLuint name);
  virtual void TexParameteri(GLenum target, GLenum name, GLint value);
  virtual void GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value);
  virtual void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                          GLenum format, GLenum type, const void* pixels);
  // glTexImage3D through the entry point that GetProcAddress("glTexImage3D") gave.
  virtual void TexImage3D(PROC entry, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                          GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels);
  // gluBuild2DMipmaps; 0 on success, a GLU error otherwise.
  virtual GLint Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                               GLenum type, const void* pixels);

  // ---- vertex arrays (OpenGL 1.1 client arrays): the scene's passes are drawn from lists, one
  // glDrawArrays each
  virtual void EnableClientState(GLenum array);
  virtual void DisableClientState(GLenum array);
  virtual void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
  virtual void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
  virtual void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
  virtual void DrawArrays(GLenum mode, GLint first, GLsizei count);

  // ---- immediate mode (pictures and text)
  virtual void Begin(GLenum mode);
  virtual void End();
  virtual void Vertex2f(GLfloat x, GLfloat y);
  virtual void Vertex3f(GLfloat x, GLfloat y, GLfloat z);
  virtual void TexCoord2f(GLfloat s, GLfloat t);
  virtual void TexCoord3f(GLfloat s, GLfloat t, GLfloat r);
  virtual void Color3f(GLfloat r, GLfloat g, GLfloat b);
  virtual void Color3ub(GLubyte r, GLubyte g, GLubyte b);
};
