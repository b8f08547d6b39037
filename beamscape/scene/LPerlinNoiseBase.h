#pragma once
// The common part of the fog-noise volumes: the size of the volume (0 in every dimension while it
// is empty) and the cancel callback of a computation.

#include <cstdint>

class LPerlinNoiseCallback;

class LPerlinNoiseBase {
public:
  LPerlinNoiseBase() = default;
  virtual ~LPerlinNoiseBase() = default;
  LPerlinNoiseBase(const LPerlinNoiseBase&) = delete;
  LPerlinNoiseBase& operator=(const LPerlinNoiseBase&) = delete;

  bool SetSize(std::int32_t width, std::int32_t height, std::int32_t depth);
  void ClearSize();
  // Not owned; null for none.
  void SetCallback(LPerlinNoiseCallback* callback) { m_callback = callback; }

  std::int32_t Width() const { return m_width; }
  std::int32_t Height() const { return m_height; }
  std::int32_t Depth() const { return m_depth; }

protected:
  std::int32_t m_width { 0 };
  std::int32_t m_height { 0 };
  std::int32_t m_depth { 0 };
  LPerlinNoiseCallback* m_callback { nullptr };
};
