#pragma once
// LBeamscapeGlRecorder: a GL call table for tests. Every call still reaches the driver (Mesa
// through the real table), and the recorder counts what was asked: calls by name, primitive
// lists by primitive (glBegin brackets and glDrawArrays lists alike), vertices, the vertex-array
// draws, texture binds and uploads with their target, formats, size and the filters in force.
// It keeps the array pointers it was given, so that a test can read the vertices of a list
// while it is drawn (DrawArrays) without the recorder copying every vertex of every frame. It can also make the driver look different: another GL_RENDERER,
// another line-width range, a smaller answer to the 3-D proxy query, or no glTexImage3D at all.
//
// Thread: the thread on which the window's context is current.

#include <map>
#include <string>
#include <vector>

#include "beamscape/scene/LBeamscapeGl.h"

class LBeamscapeGlRecorder : public LBeamscapeGl {
public:
  // One texture image given to the driver (glTexImage2D, glTexImage3D or gluBuild2DMipmaps;
  // proxy queries are not uploads).
  struct Upload {
    GLenum target { 0 };
    GLuint name { 0 }; // bound at the time
    GLint internalFormat { 0 };
    GLenum format { 0 };
    int width { 0 };
    int height { 0 };
    int depth { 0 };
    GLint minFilter { 0 }; // as last set for the bound texture; 0 when never set
    GLint magFilter { 0 };
    bool mipmaps { false };
  };

  explicit LBeamscapeGlRecorder(LBeamscapeGl& driver = LBeamscapeGl::Mesa()) : m_driver(driver) {}

  // Forgets what was recorded; the answers stay.
  void ClearRecord();
  int Calls(const std::string& name) const;
  int Brackets(GLenum mode) const;
  // Uploads of a given target (0: all).
  int UploadCount(GLenum target = 0) const;

  // ---- answers; each empty or zero leaves the driver's own
  std::string renderer;
  bool lineWidthRangeSet { false };
  GLfloat lineWidthRange[2] { 0, 0 };
  // The edge the GL_PROXY_TEXTURE_3D query answers for width, height and depth; 0: the driver's.
  GLint proxyEdge { 0 };
  bool noTexImage3D { false };

  // One glDrawArrays.
  struct ArrayDraw {
    GLenum mode { 0 };
    int first { 0 };
    int count { 0 };
  };
  // One vertex of the arrays now pointed at (float arrays only; the missing parts 0): valid while
  // the arrays are, that is inside DrawArrays. False when no float array of positions is set.
  struct ArrayVertex {
    float x { 0 }, y { 0 }, z { 0 };
    float r { 0 }, g { 0 }, b { 0 };
    float s { 0 }, t { 0 }, p { 0 };
  };
  bool ReadArrayVertex(int index, ArrayVertex& vertex) const;

  // ---- the record
  std::map<std::string, int> calls;
  std::map<GLenum, int> brackets;
  int vertices { 0 };
  std::vector<ArrayDraw> arrayDraws;
  std::vector<std::pair<GLenum, GLuint>> binds;
  std::vector<Upload> uploads;

  void Enable(GLenum capability) override;
  void Disable(GLenum capability) override;
  void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) override;
  void ClearDepth(GLclampd depth) override;
  void Clear(GLbitfield mask) override;
  void DepthFunc(GLenum function) override;
  void ShadeModel(GLenum mode) override;
  void BlendFunc(GLenum source, GLenum destination) override;
  void LineWidth(GLfloat width) override;
  void Hint(GLenum target, GLenum mode) override;
  void PixelStorei(GLenum name, GLint value) override;
  const char* GetString(GLenum name) override;
  void GetFloatv(GLenum name, GLfloat* values) override;
  void GetIntegerv(GLenum name, GLint* values) override;
  GLenum GetError() override;
  PROC GetProcAddress(const char* name) override;
  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) override;
  void MatrixMode(GLenum mode) override;
  void LoadIdentity() override;
  void Translatef(GLfloat x, GLfloat y, GLfloat z) override;
  void Perspective(GLdouble fieldOfView, GLdouble aspect, GLdouble zNear, GLdouble zFar) override;
  void GenTextures(GLsizei count, GLuint* names) override;
  void DeleteTextures(GLsizei count, const GLuint* names) override;
  void BindTexture(GLenum target, GLuint name) override;
  void TexParameteri(GLenum target, GLenum name, GLint value) override;
  void GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value) override;
  void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) override;
  void TexImage3D(PROC entry, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels) override;
  GLint Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       const void* pixels) override;
  void EnableClientState(GLenum array) override;
  void DisableClientState(GLenum array) override;
  void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
  void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
  void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
  void DrawArrays(GLenum mode, GLint first, GLsizei count) override;
  void Begin(GLenum mode) override;
  void End() override;
  void Vertex2f(GLfloat x, GLfloat y) override;
  void Vertex3f(GLfloat x, GLfloat y, GLfloat z) override;
  void TexCoord2f(GLfloat s, GLfloat t) override;
  void TexCoord3f(GLfloat s, GLfloat t, GLfloat r) override;
  void Color3f(GLfloat r, GLfloat g, GLfloat b) override;
  void Color3ub(GLubyte r, GLubyte g, GLubyte b) override;

private:
  struct Filters {
    GLint min { 0 };
    GLint mag { 0 };
  };

  void Count(const char* name) { ++calls[name]; }
  void Record(GLenum target, GLint internalFormat, GLenum format, int width, int height, int depth, bool mipmaps);

  // An array pointer as the driver was given it.
  struct Pointer {
    GLint size { 0 };
    GLenum type { 0 };
    GLsizei stride { 0 };
    const void* data { nullptr };
  };
  static bool ReadFloats(const Pointer& pointer, int index, float* out, int room);

  LBeamscapeGl& m_driver;
  Pointer m_vertexPointer;
  Pointer m_colourPointer;
  Pointer m_texCoordPointer;
  // The texture bound per target, and the filters set per texture name.
  std::map<GLenum, GLuint> m_bound;
  std::map<GLuint, Filters> m_filters;
};
