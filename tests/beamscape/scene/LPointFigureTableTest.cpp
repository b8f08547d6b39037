#include "beamscape/scene/LPointFigureTable.h"

#include <vector>

#include <gtest/gtest.h>


namespace {

// The vertex indices of a figure, up to its end word.
std::vector<int> Vertices(const LPointFigureTable& table, int figure)
{
  std::vector<int> out;
  for (int w = 0; w < LPointFigureTable::kFigureWords; ++w) {
    const std::uint16_t word = table.Figure(figure)[w];
    EXPECT_EQ(word & 0xFF00, 0xFF00);
    if (word == LPointFigureTable::kEndWord)
      return out;
    out.push_back(word & 0xFF);
  }
  ADD_FAILURE() << "figure " << figure << " has no end word";
  return out;
}

TEST(LPointFigureTable, ModesGiveTheirVerticesAndFigures)
{
  const LPointFigureTable none(0), a(1), b(2), other(7);
  EXPECT_EQ(none.VertexCount(), 0);
  EXPECT_EQ(none.FigureCount(), 0);
  EXPECT_EQ(b.VertexCount(), 32);
  EXPECT_EQ(b.FigureCount(), 20);
  EXPECT_EQ(a.VertexCount(), 32);
  EXPECT_EQ(a.FigureCount(), 8);
  EXPECT_EQ(other.FigureCount(), 8);

  EXPECT_EQ(Vertices(b, 16), std::vector<int>({ 1, 21, 8, 11 }));
  EXPECT_EQ(Vertices(b, 0), std::vector<int>({ 1, 18, 2, 21 }));
  EXPECT_EQ(Vertices(b, 19), std::vector<int>({ 1, 25, 9, 22 }));
  // Table A holds B's figures 4, 7, 10, 13, 6, 9, 12, 15: the pairs apply in order, so a
  // destination that is also a later source is read before it is overwritten.
  const int sources[] = { 4, 7, 10, 13, 6, 9, 12, 15 };
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Vertices(a, i), Vertices(b, sources[i])) << i;
  EXPECT_EQ(Vertices(a, 4), std::vector<int>({ 1, 24, 4, 12 }));
}

TEST(LPointFigureTable, VertexPositions)
{
  const LPointFigureTable b(2);
  const LPointFigureTable::Vertex* v = b.Vertices();
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[1].y, 0.5f);
  EXPECT_FLOAT_EQ(v[2].x, -0.9f);
  EXPECT_FLOAT_EQ(v[9].x, 0.9f);
  EXPECT_EQ(v[5].y, -1.0f);
  // Vertex 11, the end of B's figure 16, lies outside the upper row's span.
  EXPECT_EQ(v[11].x, 3.0f);
  EXPECT_EQ(v[11].y, 1.5f);
  // The upper row at the fortieths 0, 4, 5, 6, 10 ... 36, 40 of -1.5 ... 1.5.
  const int fortieths[] = { 0, 4, 5, 6, 10, 11, 12, 16, 17, 18, 22, 23, 24, 28, 29, 30, 34, 35, 36, 40 };
  for (int i = 0; i < 20; ++i) {
    EXPECT_NEAR(v[12 + i].x, -1.5 + 3.0 * fortieths[i] / 40.0, 1e-6) << i;
    EXPECT_EQ(v[12 + i].y, 1.5f);
  }
}

} // namespace
