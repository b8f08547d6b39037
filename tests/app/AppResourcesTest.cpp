// The application's artwork and templates: the skin of the playback bar (every region the bar
// copies, and pieces that join without seams wherever the bar puts them), the icon, menu 128 with
// every command and dialog 151.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppResourceIds.h"
#include "app/AppResources.h"
#include "platform/gdi/WinGdi.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinMenu.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The skin's pixels as the bar reads them, through the bitmap resource.
class SkinTest : public testing::Test {
protected:
  void SetUp() override
  {
    register_app_resources();
    const UiImage* image = ui_find_image(UiResourceType::Bitmap, IDB_SKIN);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, kSkinWidth);
    ASSERT_EQ(image->height, kSkinHeight);
    m_pixels = image->pixels;
  }
  std::uint32_t At(int x, int y) const { return m_pixels[std::size_t(y) * kSkinWidth + std::size_t(x)] & 0xFFFFFFu; }
  // The pixels of a w x h region.
  std::vector<std::uint32_t> Region(int x, int y, int w, int h) const
  {
    std::vector<std::uint32_t> out;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        out.push_back(At(x + c, y + r));
    return out;
  }

  const std::uint32_t* m_pixels { nullptr };
};

// The bar as the frame draws it, for a client area of the given width: the three
// pieces, the empty track over its whole length, the filled part, the three buttons and the thumb.
std::vector<std::uint32_t> ComposeBar(const std::uint32_t* skin, int width, float playable, float position, int& height)
{
  height = 32;
  std::vector<std::uint32_t> bar(std::size_t(width) * 32, 0);
  const auto copy = [&](int dx, int dy, int sx, int sy, int w, int h) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (dx + c >= 0 && dx + c < width && dy + r >= 0 && dy + r < 32)
          bar[std::size_t(dy + r) * std::size_t(width) + std::size_t(dx + c)] = skin[std::size_t(sy + r) * kSkinWidth + std::size_t(sx + c)];
  };
  copy(0, 0, 216, 328, 82, 32);
  for (int x = 82; x < width - 14; x += 104)
    copy(x, 0, 298, 328, std::min(104, width - 14 - x), 32);
  copy(width - 14, 0, 402, 328, 14, 32);
  // A track row over a span: 4-pixel caps at both ends, the middle repeated.
  const auto slices = [&](int start, int length, int rowY) {
    const int cap = std::min(4, length / 2);
    copy(start, 6, 294, rowY, cap, 20);
    for (int x = start + cap; x < start + length - cap; x += 104)
      copy(x, 6, 298, rowY, std::min(104, start + length - cap - x), 20);
    copy(start + length - cap, 6, 294 + 112 - cap, rowY, cap, 20);
  };
  const int track = width - 88;
  slices(78, track, 334);
  slices(78, int(playable * float(track) + 0.5f), 304);
  copy(78 + int(position * float(track - 7) + 0.5f), 6, 566, 664, 7, 20);
  copy(8, 6, 196, 664, 20, 20);
  copy(30, 6, 340, 664, 20, 20);
  copy(52, 6, 28, 664, 20, 20);
  return bar;
}

TEST_F(SkinTest, EveryImageOfTheBarIsThereInItsFourStates)
{
  for (int i = 0; i < kSkinWidth * kSkinHeight; ++i)
    ASSERT_EQ(m_pixels[i] >> 24, 0xFFu) << "the skin is opaque, at pixel " << i;

  struct Image {
    const char* name;
    int x, y, w, h;
  };
  const Image images[] = {
    { "Mute", 28, 664, 20, 20 }, { "Sound On", 52, 664, 20, 20 }, { "Stop", 196, 664, 20, 20 },
    { "Play", 340, 664, 20, 20 }, { "Pause", 364, 664, 20, 20 }, { "thumb", 566, 664, 7, 20 },
  };
  const std::uint32_t ground = At(40, 700); // the sheet around the images
  std::set<std::vector<std::uint32_t>> seen;
  for (const Image& image : images) {
    for (int state = 0; state < 4; ++state) {
      const std::vector<std::uint32_t> pixels = Region(image.x, image.y + state * (image.h + 4), image.w, image.h);
      EXPECT_TRUE(seen.insert(pixels).second) << image.name << " state " << state << " repeats another image";
      int drawn = 0;
      for (std::uint32_t p : pixels)
        drawn += p != ground;
      EXPECT_GT(drawn, image.w * image.h / 2) << image.name << " state " << state << " is not drawn";
    }
  }
}

TEST_F(SkinTest, PiecesJoinWithoutSeams)
{
  // Columns on either side of every join of the bar are equal: left piece | tile, tile | tile,
  // tile | right piece. The track's middle and the ground repeat along the bar.
  for (int y = 328; y < 360; ++y) {
    EXPECT_EQ(At(297, y), At(298, y)) << "left piece to tile, row " << y - 328;
    EXPECT_EQ(At(401, y), At(298, y)) << "tile to tile, row " << y - 328;
    EXPECT_EQ(At(401, y), At(402, y)) << "tile to right piece, row " << y - 328;
  }
  // Drawn over the bar, the filled row and the thumb change only the channel: their top and
  // bottom rows are the bar's rows 6 and 25; so are the buttons' corners.
  for (int x = 0; x < 112; ++x) {
    EXPECT_EQ(At(294 + x, 304), At(294 + x, 334)) << "filled row, top, column " << x;
    EXPECT_EQ(At(294 + x, 323), At(294 + x, 353)) << "filled row, bottom, column " << x;
  }
  for (int state = 0; state < 4; ++state) {
    const int top = 664 + state * 24;
    for (const int x : { 28, 52, 196, 340, 364 }) {
      EXPECT_EQ(At(x, top), At(230, 334)) << "button at " << x << ", state " << state;
      EXPECT_EQ(At(x + 19, top + 19), At(230, 353)) << "button at " << x << ", state " << state;
    }
    EXPECT_EQ(At(566, top), At(230, 334)) << "thumb, state " << state;
  }

  // A picture of the bar put together as the frame puts it, to look at.
  int height = 0;
  const std::vector<std::uint32_t> bar = ComposeBar(m_pixels, 495, 0.6f, 0.3f, height);
  EXPECT_NE(WriteBmp("skin-bar-preview.bmp", bar, 495, height), "");
  EXPECT_NE(WriteBmp("skin.bmp", std::vector<std::uint32_t>(m_pixels, m_pixels + kSkinWidth * kSkinHeight), kSkinWidth, kSkinHeight),
    "");
}

TEST(AppIcon, IsRoundWithClearCorners)
{
  register_app_resources();
  const UiImage* icon = ui_find_image(UiResourceType::Icon, IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->width, 32);
  ASSERT_EQ(icon->height, 32);
  EXPECT_EQ(icon->pixels[0] >> 24, 0u);
  EXPECT_EQ(icon->pixels[16 * 32 + 16] >> 24, 0xFFu);
  EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME)), nullptr);
  std::vector<std::uint32_t> large;
  for (int y = 0; y < 32 * 4; ++y)
    for (int x = 0; x < 32 * 4; ++x) {
      const std::uint32_t p = icon->pixels[(y / 4) * 32 + x / 4];
      // Over a light grey, as a title bar would show it.
      const std::uint32_t a = p >> 24;
      const auto mix = [a](std::uint32_t c, std::uint32_t g) { return (c * a + g * (255 - a)) / 255; };
      large.push_back(0xFF000000u | (mix((p >> 16) & 0xFF, 220) << 16) | (mix((p >> 8) & 0xFF, 220) << 8) | mix(p & 0xFF, 220));
    }
  EXPECT_NE(WriteBmp("icon-x4.bmp", large, 128, 128), "");
}

// Every command of the menu, by sub-menu, with its text.
TEST(AppMainMenu, HoldsEveryCommandWithItsText)
{
  register_app_resources();
  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME));
  ASSERT_NE(bar, nullptr);
  const std::vector<std::string> titles = { "&File", "&Edit", "&View", "&Play", "&Special", "&Help" };
  ASSERT_EQ(GetMenuItemCount(bar), int(titles.size()));
  for (int i = 0; i < int(titles.size()); ++i) {
    char text[64] = {};
    GetMenuStringA(bar, UINT(i), text, int(sizeof(text)), MF_BYPOSITION);
    EXPECT_EQ(text, titles[std::size_t(i)]);
  }
  struct Item {
    UINT id;
    const char* text;
  };
  const Item items[] = {
    { 33000, "&Open...\tCtrl+O" }, { 33001, "&Close\tCtrl+W" }, { 33002, "Close &All\tCtrl+Del" },
    { 33003, "Select DSPs...\tCtrl+S" }, { 33004, "&Record Nzq...\tAlt+R" }, { 33005, "Con&vert Nzq...\tAlt+C" },
    { 33006, "Write &AVI...\tAlt+A" }, { 57665, "Exit\tCtrl+Q" },
    { 57635, "&Cut\tCtrl+X" }, { 57634, "&Copy\tCtrl+C" }, { 57637, "&Paste\tCtrl+V" }, { 33100, "&Properties...\tP" },
    { 33102, "Reset To File's Defaults\tCtrl+R" }, { 33103, "Reset To Generic Defaults\tCtrl+Alt+R" },
    { 33200, "Always On Top\tCtrl+T" }, { 33201, "320x240\tF2" }, { 33202, "640x480\tF3" }, { 33203, "800x600\tF4" },
    { 33204, "1024x768\tF5" }, { 33205, "1280x800\tF6" }, { 33206, "1280x1024\tF7" }, { 33207, "1440x900\tF8" },
    { 33208, "1600x1200\tF9" }, { 33209, "1920x1080\tF11" }, { 34000, "Custom Resolution...\tF12" },
    { 33210, "Full Screen\tAlt+Return" }, { 33211, "Caption/Frame\tCtrl+M" }, { 33212, "Playback Control\tE" },
    { 33213, "Infos\tI" }, { 33214, "Display Timecode\tShift+I" }, { 33215, "Display Dsp Timecode\tShift+Alt+I" },
    { 33216, "Display Laser Fps\tAlt+I" }, { 33217, "Display PC Fps\tCtrl+I" },
    { 33300, "Play/Pause\tSpace" }, { 33301, "Stop" }, { 33302, "Mute\tM" }, { 33303, "Next File\tDown" },
    { 33304, "Previous File\tUp" }, { 33305, "Beginning\tHome" }, { 33306, "End\tEnd" }, { 33307, "Forward\t->" },
    { 33308, "Backward\t<-" }, { 33309, "Fast Forward\tCtrl ->" }, { 33310, "Fast Backward\tCtrl <-" },
    { 33311, "Next Frame\tCtrl+Alt ->" }, { 33312, "Previous Frame\tCtrl+Alt <-" },
    { 33400, "&Visualization..." }, { 33401, "&Send NetTimecode" }, { 33402, "S&ync to NetTimecode" },
    { 33500, "&Manual\tF1" }, { 34001, "&Check for Updates..." }, { 33501, "&About..." },
  };
  for (const Item& item : items) {
    char text[64] = {};
    EXPECT_GT(GetMenuStringA(bar, item.id, text, int(sizeof(text)), MF_BYCOMMAND), 0) << item.id;
    EXPECT_STREQ(text, item.text) << item.id;
  }
  // The four info switches live in View > Info Select.
  HMENU view = GetSubMenu(bar, 2);
  const int last = GetMenuItemCount(view) - 1;
  char text[64] = {};
  GetMenuStringA(view, UINT(last), text, int(sizeof(text)), MF_BYPOSITION);
  EXPECT_STREQ(text, "Info Select");
  HMENU select = GetSubMenu(view, last);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(GetMenuItemCount(select), 4);
  EXPECT_EQ(GetMenuItemID(select, 0), 33214u);
  DestroyMenu(bar);
}

TEST(AppCustomResolutionTemplate, HasTheGroupTheTwoEditsAndTheButtons)
{
  register_app_resources();
  const UiDialogTemplate* t = ui_find_dialog(IDD_CUSTOM_RESOLUTION);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->caption, "Custom Resolution");
  std::set<std::string> texts;
  std::set<int> ids;
  for (int i = 0; i < t->itemCount; ++i) {
    texts.insert(t->items[i].text ? t->items[i].text : "");
    ids.insert(t->items[i].id);
  }
  for (const char* text : { "Resolution", "x", "OK", "Cancel" })
    EXPECT_EQ(texts.count(text), 1u) << text;
  for (const int id : { IDC_RESOLUTION_WIDTH, IDC_RESOLUTION_HEIGHT, IDOK, IDCANCEL })
    EXPECT_EQ(ids.count(id), 1u) << id;
}

} // namespace
