// The projected picture's enhanced segments with the beam profile, built four side by side,
// against the same segments drawn one by one.

#include "beamscape/scene/LBeamscapeSceneBuilder.h"

#include <cstring>

#include <gtest/gtest.h>

#include "beamscape/params/LBeamscapePars.h"

namespace {

class Builder : public LBeamscapeSceneBuilder {
public:
  using LBeamscapeSceneBuilder::FlushProfileSegments;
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

} // namespace
