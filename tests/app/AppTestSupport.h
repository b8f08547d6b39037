#pragma once
// Helpers for the application's tests: the program's composed pixels written as a BMP file into
// the test's output folder, and the application object.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/COBPreviewApp.h"
#include "platform/ui/core/UiCompose.h"

#ifndef NZQ_TEST_OUTPUT_DIR
#define NZQ_TEST_OUTPUT_DIR "."
#endif

// The application object of AppGlobals.cpp, which this test program is built with.
inline COBPreviewApp* TheApp() { return dynamic_cast<COBPreviewApp*>(AfxGetApp()); }

// Writes top-down BGRA pixels as a 32-bit BMP; the path written, empty on failure.
inline std::string WriteBmp(const std::string& name, const std::vector<std::uint32_t>& pixels, int width, int height)
{
  const std::string path = std::string(NZQ_TEST_OUTPUT_DIR) + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return std::string();
  const std::uint32_t imageBytes = std::uint32_t(width) * std::uint32_t(height) * 4;
  std::vector<unsigned char> header(54, 0);
  const auto put32 = [&header](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      header[std::size_t(at + i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, 54 + imageBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(width));
  put32(22, std::uint32_t(-height)); // top-down rows
  header[26] = 1;
  header[28] = 32;
  put32(34, imageBytes);
  // A screenshot is opaque, whatever the fourth byte of the composed pixels holds.
  std::vector<std::uint32_t> opaque(pixels);
  for (std::uint32_t& p : opaque)
    p |= 0xFF000000u;
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  ok = ok && std::fwrite(opaque.data(), 4, opaque.size(), f) == opaque.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? path : std::string();
}

// Composes the top-level window of hwnd and writes it as a BMP; the path, empty on failure.
inline std::string ScreenshotBmp(HWND hwnd, const std::string& name)
{
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!ui_compose_window(hwnd, pixels, width, height))
    return std::string();
  return WriteBmp(name, pixels, width, height);
}
