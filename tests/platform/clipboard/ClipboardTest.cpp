#include "platform/clipboard/Clipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace {

// A packed DIB: a 40-byte info header and 2 x 2 pixels of 32 bits, rows bottom-up.
std::vector<std::uint8_t> PackedDib()
{
  BITMAPINFOHEADER h {};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = 2;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = 16;
  std::vector<std::uint8_t> dib(sizeof(h) + 16);
  std::memcpy(dib.data(), &h, sizeof(h));
  for (std::size_t i = 0; i < 16; ++i)
    dib[sizeof(h) + i] = std::uint8_t(0x10 + i);
  return dib;
}

HGLOBAL BlockOf(const std::vector<std::uint8_t>& bytes)
{
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

class Clipboard : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear()
  {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  }
};

// Copy and paste of a picture as the player does them: the block given to the clipboard comes
// back byte for byte, while it stays the clipboard's.
TEST_F(Clipboard, PackedDibRoundTrip)
{
  const std::vector<std::uint8_t> dib = PackedDib();
  HGLOBAL put = BlockOf(dib);
  ASSERT_NE(put, nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(SetClipboardData(CF_DIB, put), put);
  EXPECT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  SetLastError(0);
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr); // not open
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL got = GetClipboardData(CF_DIB);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(GlobalSize(got), dib.size());
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(got));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, dib.data(), dib.size()), 0);
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes, sizeof(h));
  EXPECT_EQ(h.biWidth, 2);
  EXPECT_EQ(h.biBitCount, 32);
  GlobalUnlock(got);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
}

// Setting a format keeps the others and frees the block it replaces; emptying frees them all.
TEST_F(Clipboard, ClipboardOwnsAndFreesItsBlocks)
{
  const std::size_t before = global_memory_block_count();
  HGLOBAL text = BlockOf({ 'h', 'i', 0 });
  HGLOBAL first = BlockOf(PackedDib());
  HGLOBAL second = BlockOf(PackedDib());
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_EQ(SetClipboardData(CF_TEXT, text), text);
  ASSERT_EQ(SetClipboardData(CF_DIB, first), first);
  ASSERT_EQ(SetClipboardData(CF_DIB, second), second);
  EXPECT_FALSE(global_memory_is_block(first));
  EXPECT_TRUE(global_memory_is_block(text));
  EXPECT_EQ(GetClipboardData(CF_DIB), second);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);

  // Refused: not a block (it stays the caller's), no format, no block.
  HGLOBAL mine = BlockOf({ 1, 2, 3 });
  int local = 0;
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, &local), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetClipboardData(0, mine), nullptr);
  EXPECT_EQ(SetClipboardData(CF_DIB, nullptr), nullptr);
  EXPECT_EQ(GetClipboardData(CF_DIB), second);
  EXPECT_EQ(GlobalFree(mine), nullptr);

  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(global_memory_block_count(), before);
  CloseClipboard();

  HGLOBAL late = BlockOf(PackedDib());
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_DIB, late), nullptr); // not open
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GlobalFree(late), nullptr);
}

// While another thread has the clipboard open, opening it fails ("Cannot open Clipboard!").
TEST_F(Clipboard, OneThreadAtATime)
{
  std::promise<bool> opened;
  std::promise<void> release;
  std::thread other([&] {
    opened.set_value(OpenClipboard(nullptr) != FALSE);
    release.get_future().wait_for(std::chrono::seconds(10));
    CloseClipboard();
  });
  auto openedFuture = opened.get_future();
  ASSERT_EQ(openedFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(openedFuture.get());
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CloseClipboard()); // not ours to close
  release.set_value();
  other.join();
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr)); // again from the same thread
  EXPECT_TRUE(CloseClipboard());
}

} // namespace
