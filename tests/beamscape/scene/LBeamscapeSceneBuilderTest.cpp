// The projected picture's enhanced segments with the beam profile, built four side by side, and
// an image's fog sheets built a run at a time, against the same drawn one by one.

#include "beamscape/scene/LBeamscapeSceneBuilder.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/params/LBeamscapePars.h"

namespace {

class Builder : public LBeamscapeSceneBuilder {
public:
  using LBeamscapeSceneBuilder::FlushProfileSegments;
  using LBeamscapeSceneBuilder::FogTrianglesOfRun;
  using LBeamscapeSceneBuilder::SetSpotMarks;
  using LBeamscapeSceneBuilder::QueueProfileSegment;
  using LBeamscapeSceneBuilder::SegmentQueue;

  explicit Builder(const LBeamscapePars& pars)
  {
    sceneParameters = &pars;
    pixelSize = 0.0031f;
    graphicsScaleX = 0.71f;
    graphicsScaleY = -0.53f;
    graphicsOffsetX = 0.013f;
    graphicsOffsetY = -0.27f;
    graphicsDepth = 0.37f;
  }
};

struct PictureSegment {
  float ax, ay, bx, by;
  std::uint8_t r, g, b;
  float i0, i1;
};

// Vertex by vertex, bit for bit (a zero's sign included).
void ExpectSameVertices(const LBeamscapeVertexArray& one, const LBeamscapeVertexArray& four, const char* what)
{
  ASSERT_EQ(one.Count(), four.Count()) << what;
  for (int i = 0; i < one.Count(); ++i)
    ASSERT_EQ(std::memcmp(&one.Data()[i], &four.Data()[i], sizeof(LBeamscapeVertex)), 0) << what << ", vertex " << i;
}

TEST(LBeamscapeSceneBuilder, ProfileSegmentsBuiltSideBySideAreTheSegmentsDrawnOneByOne)
{
  const PictureSegment segments[] = {
    { -0.5f, 0.25f, 0.75f, -0.125f, 255, 40, 10, 0.6f, 0.9f },  // two colours
    { 0.3f, 0.3f, 0.3f, 0.3f, 255, 255, 255, 1.0f, 1.0f },      // ends where it starts: nothing
    { 0.1f, 0.1f, 0.10000004f, 0.1f, 20, 200, 90, 0.5f, 0.2f },  // too short to have a direction
    { 0.9f, -0.9f, -0.9f, 0.9f, 0, 0, 255, 0.8f, 0.8f },         // one colour at both ends
    { -0.2f, 0.0f, 0.2f, 0.0f, 255, 128, 1, 3.0f, 7.5f },        // brighter than 1: scaled down
    { 0.0f, -0.4f, 0.0f, 0.4f, 5, 6, 7, 0.0f, 0.3f },            // dark start
    { 0.6f, 0.6f, -0.6f, -0.1f, 90, 90, 90, 0.25f, 0.0f },       // dark end
  };
  const int total = int(sizeof(segments) / sizeof(segments[0]));
  for (const bool cap : { false, true })
    for (const bool cap2 : { false, true })
      for (int n = 1; n <= total; ++n) {
        LBeamscapePars pars;
        pars.o_beam_profile = true;
        pars.o_beam_cap = cap;
        pars.o_beam_cap2 = cap2;
        pars.o_line_width = 3.0f;
        pars.o_beam_line_width = 1.5f;
        pars.o_graphics_size_x = 1.0f;
        pars.o_graphics_size_y = 0.75f;
        pars.o_graphics_passes = 3;
        Builder one(pars), four(pars);
        LBeamscapeVertexArray byOne, byFour;
        one.SetOutput(&byOne);
        four.SetOutput(&byFour);
        Builder::SegmentQueue queue;
        for (int k = 0; k < n; ++k) {
          const PictureSegment& s = segments[k];
          one.DrawGraphicsSegment(true, s.ax, s.ay, s.bx, s.by, s.r, s.g, s.b, s.i0, s.i1);
          four.QueueProfileSegment(queue, s.ax, s.ay, s.bx, s.by, s.r, s.g, s.b, s.i0, s.i1);
        }
        four.FlushProfileSegments(queue);
        // The colour and texture coordinate left current, as a vertex drawn next takes them.
        one.Vertex(0.0f, 0.0f, 0.0f);
        four.Vertex(0.0f, 0.0f, 0.0f);
        const std::string what = "cap " + std::to_string(cap) + ", cap2 " + std::to_string(cap2) + ", " +
                                 std::to_string(n) + " segments";
        ExpectSameVertices(byOne, byFour, what.c_str());
      }
}

LScanPoint FogPoint(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, float i0, float i1)
{
  return { .x = std::int16_t(x), .y = std::int16_t(y), .red = r, .green = g, .blue = b, .intensityStart = i0,
           .intensityEnd = i1 };
}

TEST(LBeamscapeSceneBuilder, FogSheetsBuiltARunAtATimeAreTheSheetsDrawnOneByOne)
{
  const std::vector<LScanPoint> points = {
    FogPoint(1000, -2000, 255, 0, 0, 0.5f, 0.5f),     // one intensity
    FogPoint(9000, 4000, 0, 0, 0, 0.9f, 0.9f),        // dark: no sheet
    FogPoint(-7000, 12000, 30, 200, 90, 0.0f, 0.0f),  // no intensity: no sheet
    FogPoint(-3000, 5000, 30, 200, 90, 0.2f, 0.8f),   // two intensities: oversampled
    FogPoint(-3000, 5000, 255, 255, 255, 0.7f, 0.4f), // still: a far edge that is a point
    FogPoint(-3000, -9000, 90, 90, 90, 0.6f, 0.6f),   // straight down: the same x, not still
    FogPoint(20000, -15000, 255, 128, 1, 6.0f, 9.5f), // brighter than 1: scaled down
    FogPoint(-32768, 32767, 10, 20, 30, 0.3f, 0.3f),  // the corner of the image
  };
  struct Case {
    bool volume;
    int oversample;
    float rotation;
    bool withMark;
  } cases[] = {
    { true, 3, 0.0f, true }, { true, 1, 30.0f, true }, { false, 4, -75.0f, true },
    { false, 0, 0.0f, false }, { true, 2, 12.5f, false },
  };
  // Every stretch of the points, so that runs without a sheet and runs that end on a still
  // point are among them.
  const int count = int(points.size());
  for (const Case& c : cases)
    for (int first = 0; first < count; ++first)
      for (int end = first + 1; end <= count; ++end) {
        LBeamscapePars pars;
        pars.o_fog_rot = c.rotation;
        pars.o_fog_scale = 0.8f;
        pars.o_fog_scale_x = 1.3f;
        pars.o_fog_scale_y = 0.7f;
        pars.o_fog_scale_z = 2.1f;
        pars.o_fog_oversample = c.oversample;
        Builder one(pars), run(pars);
        std::vector<LBeamscapeSceneBuilder::SpotMark> oneMarks, runMarks;
        LBeamscapeVertexArray byOne, byRun;
        for (Builder* b : { &one, &run }) {
          b->fogNear = 1.7f;
          b->fogFar = 0.35f;
          b->originX = 0.05f;
          b->originY = -0.6f;
          b->farScaleX = 1.9f;
          b->farScaleY = -1.4f;
          b->farOffsetX = 0.11f;
          b->farOffsetY = -0.8f;
          b->fogPhase[0] = 0.25f;
          b->fogPhase[1] = -0.5f;
          b->fogPhase[2] = 0.125f;
          b->fogVolume = c.volume;
        }
        if (c.withMark) {
          LBeamscapeSceneBuilder::SpotMark mark;
          mark.r = 0.1f;
          oneMarks.push_back(mark);
          runMarks.push_back(mark);
        }
        one.SetSpotMarks(&oneMarks);
        run.SetSpotMarks(&runMarks);
        one.SetOutput(&byOne);
        run.SetOutput(&byRun);
        one.FogTrianglesOfRun(points.data(), first, end, false);
        run.FogTrianglesOfRun(points.data(), first, end, true);
        one.Vertex(0.0f, 0.0f, 0.0f);
        run.Vertex(0.0f, 0.0f, 0.0f);
        const std::string what = "volume " + std::to_string(c.volume) + ", oversample " +
                                 std::to_string(c.oversample) + ", rotation " + std::to_string(c.rotation) +
                                 ", points " + std::to_string(first) + " to " + std::to_string(end);
        ExpectSameVertices(byOne, byRun, what.c_str());
        ASSERT_EQ(oneMarks.size(), runMarks.size()) << what;
        for (std::size_t i = 0; i < oneMarks.size(); ++i) {
          const LBeamscapeSceneBuilder::SpotMark& a = oneMarks[i];
          const LBeamscapeSceneBuilder::SpotMark& b = runMarks[i];
          const float colourA[] = { a.r, a.g, a.b }, colourB[] = { b.r, b.g, b.b };
          EXPECT_EQ(std::memcmp(colourA, colourB, sizeof(colourA)), 0) << what;
          EXPECT_EQ(a.lit, b.lit) << what;
        }
      }
}

} // namespace
