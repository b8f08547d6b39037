#pragma once
// LBeamscapeSceneBuilder: the geometry of the scene drawing and the vertices it makes. It holds
// the view (half extents, pixel size), the geometry of the run being drawn (projected picture,
// fog, beams, figures), the fog's drift and rotation, the figure tables and the scanner spots,
// and turns DSP images into the vertex lists of their four passes: fog sheets, dwell beams, the
// projected picture and the figure tables.
//
// The visualisation window is one (its test figures and spots are built through it); each image
// of a frame is built by a builder of its own, a copy of the window's view and parameters, on
// the shared task pool. The primitives append to the current vertex list with the current colour
// and texture coordinate, the way glColor/glTexCoord/glVertex would, so that a list drawn with
// glDrawArrays gives the pixels the same calls in immediate mode would give.
//
// Spots: the window's builder collects scanner origins into its spot table directly. An image's
// builder cannot (the table's order is that of the frame's images), so it notes every origin it
// looks up and the brightest colour sent to it (spot marks); the window plays the marks into its
// table in image order, which gives the table it would have had.
//
// Thread: a builder is used by one thread at a time. While images are built, the parameters it
// points at are only read and the user-interface thread waits.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "beamscape/scene/LBeamscapeVertexArray.h"
#include "beamscape/scene/LPointFigureTable.h"
#include "platform/gl/WinGL.h"
#include "showfile/LBeamParamSet.h"
#include "showfile/LChannelParams.h"
#include "showfile/LChannelParamsTable.h"
#include "showfile/LDspImage.h"
#include "showfile/LScanPoint.h"
#include "system/defines/amem/AMem.h"

class LBeamscapePars;

class LBeamscapeSceneBuilder {
public:
  static constexpr int kSpots = 32;
  static constexpr int kPointBufferPoints = 131072;
  static constexpr int kRefBufferRefs = 1024;
  // Texture slots the passes draw with: the spot, the fog volume and the beam profile.
  static constexpr int kSpotSlot = 2;
  static constexpr int kFogSlot = 3;
  static constexpr int kProfileSlot = 5;
  // Passes, pictures and figures fainter than this are not drawn.
  static constexpr float kVisible = 0.001f;
  static constexpr float kPi = 3.1415927f;

  // True when every value is finite: a transform made of them can be drawn.
  static bool AllFinite(std::initializer_list<float> values);

  // One scanner origin of the frame with the brightest colour sent out of it.
  struct Spot {
    float x { 0 }, y { 0 };
    float r { 0 }, g { 0 }, b { 0 };
    bool lit { false };
  };

  // One spot lookup of an image's builder: the origin, the brightest colour sent to its spot
  // while it was current, and whether any colour was.
  struct SpotMark {
    float x { 0 }, y { 0 };
    float r { 0 }, g { 0 }, b { 0 };
    bool lit { false };
  };

  // One primitive list: its vertices, the primitive, the texture slot it is drawn with and
  // whether it carries texture coordinates.
  struct Pass {
    LBeamscapeVertexArray vertices;
    GLenum mode { GL_TRIANGLES };
    int slot { 0 };
    bool texCoords { false };
  };

  enum { kFogPass = 0, kBeamPass = 1, kGraphicsPass = 2, kFigurePass = 3, kPasses = 4 };

  // What building one image gives, and the buffers it builds with (allocated on first use and
  // kept; when one cannot be had, the passes that need it draw nothing).
  struct ImagePasses {
    Pass passes[kPasses];
    std::vector<SpotMark> spotMarks;
    LDspImageInfo info;
    AMem<LScanPoint> points;
    AMem<LDspBitmapRef> refs;
  };

  LBeamscapeSceneBuilder() = default;
  virtual ~LBeamscapeSceneBuilder() = default;
  LBeamscapeSceneBuilder(const LBeamscapeSceneBuilder&) = delete;
  LBeamscapeSceneBuilder& operator=(const LBeamscapeSceneBuilder&) = delete;

  // The view, fog state and parameters of another builder (the window's), for building images.
  void TakeViewFrom(const LBeamscapeSceneBuilder& other);

  // The four passes of one image: the scanner simulation without and with simulation, and the
  // lists each pass draws. Spot lookups become out.spotMarks.
  void BuildImage(const LDspImage& image, const LChannelParamsTable& table, ImagePasses& out);

  // ---- geometry of a run's beam set, each running the one before it first. False when the
  // sizes make the geometry non-finite (a zero size); nothing of that set is drawn then.
  bool ComputeGraphicsTransform(const LChannelParams& record, const LBeamParamSet& set);
  bool ComputeFogTransform(const LChannelParams& record, const LBeamParamSet& set);
  bool ComputeBeamTransform(const LChannelParams& record, const LBeamParamSet& set);
  bool ComputeFigureTransform(const LChannelParams& record, const LBeamParamSet& set);
  // The spot of the current origin becomes currentSpot (-1 when the table is full); an image's
  // builder notes the lookup instead.
  void FindSpot();
  // The spot of origin (x, y) becomes currentSpot, in the spot table.
  void FindSpotAt(float x, float y);
  // The current spot (if any) takes the brighter of its colour and this one, and is lit.
  void LightCurrentSpot(float r, float g, float b);
  // An image's spot marks into the spot table, in their order.
  void PlaySpotMarks(const std::vector<SpotMark>& marks);
  // The current colour: a byte colour times intensity / 255, its brightest channel at most 1;
  // toSpot also lightens the current spot.
  void SetBeamColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, float intensity, bool toSpot);
  // That colour, without changing the current one.
  static void BeamColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, float intensity, float* colour);
  void SetScaledColour(float r, float g, float b, float s);
  // The current texture coordinate: the fog texture's coordinate of a world point (a flat fog
  // uses the first two).
  void FogTexCoord(float x, float y, float z);
  // The far edge of a fog sheet between image points a and b: where their beams meet the far
  // plane. An edge that is a point (the scanner stood still) leaves the sheet without area.
  struct FarEdge {
    float ax, ay, bx, by;
    bool IsPoint() const { return ax == bx && ay == by; }
  };
  FarEdge FarEdgeOf(float ax, float ay, float bx, float by) const
  {
    return { ax * farScaleX + farOffsetX, ay * farScaleY + farOffsetY, bx * farScaleX + farOffsetX,
             by * farScaleY + farOffsetY };
  }
  // ---- primitives, appended to the current list
  // Fog sheets from the origin to the far plane, between image points a and b.
  void DrawFogTriangle(float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                       float i0, float i1);
  void DrawFogQuad(float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g, std::uint8_t b, float i0,
                   float i1);
  // A dwell beam from the origin through image point (u, v); (r, g, b) a colour sum, s its weight.
  void DrawBeam(bool enhanced, float u, float v, float r, float g, float b, float s);
  // A segment of the projected picture between image points.
  void DrawGraphicsSegment(bool enhanced, float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g,
                           std::uint8_t b, float i0, float i1);
  // A figure segment between world points in the plane z.
  void DrawFigureSegment(bool enhanced, float ax, float ay, float bx, float by, float z, std::uint8_t r,
                         std::uint8_t g, std::uint8_t b);
  // A parameter p over a value v that comes with the data.
  static float Combine(float p, float v) { return p <= 1.0f ? p * v : v + (p - 1.0f); }

  // ---- the current list, colour and texture coordinate (as glColor and glTexCoord leave them)
  void SetColour(float r, float g, float b)
  {
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
  }
  void TexCoord2(float s, float t)
  {
    m_texCoord[0] = s;
    m_texCoord[1] = t;
    m_texCoord[2] = 0.0f;
  }
  void TexCoord3(float s, float t, float p)
  {
    m_texCoord[0] = s;
    m_texCoord[1] = t;
    m_texCoord[2] = p;
  }
  void Vertex(float x, float y, float z)
  {
    if (m_out)
      m_out->Append({ x, y, z, m_colour[0], m_colour[1], m_colour[2], m_texCoord[0], m_texCoord[1], m_texCoord[2] });
  }
  // The list the primitives go to (not owned; null: they go nowhere).
  void SetOutput(LBeamscapeVertexArray* out) { m_out = out; }

  // ---- the parameters drawn with (not owned; the window's own record)
  const LBeamscapePars* sceneParameters { nullptr };
  // ---- view geometry, written with the viewport
  float halfWidth { 1 };
  float halfHeight { 1 };
  float pixelSize { 0 };
  // ---- geometry of the run of points being drawn
  float graphicsIntensity { 0 };
  float graphicsScaleX { 0 }, graphicsScaleY { 0 };
  float graphicsOffsetX { 0 }, graphicsOffsetY { 0 };
  float graphicsDepth { 0 };
  float fogNear { 0 }, fogFar { 0 };
  float farScaleX { 0 }, farScaleY { 0 };
  float farOffsetX { 0 }, farOffsetY { 0 };
  float farDepth { 1 };
  float originX { 0 }, originY { 0 }, originZ { 0 };
  float beamNear { 0 }, beamFar { 0 };
  int beamRepeat { 0 };
  float figureIntensity { 0 };
  float fogRotCache { 0 }, fogRotSin { 0 }, fogRotCos { 1 };
  // ---- the fog drift and whether the fog texture is a volume (three coordinates)
  float fogPhase[3] { 0, 0, 0 };
  bool fogVolume { false };
  // ---- the spot table of the frame
  Spot spots[kSpots] {};
  int spotCount { 0 };
  int currentSpot { -1 };
  // ---- the point figure tables: A (eight figures) and B (twenty)
  LPointFigureTable figureTableA { 1 };
  LPointFigureTable figureTableB { 2 };

protected:
  // The passes over an image's scan points and bitmap references, into out.
  void BuildFogPass(const LScanPoint* points, int count, const LChannelParamsTable& table, Pass& out);
  void BuildBeamPass(const LScanPoint* points, int count, const LChannelParamsTable& table, Pass& out);
  void BuildGraphicsPass(const LScanPoint* points, int count, float averageDwell, const LChannelParamsTable& table,
                         Pass& out);
  void BuildFigurePass(const LDspBitmapRef* refs, int count, const LChannelParamsTable& table, Pass& out);

  const LBeamscapePars& Pars() const { return *sceneParameters; }

  // Segments from a to b with a colour and two intensities, gathered to be built four side by
  // side: the projected picture's enhanced segments drawn with the beam profile (the arithmetic
  // of DrawGraphicsSegment lane by lane, so the vertices are the same; the transform must not
  // change between QueueProfileSegment and the flush) and an image's fog sheets.
  struct SegmentQueue {
    static constexpr int kLanes = 4;
    float ax[kLanes], ay[kLanes], bx[kLanes], by[kLanes], i0[kLanes], i1[kLanes];
    std::uint8_t r[kLanes], g[kLanes], b[kLanes];
    int count { 0 };

    // True when the queue is full.
    bool Add(float ax_, float ay_, float bx_, float by_, std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, float i0_,
             float i1_)
    {
      const int k = count;
      ax[k] = ax_;
      ay[k] = ay_;
      bx[k] = bx_;
      by[k] = by_;
      r[k] = r_;
      g[k] = g_;
      b[k] = b_;
      i0[k] = i0_;
      i1[k] = i1_;
      return ++count == kLanes;
    }
    // Lanes from used on repeat the first one, to be worked out but not used.
    void RepeatFirst(int used)
    {
      for (int k = used; k < kLanes; ++k) {
        ax[k] = ax[0];
        ay[k] = ay[0];
        bx[k] = bx[0];
        by[k] = by[0];
        r[k] = r[0];
        g[k] = g[0];
        b[k] = b[0];
        i0[k] = i0[0];
        i1[k] = i1[0];
      }
    }
  };
  void QueueProfileSegment(SegmentQueue& queue, float ax, float ay, float bx, float by, std::uint8_t r,
                           std::uint8_t g, std::uint8_t b, float i0, float i1)
  {
    if (queue.Add(ax, ay, bx, by, r, g, b, i0, i1))
      FlushProfileSegments(queue);
  }
  void FlushProfileSegments(SegmentQueue& queue);

  // Fog sheets as triangles (DrawFogTriangle) for a run's points [first, end) with the current
  // transform, oversampled as the parameters ask. fast, in an image's builder: FogSheetsOfRun,
  // with the same vertices, colours and marks as a result.
  void FogTrianglesOfRun(const LScanPoint* points, int first, int end, bool fast);
  // The sheets four side by side (with SSE2), n steps to a sheet; what stays the same over the
  // run (the origin's vertex, the far plane's first texture coordinate, the spot mark) is worked
  // out once.
  void FogSheetsOfRun(const LScanPoint* points, int first, int end, int n);
  // Where spot lookups are noted (null: the spot table itself).
  void SetSpotMarks(std::vector<SpotMark>* marks) { m_spotMarks = marks; }

private:
  LBeamscapeVertexArray* m_out { nullptr };
  float m_colour[3] { 0, 0, 0 };
  float m_texCoord[3] { 0, 0, 0 };
  // Where an image's builder notes its spot lookups (null: the spot table itself).
  std::vector<SpotMark>* m_spotMarks { nullptr };
};
