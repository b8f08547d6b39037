#pragma once
// A visualisation window on real GL (the offscreen driver) whose calls go through a recorder, as
// the main window of a small application, so that the fog's progress box has an owner; the
// parameters and the texture builder's process-wide state are put back after every test.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/scene/LBeamscapeGlRecorder.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/framework/CWinApp.h"
#include "system/archive/LArchiveXString.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"

// The cache file body of a volume whose byte i is byte(i) (compact counts as the file has them).
template <typename Fn> std::string FogCacheBody(int width, int height, int depth, Fn byte)
{
  std::string out;
  const auto count = [&out](std::uint32_t v) {
    if (v < 254) {
      out += char(v);
    } else if (v <= 0xFFFF) {
      out += char(0xFE);
      out += char(v >> 8);
      out += char(v & 0xFF);
    } else {
      out += char(0xFF);
      for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
    }
  };
  count(0);
  count(0);
  count(std::uint32_t(width));
  count(std::uint32_t(height));
  count(std::uint32_t(depth));
  const std::int64_t n = std::int64_t(width) * height * depth;
  count(std::uint32_t(n));
  for (std::int64_t i = 0; i < n; ++i)
    out += char(byte(i));
  return out;
}

// Puts a volume into the process's fog volume, as a cache file would.
template <typename Fn> void FillGlobalFog(int width, int height, int depth, Fn byte)
{
  const std::string body = FogCacheBody(width, height, depth, byte);
  LArchiveXString<XAString<char>> in(body.data(), int(body.size()), false);
  LPerlinNoiseUChar::Global().Read(in);
  ASSERT_TRUE(LPerlinNoiseUChar::Global().HasData());
}

// No fog flags up, and a plane in the process's fog volume, so that window creations compute no
// fog (a test that needs another volume replaces it).
inline void ResetFogState()
{
  FillGlobalFog(256, 256, 1, [](std::int64_t i) { return static_cast<unsigned char>(i); });
  LBeamscape::fogCancelled = false;
  LBeamscape::fogFromStore = false;
  LBeamscape::fogRebuildActive = false;
  LBeamscape::fogComputing = false;
  LBeamscape::fogRebuildPending = false;
  LBeamscape::fogProgramFolder = nullptr;
}

class GlWindowTest : public testing::Test {
protected:
  void SetUp() override
  {
    m_app = std::make_unique<CWinApp>("GlWindowTest");
    m_app->m_pMainWnd = &m_parent;
    ResetFogState();
    BeforeCreation();
    ASSERT_NE(m_window.New<LBeamscape>(false), nullptr);
    W().gl = &m_gl;
    ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
    m_fogValidAtCreation = W().textures[3].valid;
    PumpMessages();
    m_creationCalls = m_gl.calls;
    m_gl.ClearRecord();
  }
  void TearDown() override
  {
    pin_driver_libraries();
    m_window.Clear();
    // The built-in parameters for the next test, and no fog state left behind.
    LBeamscapePars().SendToHandlers(kBeamscapeMaskAll);
    LBeamscapePars().SetAsDefaults();
    ResetFogState();
    m_app->m_pMainWnd = nullptr;
    m_app.reset();
  }
  // Runs before the window is created.
  virtual void BeforeCreation() {}
  LBeamscape& W() { return *m_window; }

  // Level 0 of a slot's texture as the driver holds it.
  std::vector<unsigned char> ReadBack(int slot, GLenum format, int bytesPerTexel)
  {
    const LBeamscape::Texture& t = W().textures[slot];
    std::vector<unsigned char> texels(std::size_t(t.allocatedWidth) * std::size_t(t.allocatedHeight) *
                                      std::size_t(t.allocatedDepth) * std::size_t(bytesPerTexel));
    EXPECT_TRUE(W().MakeCurrent());
    glBindTexture(t.target, t.name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.target, 0, format, GL_UNSIGNED_BYTE, texels.data());
    return texels;
  }

  ParentWindow m_parent;
  std::unique_ptr<CWinApp> m_app;
  LBeamscapeGlRecorder m_gl;
  std::map<std::string, int> m_creationCalls; // what the window's creation called
  bool m_fogValidAtCreation { false };
  AMem<LBeamscape> m_window;
};
