#pragma once
// LPointFigureTable: small line figures that the scene drawing can put at an image point, as
// 2-D polylines over a fixed set of 32 vertices. A figure is eight 16-bit words, each 0xFF00 OR
// a vertex index; the word 0xFF00 (vertex 0) ends it, so a figure has at most seven vertices.
//
// The window owns two tables: A (mode 1, eight figures) and B (mode 2, twenty figures); mode 0
// is empty. A bitmap reference's figure index at or above the figure count draws nothing.
// Built once, then only read (UI thread).

#include <cstdint>

class LPointFigureTable {
public:
  struct Vertex {
    float x;
    float y;
  };

  static constexpr std::int32_t kMaxVertices = 64;
  static constexpr std::int32_t kMaxFigures = 64;
  static constexpr std::int32_t kFigureWords = 8;
  // High byte of every figure word; the word with vertex 0 ends a figure.
  static constexpr std::uint16_t kWordMark = 0xFF00;
  static constexpr std::uint16_t kEndWord = kWordMark;

  explicit LPointFigureTable(std::int32_t mode);

  std::int32_t VertexCount() const { return m_vertexCount; }
  const Vertex* Vertices() const { return m_vertices; }
  std::int32_t FigureCount() const { return m_figureCount; }
  // The eight words of a figure; index below kMaxFigures.
  const std::uint16_t* Figure(std::int32_t index) const { return m_figures[index]; }

private:
  Vertex m_vertices[kMaxVertices] {};
  std::int32_t m_vertexCount { 0 };
  std::uint16_t m_figures[kMaxFigures][kFigureWords] {};
  std::int32_t m_figureCount { 0 };
};
