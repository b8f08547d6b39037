#pragma once
// Helpers for the overlay and input tests: a recorder that also keeps the 2-D vertices and
// colours of each glBegin bracket, the frame read back from the driver, and PNG files of frames
// for the golden-image comparisons.
//
// Golden images: a test that compares with tests/beamscape/window/golden/<name>.png writes the frame it
// rendered beside the build as <name>.actual.png. To regenerate the golden images after a
// deliberate change, run the test program with NZQ_UPDATE_GOLDEN=1 in the environment (it then
// writes the golden files into the source tree), look at every image, and commit them.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "beamscape/scene/LBeamscapeGlRecorder.h"

// A recorder that keeps every Vertex2f with the colour in force, per bracket.
class VertexRecorder : public LBeamscapeGlRecorder {
public:
  struct Vertex {
    float x, y;
    float r, g, b;
  };
  struct Bracket {
    GLenum mode;
    std::vector<Vertex> vertices;
  };
  void Begin(GLenum mode) override
  {
    shapes.push_back({ mode, {} });
    LBeamscapeGlRecorder::Begin(mode);
  }
  void Vertex2f(GLfloat x, GLfloat y) override
  {
    if (!shapes.empty())
      shapes.back().vertices.push_back({ x, y, m_r, m_g, m_b });
    LBeamscapeGlRecorder::Vertex2f(x, y);
  }
  void Color3f(GLfloat r, GLfloat g, GLfloat b) override
  {
    m_r = r;
    m_g = g;
    m_b = b;
    LBeamscapeGlRecorder::Color3f(r, g, b);
  }
  void Color3ub(GLubyte r, GLubyte g, GLubyte b) override
  {
    m_r = float(r) / 255.0f;
    m_g = float(g) / 255.0f;
    m_b = float(b) / 255.0f;
    LBeamscapeGlRecorder::Color3ub(r, g, b);
  }
  std::vector<Bracket> shapes;

private:
  float m_r { 1 }, m_g { 1 }, m_b { 1 };
};

// An RGB frame, rows top-down.
struct Frame {
  int width { 0 };
  int height { 0 };
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
};

// The current context's back buffer (after rendering, before a swap).
inline Frame ReadFrame(int width, int height)
{
  Frame frame;
  frame.width = width;
  frame.height = height;
  std::vector<unsigned char> bottomUp(std::size_t(width) * std::size_t(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  frame.rgb.resize(bottomUp.size());
  const std::size_t row = std::size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(&bottomUp[std::size_t(height - 1 - y) * row], row, &frame.rgb[std::size_t(y) * row]);
  return frame;
}

inline bool WritePng(const std::string& path, const Frame& frame)
{
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y)
    png_write_row(png, const_cast<png_bytep>(frame.At(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

inline bool ReadPng(const std::string& path, Frame& frame)
{
  png_image image {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGB;
  frame.width = int(image.width);
  frame.height = int(image.height);
  frame.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// Compares a frame with its golden image: a pixel differs when a channel is off by more than
// channelTolerance; at most maxDifferingShare of the pixels may differ (the rasteriser's
// rounding moves single edge pixels between driver versions).
inline void ExpectMatchesGolden(const Frame& frame, const std::string& name, int channelTolerance = 48,
                                double maxDifferingShare = 0.01)
{
  const std::string golden = std::string(NZQ_SOURCE_DIR) + "/tests/beamscape/window/golden/" + name + ".png";
  WritePng(name + ".actual.png", frame);
  if (std::getenv("NZQ_UPDATE_GOLDEN")) {
    ASSERT_TRUE(WritePng(golden, frame)) << golden;
    return;
  }
  Frame expected;
  ASSERT_TRUE(ReadPng(golden, expected)) << "no golden image " << golden;
  ASSERT_EQ(expected.width, frame.width);
  ASSERT_EQ(expected.height, frame.height);
  int differing = 0;
  for (std::size_t i = 0; i < frame.rgb.size(); i += 3) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int(frame.rgb[i + std::size_t(c)]) - int(expected.rgb[i + std::size_t(c)])) > channelTolerance) {
        ++differing;
        break;
      }
    }
  }
  const double share = double(differing) / double(frame.width * frame.height);
  EXPECT_LE(share, maxDifferingShare) << name << ": " << differing << " pixels differ (see " << name << ".actual.png)";
}
