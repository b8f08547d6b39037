// The user's background pictures of the visualisation window: loading (from a file, from bytes,
// through the file dialog), clearing, pasting from the clipboard, and the pictures handed to the
// converter. Headless windows; pictures made on the fly below a temporary folder.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clipboard/Clipboard.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/beamscape/window/BeamscapeFilesTestSupport.h"

namespace {

using namespace files_test;

// Tolerance for placement values that come out of float arithmetic, such as 0.8 * 0.5 or 0.1 +
// 0.25; values passed straight through are compared with EXPECT_FLOAT_EQ instead.
constexpr float kEps = 1e-5f;

// Drives the window through its parameters: a test commits a change or calls the window, runs
// Sync(), and only then reads the name and mode back from Win().pars.
class LBeamscapePicturesTest : public WindowFilesTest<LBeamscape> {
protected:
  // Sets the background parameters of background n and commits them.
  void SetBackground(int n, int mode, const char* name, float intensity = 1.0f, float sizeX = 1.0f, float posX = 0.0f)
  {
    // Starting from a copy of the current parameters keeps the other backgrounds as they are. The
    // Y size and Y position of background n also keep their values, since only the X ones are
    // written below.
    LBeamscapePars next(Win().pars);
    const LBeamscapePars::BackgroundTable& bg = next.Backgrounds();
    *bg.bg[n] = mode;
    *bg.fileName[n] = name;
    *bg.intensity[n] = intensity;
    *bg.sizeX[n] = sizeX;
    *bg.posX[n] = posX;
    // The window's own parameters are not written here; the edited copy goes out through the
    // handlers, and Sync() follows so that the caller can read the result.
    next.SendToHandlers(kBeamscapeMaskAll);
    Sync();
  }
  const XAString<char>& NameOf(int n) { return *Win().pars.Backgrounds().fileName[n]; }
  // Modes as the tests use them: 0 is off, 1 shows the user's picture or the user's placing of the
  // show's picture, 2 shows the show's picture as stored.
  int ModeOf(int n) { return *Win().pars.Backgrounds().bg[n]; }

  // A show file holding the pictures (placed with intensity 0.8, size 0.5, position 0.1), opened.
  void OpenShow(LQuillonStream& stream, int pictures)
  {
    const std::string path = Path("show.nzq");
    {
      // The writer lives in its own block, so it is closed and destroyed before the same path is
      // opened for reading.
      LQuillonStream writer;
      ASSERT_TRUE(writer.Create(path.c_str()));
      writer.SetWriting(false);
      for (int k = 0; k < pictures; ++k) {
        const std::string file = Path("show" + std::to_string(k) + ".bmp");
        // Each picture gets its own width and grey, so that comparing bytes tells them apart: k =
        // 0 gives 2 x 2 in 0x101010, k = 1 gives 3 x 2 in 0x202020.
        MakeBmpFile(file, 2 + k, 2, 0x101010u * std::uint32_t(k + 1));
        LQuillonBitmap picture;
        ASSERT_FALSE(picture.Load(file.c_str(), nullptr, 0.5f, 0.5f, 0.1f, 0.1f, 0.8f).IsError());
        ASSERT_TRUE(writer.SetBitmap(picture, k));
      }
      ASSERT_TRUE(writer.Close(false));
    }
    ASSERT_TRUE(stream.Open(path.c_str()));
    ASSERT_EQ(stream.PictureCount(), pictures);
  }
};

TEST_F(LBeamscapePicturesTest, LoadingTakesTheFirstBackgroundWithoutAName)
{
  const std::string a = Path("a.bmp");
  const Bytes bytes = MakeBmpFile(a, 3, 2, 0xFF0000);
  SetBackground(0, 2, "");
  ASSERT_TRUE(Win().LoadBackground(a.c_str(), -1, nullptr));
  Sync();
  EXPECT_EQ(ModeOf(0), 1);
  EXPECT_STREQ(NameOf(0).CStr(), a.c_str());
  // This reference is also the source of the bytes for the second load, which goes to background 1
  // because background 0 has a name by then.
  const LQuillonBitmap& picture = Win().userBackgrounds[0];
  EXPECT_EQ(ToBytes(picture.FileBytes()), bytes);
  EXPECT_STREQ(picture.FileName().CStr(), "a.bmp");
  EXPECT_FLOAT_EQ(picture.SizeX(), 1.0f);
  EXPECT_FLOAT_EQ(picture.SizeY(), 1.0f);
  EXPECT_FLOAT_EQ(picture.PositionX(), 0.0f);
  EXPECT_FLOAT_EQ(picture.PositionY(), 0.0f);
  EXPECT_FLOAT_EQ(picture.Intensity(), 1.0f);

  // Bytes in memory: the path only names the picture.
  ASSERT_TRUE(Win().LoadBackground("memory.bmp", -1, &picture.FileBytes()));
  Sync();
  EXPECT_STREQ(NameOf(1).CStr(), "memory.bmp");
  EXPECT_EQ(ToBytes(Win().userBackgrounds[1].FileBytes()), bytes);

  // With every background named nothing is loaded and nothing is said.
  SetBackground(2, 1, "c.bmp");
  SetBackground(3, 1, "d.bmp");
  // The two loads named backgrounds 0 and 1 and the lines above named 2 and 3, so the search
  // started by -1 finds no free one. Index 4 is one past the last background.
  EXPECT_FALSE(Win().LoadBackground(a.c_str(), -1, nullptr));
  EXPECT_FALSE(Win().LoadBackground(a.c_str(), 4, nullptr));
  EXPECT_FALSE(Win().userBackgrounds[2].HasFile());
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(LBeamscapePicturesTest, APictureThatDoesNotLoadIsShownInABoxAndChangesNothing)
{
  const std::string bad = Path("bad.png");
  WriteBytes(bad, "not a picture at all");
  // Only the headers of a BMP of 20000 x 20000 pixels at 24 bits: refused for its size.
  const std::string huge = Path("huge.bmp");
  // The length is passed explicitly because the literal contains zero bytes, at the first of which
  // a plain C string would end. The resize pads the headers to 54 bytes with zeros, and no pixel
  // data follows.
  Bytes header("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x20\x4e\0\0\x20\x4e\0\0\x01\0\x18\0", 30);
  header.resize(54, '\0');
  WriteBytes(huge, header);
  // The size check goes by the pixel count: 20,000 x 20,000 is 400,000,000, above the limit of
  // 16,384 x 16,384 = 268,435,456.
  const struct {
    std::string path;
    const char* error; // null: the file's own error
  } cases[] = {
    { bad, "Cannot read image! (invalid/unknown format)" },
    { huge, "The picture is too large: 20,000 x 20,000 pixels, at most 268,435,456 (16,384 x 16,384) are allowed!" },
    { Path("missing.jpg"), nullptr },
  };
  // A known state, mode 2 without a name, against which every failed load is checked for leaving
  // the background alone.
  SetBackground(1, 2, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(Win().LoadBackground(c.path.c_str(), 1, nullptr));
    Sync();
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Load failed");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    // rfind with start position 0 can match only at the beginning, so this tests that the text
    // starts with the path and a blank line.
    EXPECT_EQ(boxes[0].text.rfind(c.path + "\n\n", 0), 0u) << boxes[0].text;
    if (c.error) {
      EXPECT_EQ(boxes[0].text, c.path + "\n\n" + c.error);
    } else {
      // The wording for a missing file is left open; the text only has to continue after the path
      // and its two line breaks.
      EXPECT_GT(boxes[0].text.size(), c.path.size() + 2);
    }
    EXPECT_EQ(ModeOf(1), 2);
    EXPECT_TRUE(NameOf(1).IsEmpty());
    EXPECT_FALSE(Win().userBackgrounds[1].HasFile());
  }
}

TEST_F(LBeamscapePicturesTest, ClearingTakesTheLastNamedBackgroundBackToTheShow)
{
  // Names alone are enough here: no picture is loaded, and the search for the last named
  // background still finds them.
  for (int n = 0; n < 4; ++n)
    SetBackground(n, 1, "x.bmp");
  for (int expected : { 3, 2, 1, 0 }) {
    ASSERT_TRUE(Win().ClearBackground(-1));
    Sync();
    EXPECT_EQ(ModeOf(expected), 2);
    EXPECT_TRUE(NameOf(expected).IsEmpty());
    for (int n = 0; n < expected; ++n)
      EXPECT_FALSE(NameOf(n).IsEmpty()) << "background " << n << " while clearing " << expected;
  }
  EXPECT_FALSE(Win().ClearBackground(-1));
  EXPECT_FALSE(Win().ClearBackground(4));
  // Background 2 is off and has no name, so a search with -1 would pass it over; the explicit
  // index still resets it to mode 2.
  SetBackground(2, 0, "");
  EXPECT_TRUE(Win().ClearBackground(2)) << "a given background is cleared whatever it shows";
  Sync();
  EXPECT_EQ(ModeOf(2), 2);
}

TEST_F(LBeamscapePicturesTest, ConvertedShowsCarryThePicturesTheBackgroundsShow)
{
  LQuillonStream stream;
  OpenShow(stream, 2);
  // The array is reused by all calls below, so after each call only the entries below count belong
  // to its result.
  LQuillonBitmap out[8];
  int count = -1;

  // Off and as stored: one record, the show's picture 1 unchanged.
  SetBackground(0, 0, "");
  SetBackground(1, 2, "");
  // The result is true here because the pictures differ from those the show stores; with both
  // backgrounds as stored it is false, even when max cuts the count. Records are packed, so the
  // show's picture 1 lands in out[0].
  EXPECT_TRUE(Win().GetBackgroundBitmaps(&stream, 8, out, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ToBytes(out[0].FileBytes()), ToBytes(stream.Picture(1).FileBytes()));
  EXPECT_FLOAT_EQ(out[0].Intensity(), 0.8f);

  // Both as stored: what the show carries.
  SetBackground(0, 2, "");
  EXPECT_FALSE(Win().GetBackgroundBitmaps(&stream, 8, out, &count));
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(Win().GetBackgroundBitmaps(&stream, 1, out, &count));
  EXPECT_EQ(count, 1) << "no more than max";
  EXPECT_FALSE(Win().GetBackgroundBitmaps(&stream, 0, out, &count));
  EXPECT_EQ(count, 0);

  // The show's picture placed by the user: size and position relative, intensity combined.
  const struct {
    float intensity;
    float expected;
  } intensities[] = { { 0.5f, 0.4f }, { 1.0f, 0.8f }, { 1.5f, 1.3f } };
  for (const auto& c : intensities) {
    // Mode 1 with an empty name keeps the show's picture and applies the user's placing: width 0.5
    // * 2 = 1.0 and X position 0.1 + 0.25 = 0.35, while the Y values stay at the stored 0.5 and
    // 0.1.
    SetBackground(0, 1, "", c.intensity, 2.0f, 0.25f);
    EXPECT_TRUE(Win().GetBackgroundBitmaps(&stream, 8, out, &count));
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(out[0].Intensity(), c.expected, kEps) << "parameter " << c.intensity;
    EXPECT_NEAR(out[0].SizeX(), 1.0f, kEps);
    EXPECT_NEAR(out[0].SizeY(), 0.5f, kEps);
    EXPECT_NEAR(out[0].PositionX(), 0.35f, kEps);
    EXPECT_NEAR(out[0].PositionY(), 0.1f, kEps);
    EXPECT_EQ(ToBytes(out[0].FileBytes()), ToBytes(stream.Picture(0).FileBytes()));
  }

  // The user's own picture in place of the show's, and a named background without a picture
  // left out.
  const std::string mine = Path("mine.bmp");
  MakeBmpFile(mine, 5, 5, 0x00FF00);
  ASSERT_TRUE(Win().LoadBackground(mine.c_str(), 0, nullptr));
  // The name is given again because an empty one would select the show's picture. The user's own
  // picture takes the intensity as it is, 0.5, and is not combined with the show's 0.8.
  SetBackground(0, 1, mine.c_str(), 0.5f, 1.0f, 0.0f);
  // No picture was loaded under this name, and the show's picture 1 does not step in for it, which
  // leaves one record.
  SetBackground(1, 1, "gone.bmp");
  EXPECT_TRUE(Win().GetBackgroundBitmaps(&stream, 8, out, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ToBytes(out[0].FileBytes()), ToBytes(Win().userBackgrounds[0].FileBytes()));
  EXPECT_NEAR(out[0].Intensity(), 0.5f, kEps);

  // Without a show only the user's pictures.
  EXPECT_TRUE(Win().GetBackgroundBitmaps(nullptr, 8, out, &count));
  EXPECT_EQ(count, 1);
  stream.Close(false);
}

TEST_F(LBeamscapePicturesTest, PastingTakesOnlyAPictureFromTheClipboard)
{
  // Text only: nothing happens and nothing is said.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // SetClipboardData needs movable memory, and once it succeeds the system owns the block, so the
  // test does not free it. The six bytes include the terminating zero.
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(text), "hello", 6);
  GlobalUnlock(text);
  ASSERT_NE(SetClipboardData(CF_TEXT, text), nullptr);
  CloseClipboard();
  SetBackground(0, 2, "");
  EXPECT_FALSE(Win().PasteBackground());
  Sync();
  EXPECT_EQ(ModeOf(0), 2);
  EXPECT_TRUE(message_box_take_log().empty());

  // Unequal sides and three different colour channels would reveal swapped dimensions or a swapped
  // red and blue after the round trip through the clipboard.
  LHMemPtr picture = SolidImage(7, 5, 0x3366CC);
  ASSERT_FALSE(picture.As<LRasterImage>()->CopyToClipboard().IsError());
  ASSERT_TRUE(Win().PasteBackground());
  Sync();
  EXPECT_EQ(ModeOf(0), 1);
  EXPECT_STREQ(NameOf(0).CStr(), "Clipboard.bmp");
  LQuillonBitmap& pasted = Win().userBackgrounds[0];
  EXPECT_STREQ(pasted.FileName().CStr(), "Clipboard.bmp");
  EXPECT_EQ(pasted.GetKind(), LQuillonBitmap::Kind::Bmp);
  LHMemPtr decoded(pasted.Decode());
  ASSERT_FALSE(decoded.IsNull());
  EXPECT_EQ(decoded.As<LRasterImage>()->Width(), 7);
  EXPECT_EQ(decoded.As<LRasterImage>()->Height(), 5);
  EXPECT_EQ(PixelAt(decoded, 6, 4), 0x3366CCu);
}

TEST_F(LBeamscapePicturesTest, ChoosingAPictureOffersTheKnownFormats)
{
  const std::string chosen = Path("chosen.png");
  MakeBmpFile(Path("chosen.bmp"), 4, 4, 0xFFFFFF);
  std::rename(Path("chosen.bmp").c_str(), chosen.c_str()); // a BMP under another name still reads
  std::vector<std::string> types;
  // The whole script is set up before ChooseBackground opens the dialog: this first step reads the
  // entries of the type list, and the steps from ChooseFile added below pick the file.
  m_parent.Run({ [&](HWND dlg) {
                  HWND combo = GetDlgItem(dlg, int(FileDialogItem::Types));
                  const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
                  for (int i = 0; i < n; ++i) {
                    char item[128] {};
                    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
                    types.push_back(item);
                  }
                  ScreenshotOf(dlg, "picture-dialog");
                } });
  for (auto& step : ChooseFile(chosen))
    m_parent.script.push_back(step);
  Win().ChooseBackground(2);
  Sync();
  EXPECT_EQ(types, std::vector<std::string>({ "All Known Formats", "JPEG (*.jpg, *.jpeg)", "Bitmaps (*.bmp)",
                                              "Portable Network Graphics (*.png)", "All Files (*.*)" }));
  EXPECT_STREQ(NameOf(2).CStr(), chosen.c_str());
  EXPECT_TRUE(Win().userBackgrounds[2].HasFile());
  EXPECT_FALSE(Win().busy);

  // While a modal command runs, or for no background, no dialog opens.
  m_parent.Run({ [](HWND) { ADD_FAILURE() << "a dialog opened"; } });
  // The flag stands in for a running modal command. It is reset before the calls with 7 and -1, so
  // that those are refused for their index alone; -1 does not search for a free background here as
  // it does in LoadBackground.
  Win().busy = true;
  Win().ChooseBackground(3);
  Win().busy = false;
  Win().ChooseBackground(7);
  Win().ChooseBackground(-1);
}

} // namespace
