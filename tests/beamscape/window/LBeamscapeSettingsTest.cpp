// Parameter files (.nzp) written and read by the visualisation window, the Write AVI settings
// blob in the registry, the look parameters as text for the converter, and the parameter window
// with its tool bar against a real window. Headless windows; files below a temporary folder.

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/params/window/BeamscapeParamResources.h"
#include "beamscape/params/window/LBeamscapeParameterDlg.h"
#include "media/sound/WaveFormatFunctions.h"
#include "platform/registry/Registry.h"
#include "system/fs/CDirSearch.h"
#include "system/modules/LRegistryKey.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/beamscape/window/BeamscapeFilesTestSupport.h"

namespace {

using namespace files_test;

constexpr float kEps = 1e-4f;
constexpr char kSettingsPath[] = "Nzq Creator";
constexpr char kNewer[] = "Cannot handle incompatible (newer) format!";

Bytes Count(int n)
{
  return Written([n](LArchiveBase& a) { a.WriteCount(n); });
}

Bytes ParamRecord(const LBeamscapePars& pars, uint32_t mask)
{
  return Written([&](LArchiveBase& a) { pars.Write(a, mask); });
}

// An AVI block's values: frame rate, empty options, no driver, no format.
Bytes AviValues(float frameRate)
{
  return Written([frameRate](LArchiveBase& a) {
    a.WriteFloat(frameRate);
    LAviCompressOptions().Write(a);
    a.WriteString(XAString<char>());
    a.WriteCount(0);
  });
}

Bytes Int32(std::int32_t v)
{
  return Written([v](LArchiveBase& a) { a.WriteInt32(v); });
}

// The bytes of the empty compression options: version 0, 0, the 44-byte record, no parameter
// block, two reserved counts.
Bytes EmptyOptions() { return Bytes("\x00\x00\x2C", 3) + Bytes(44, '\0') + Bytes(3, '\0'); }

void SetFog(const LBeamscapePars& from, float fog)
{
  LBeamscapePars next(from);
  next.o_fog_intensity = fog;
  next.SendToHandlers(kBeamscapeMaskAll);
}

class LBeamscapeSettingsTest : public WindowFilesTest<LBeamscape> {
protected:
  // The AVI fields as a construction leaves them.
  void ExpectAviDefaults(const LBeamscape& w)
  {
    EXPECT_FLOAT_EQ(w.aviFrameRate, 25.0f);
    EXPECT_FALSE(w.aviOptions.IsValid());
    EXPECT_EQ(w.aviOptions.fccHandler, 0u);
    EXPECT_TRUE(w.aviAcmDriverName.IsEmpty());
    EXPECT_TRUE(w.aviSoundFormat.IsNull());
    EXPECT_EQ(w.aviAcmDriverId, 0);
  }
  // Every AVI field changed from its default.
  void SetAviSettings(LBeamscape& w)
  {
    w.aviFrameRate = 29.97f;
    w.aviOptions.SetHandler(streamtypeVIDEO, make_fourcc('M', 'J', 'P', 'G'));
    w.aviOptions.SetQuality(7500);
    w.aviAcmDriverName = "MPEG Layer-3";
    WAVEFORMATEX pcm {};
    WaveFormatSetPcm(&pcm, 44100, 2, 16);
    w.aviSoundFormat = WaveFormatToBlob(&pcm);
    w.aviAcmDriverId = 17;
    w.aviInterlaced = true;
    w.aviUpperFieldFirst = true;
  }
  // driverId: 0 after a read (the driver is looked up again by its name), 17 when unchanged.
  void ExpectAviSettings(const LBeamscape& w, bool withFlags, int driverId = 0)
  {
    EXPECT_FLOAT_EQ(w.aviFrameRate, 29.97f);
    EXPECT_TRUE(w.aviOptions.IsValid());
    EXPECT_EQ(w.aviOptions.fccHandler, make_fourcc('M', 'J', 'P', 'G'));
    EXPECT_EQ(w.aviOptions.dwQuality, 7500u);
    EXPECT_STREQ(w.aviAcmDriverName.CStr(), "MPEG Layer-3");
    ASSERT_FALSE(w.aviSoundFormat.IsNull());
    EXPECT_EQ(WaveFormatOf(w.aviSoundFormat)->nSamplesPerSec, 44100u);
    EXPECT_EQ(WaveFormatOf(w.aviSoundFormat)->nChannels, 2);
    EXPECT_EQ(w.aviAcmDriverId, driverId);
    EXPECT_EQ(w.aviInterlaced, withFlags);
    EXPECT_EQ(w.aviUpperFieldFirst, withFlags);
  }
  // A parameter file of the given version with the default parameters and no pictures,
  // followed by tail.
  Bytes File(int version, int oldest, const Bytes& tail)
  {
    return Count(version) + Count(oldest) + ParamRecord(LBeamscapePars(), kBeamscapeMaskParameterFile) + Count(-1) + tail;
  }
};

TEST_F(LBeamscapeSettingsTest, SaveWithoutPicturesWritesTheVersionThreeLayout)
{
  const std::string path = Path("plain.nzp");
  ASSERT_TRUE(Win().SaveParameters(path.c_str()));
  const Bytes expected = Bytes("\x03\x00", 2) + ParamRecord(Win().pars, kBeamscapeMaskParameterFile) +
                         Bytes("\xFF\xFF\xFF\xFF\xFF", 5) + Bytes("\x01", 1) + Bytes("\x41\xC8\x00\x00", 4) + EmptyOptions() +
                         Bytes("\x00", 1)        // no driver name
                         + Bytes("\x00", 1)      // no sound format
                         + Bytes("\x00", 1)      // no size
                         + Bytes("\x01\x00\x00", 3) // flags: not interlaced, lower field first
                         + Bytes(4, '\0');
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_TRUE(message_box_take_log().empty());
  // Nothing but the file is left in its folder.
  EXPECT_FALSE(CDirSearch(Path("xy*.*").c_str()).HasEntry());
}

TEST_F(LBeamscapeSettingsTest, SaveAndLoadRestoreLookPicturesAndAviSettings)
{
  const Bytes red = MakeBmpFile(Path("red.bmp"), 4, 3, 0xFF0000);
  const Bytes green = MakeBmpFile(Path("green.bmp"), 2, 2, 0x00FF00);
  ASSERT_FALSE(Win().userBackgrounds[0].Load(Path("red.bmp").c_str(), nullptr, 1.5f, 1.0f, 0.25f, 0.0f, 0.75f).IsError());
  ASSERT_FALSE(Win().userBackgrounds[5].Load(Path("green.bmp").c_str(), nullptr, 1.0f, 2.0f, 0.0f, -0.5f, 1.0f).IsError());
  LBeamscapePars look(Win().pars);
  look.o_fog_intensity = 0.3f;
  look.o_bg0 = 1;
  look.o_bg0_filename = "red.bmp";
  look.o_bg0_intensity = 0.6f;
  look.SendToHandlers(kBeamscapeMaskAll);
  Sync();
  SetAviSettings(Win());
  const std::string path = Path("look.nzp");
  ASSERT_TRUE(Win().SaveParameters(path.c_str()));

  // Everything else in place of what was saved; a picture in a slot the file leaves empty.
  RestoreBuiltIn();
  Sync();
  for (LQuillonBitmap& b : Win().userBackgrounds)
    b.Clear();
  ASSERT_FALSE(Win().userBackgrounds[2].Load(Path("green.bmp").c_str(), nullptr, 1, 1, 0, 0, 1).IsError());
  Win().aviFrameRate = 25.0f;
  Win().aviOptions.Clear();
  Win().aviAcmDriverName.Clear();
  Win().aviSoundFormat.Clear();
  Win().aviAcmDriverId = 17;
  Win().aviInterlaced = Win().aviUpperFieldFirst = false;

  ASSERT_TRUE(Win().LoadParameters(path.c_str()));
  Sync();
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_NEAR(Win().pars.o_fog_intensity, 0.3f, kEps);
  EXPECT_EQ(Win().pars.o_bg0, 1);
  EXPECT_STREQ(Win().pars.o_bg0_filename.CStr(), "red.bmp");
  EXPECT_NEAR(Win().pars.o_bg0_intensity, 0.6f, kEps);
  EXPECT_EQ(ToBytes(Win().userBackgrounds[0].FileBytes()), red);
  EXPECT_STREQ(Win().userBackgrounds[0].FileName().CStr(), "red.bmp");
  EXPECT_FLOAT_EQ(Win().userBackgrounds[0].SizeX(), 1.5f);
  EXPECT_FLOAT_EQ(Win().userBackgrounds[0].PositionX(), 0.25f);
  EXPECT_FLOAT_EQ(Win().userBackgrounds[0].Intensity(), 0.75f);
  EXPECT_EQ(ToBytes(Win().userBackgrounds[5].FileBytes()), green);
  EXPECT_FLOAT_EQ(Win().userBackgrounds[5].PositionY(), -0.5f);
  for (int k : { 1, 2, 3, 4, 6, 7 })
    EXPECT_FALSE(Win().userBackgrounds[k].HasFile()) << "slot " << k << " is not in the file";
  ExpectAviSettings(Win(), true);
}

TEST_F(LBeamscapeSettingsTest, OlderVersionsReadOnlyTheirBlocks)
{
  const Bytes avi50 = Bytes("\x01", 1) + AviValues(50.0f);
  MakeBmpFile(Path("pic.bmp"), 3, 2, 0x00FFFF);
  LQuillonBitmap loaded;
  ASSERT_FALSE(loaded.Load(Path("pic.bmp").c_str(), nullptr, 1, 1, 0, 0, 1).IsError());
  const Bytes picture = Written([&](LArchiveBase& a) { loaded.Write(a); });
  // A picture a file keeps goes with its name among the parameters; without one the window
  // drops the picture as the parameters arrive.
  LBeamscapePars named;
  named.o_bg2_filename = "pic.bmp";
  const struct {
    const char* name;
    Bytes bytes;
    float frameRate; // after loading; 29.97 is what the window had
  } cases[] = {
    // Version 0: parameters and pictures only, even with more behind them.
    { "v0", File(0, 0, avi50), 29.97f },
    // Version 1: the AVI block, nothing after it.
    { "v1", File(1, 0, avi50 + Bytes("\x01", 1) + Int32(640) + Int32(480)), 50.0f },
    // An AVI block whose bool is false holds nothing.
    { "v3 no avi", File(3, 0, Bytes("\x00\x00\x00", 3) + Bytes(4, '\0')), 29.97f },
    // A picture in a slot of 8 or more is read and dropped.
    { "v0 slot 9", Count(0) + Count(0) + ParamRecord(named, 1) + Count(9) + picture + Count(2) + picture + Count(-1),
      29.97f },
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetAviSettings(Win());
    const std::string path = Path(std::string(c.name) + ".nzp");
    WriteBytes(path, c.bytes);
    RECT before {};
    Win().GetClientRect(&before);
    ASSERT_TRUE(Win().LoadParameters(path.c_str()));
    EXPECT_TRUE(message_box_take_log().empty());
    EXPECT_FLOAT_EQ(Win().aviFrameRate, c.frameRate);
    EXPECT_TRUE(Win().aviInterlaced) << "no flag block was read";
    RECT after {};
    Win().GetClientRect(&after);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    for (int k = 0; k < LBeamscape::kUserBackgrounds; ++k)
      EXPECT_EQ(Win().userBackgrounds[k].HasFile(), c.name == std::string("v0 slot 9") && k == 2) << "slot " << k;
  }
}

TEST_F(LBeamscapeSettingsTest, SizeBlockResizesTheClientArea)
{
  Win().SetClientSize(300, 200);
  RECT probe {};
  Win().GetClientRect(&probe);
  ASSERT_EQ(probe.right, 300);
  ASSERT_EQ(probe.bottom, 200);
  const std::string path = Path("sized.nzp");
  WriteBytes(path, File(2, 0, Bytes("\x00\x01", 2) + Int32(640) + Int32(480)));
  ASSERT_TRUE(Win().LoadParameters(path.c_str()));
  RECT client {};
  Win().GetClientRect(&client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

// Sizes from a file are taken within the Custom Resolution window's limits (1..9999 per side);
// others load the rest of the file, leave the window as it is and say so (a side of 0 or less
// asks for no size), and a size whose pixels cannot be had is refused by the window rather than
// ending the program.
TEST_F(LBeamscapeSettingsTest, SizesFromAFileOutsideTheLimitsLeaveTheWindowAloneAndSaySo)
{
  const struct {
    std::int32_t width, height;
    bool applied, told;
  } cases[] = {
    { 9999, 16, true, false },        { 1, 1, true, false },           { 0, 480, false, false },
    { 640, -480, false, false },      { 10000, 480, false, true },     { 60000, 60000, false, true },
    { INT32_MAX, INT32_MAX, false, true },
  };
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(size);
    ASSERT_TRUE(Win().SetClientSize(320, 240));
    Win().aviFrameRate = 25.0f;
    const std::string path = Path("size.nzp");
    WriteBytes(path, File(2, 0, Bytes("\x01", 1) + AviValues(50.0f) + Bytes("\x01", 1) + Int32(c.width) + Int32(c.height)));
    ASSERT_TRUE(Win().LoadParameters(path.c_str()));
    EXPECT_FLOAT_EQ(Win().aviFrameRate, 50.0f) << "the rest of the file is loaded";
    RECT client {};
    Win().GetClientRect(&client);
    EXPECT_EQ(client.right, c.applied ? c.width : 320);
    EXPECT_EQ(client.bottom, c.applied ? c.height : 240);
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(boxes[0].caption, "Parameter File");
      EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
      EXPECT_EQ(boxes[0].text, path + "\n\nThe file asks for a view of " + size + " pixels; a view can be at most 9999 x 9999.\n" +
                                 "The parameters were loaded; the view keeps its size.");
    }
  }
  // Asked directly: a size whose outer window would pass the int range, and one too large for
  // the window's pixels, are refused and change nothing.
  for (const auto& size : { std::pair { INT32_MAX, 100 }, std::pair { 100, 60000 } }) {
    EXPECT_FALSE(Win().SetClientSize(size.first, size.second));
    RECT client {};
    Win().GetClientRect(&client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
  }
}

TEST_F(LBeamscapeSettingsTest, ParametersMissingFromTheFileKeepTheirValues)
{
  LBeamscapePars mine(Win().pars);
  mine.o_bg1 = 1;
  mine.o_bg1_filename = "mine.bmp";
  mine.o_bg1_intensity = 0.6f;
  mine.o_fog_intensity = 0.8f;
  mine.SendToHandlers(kBeamscapeMaskAll);
  Sync();
  MakeBmpFile(Path("mine.bmp"), 2, 2, 0x0000FF);
  ASSERT_FALSE(Win().userBackgrounds[1].Load(Path("mine.bmp").c_str(), nullptr, 1, 1, 0, 0, 1).IsError());

  // A file with the look group only (no background parameters) and no pictures.
  LBeamscapePars look;
  look.o_fog_intensity = 0.25f;
  const std::string path = Path("partial.nzp");
  WriteBytes(path, Count(0) + Count(0) + ParamRecord(look, kBeamscapeMaskShowFile) + Count(-1));
  ASSERT_TRUE(Win().LoadParameters(path.c_str()));
  Sync();
  EXPECT_NEAR(Win().pars.o_fog_intensity, 0.25f, kEps);
  EXPECT_STREQ(Win().pars.o_bg1_filename.CStr(), "mine.bmp");
  EXPECT_NEAR(Win().pars.o_bg1_intensity, 0.6f, kEps);
  EXPECT_FALSE(Win().userBackgrounds[1].HasFile()) << "the file's pictures replace all eight";
}

TEST_F(LBeamscapeSettingsTest, AFileThatFailsChangesNothingAndSaysWhy)
{
  const Bytes avi50 = Bytes("\x01", 1) + AviValues(50.0f);
  const Bytes aviStart = Written([](LArchiveBase& a) {
    a.WriteBool(1);
    a.WriteFloat(50.0f);
    LAviCompressOptions().Write(a);
  });
  const struct {
    const char* name;
    Bytes bytes;
    const char* error; // null: any
  } cases[] = {
    { "newer", Count(5) + Count(4) + ParamRecord(LBeamscapePars(), 1) + Count(-1), kNewer },
    // Fails in the size block, after the AVI block has been read.
    { "cut size", File(3, 0, avi50 + Bytes("\x01", 1) + Int32(640)), nullptr },
    // A driver name longer than the file is refused before anything is allocated for it.
    { "huge name", File(3, 0, aviStart + Bytes("\xFF\x7F\xFF\xFF\xF0", 5) + "abc"), "Invalid codec driver name!" },
    { "cut picture", Count(0) + Count(0) + ParamRecord(LBeamscapePars(), 1) + Count(2) + Count(0) + Count(0) + Count(200) + "x",
      nullptr },
    { "missing", Bytes(), nullptr },
  };
  const Bytes keep = MakeBmpFile(Path("keep.bmp"), 2, 2, 0x123456);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".nzp");
    if (!c.bytes.empty())
      WriteBytes(path, c.bytes);
    SetAviSettings(Win());
    SetFog(Win().pars, 0.8f);
    Sync();
    ASSERT_FALSE(Win().userBackgrounds[3].Load(Path("keep.bmp").c_str(), nullptr, 1, 1, 0, 0, 1).IsError());

    EXPECT_FALSE(Win().LoadParameters(path.c_str()));
    Sync();
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Load failed!");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(boxes[0].text.rfind(path + "\n\n", 0), 0u) << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), path.size() + 2);
    if (c.error) {
      EXPECT_EQ(boxes[0].text, path + "\n\n" + c.error);
    }
    ExpectAviSettings(Win(), true, 17);
    EXPECT_NEAR(Win().pars.o_fog_intensity, 0.8f, kEps);
    EXPECT_EQ(ToBytes(Win().userBackgrounds[3].FileBytes()), keep);
  }
}

TEST_F(LBeamscapeSettingsTest, AFailedSaveKeepsTheFileItWouldHaveReplaced)
{
  // A big picture makes the file larger than the place has room for.
  MakeBmpFile(Path("big.bmp"), 64, 64, 0x808080);
  ASSERT_FALSE(Win().userBackgrounds[0].Load(Path("big.bmp").c_str(), nullptr, 1, 1, 0, 0, 1).IsError());
  const std::string path = Path("old.nzp");
  const Bytes old = "the user's previous parameters";
  WriteBytes(path, old);

  bool savedOk = false;
  {
    const FileSizeLimit full(4096);
    ASSERT_TRUE(full.Ok());
    savedOk = Win().SaveParameters(path.c_str());
  }

  EXPECT_FALSE(savedOk);
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Saving failed");
  EXPECT_EQ(boxes[0].text.rfind(path + "\n\n", 0), 0u) << boxes[0].text;
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_FALSE(CDirSearch(Path("xy*.*").c_str()).HasEntry()) << "no half-written file is left";

  // A folder that does not exist gets neither a file nor the folder.
  const std::string nowhere = Path("no/such/look.nzp");
  EXPECT_FALSE(Win().SaveParameters(nowhere.c_str()));
  EXPECT_EQ(message_box_take_log().size(), 1u);
  EXPECT_FALSE(m_tree.Exists("no"));

  // A modal command in progress refuses at once, without a box.
  Win().busy = true;
  EXPECT_FALSE(Win().SaveParameters(Path("busy.nzp").c_str()));
  EXPECT_FALSE(Win().LoadParameters(path.c_str()));
  Win().busy = false;
  EXPECT_FALSE(m_tree.Exists("busy.nzp"));
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(LBeamscapeSettingsTest, AviBlobRoundTripAndDamagedBlobs)
{
  set_beamscape_settings_path(kSettingsPath);
  const char* key = "Nzq Creator\\WriteAvi";
  // The defaults' blob, byte for byte.
  Win().SaveAviSettings();
  XAString<char> stored;
  {
    LRegistryKey reader(key, false);
    ASSERT_TRUE(reader.ReadBinary("Avi", stored));
  }
  EXPECT_EQ(ToBytes(stored), Bytes("\x00\x00", 2) + Bytes("\x41\xC8\x00\x00", 4) + EmptyOptions() + Bytes("\x00\x00", 2) +
                               Bytes(4, '\0'));

  SetAviSettings(Win());
  Win().SaveAviSettings();
  {
    AMem<LBeamscapeDsp> next;
    ASSERT_NE(next.New<LBeamscapeDsp>(), nullptr); // reads the blob when it is made
    ExpectAviSettings(*next, false);
  }
  XAString<char> good;
  {
    LRegistryKey reader(key, false);
    ASSERT_TRUE(reader.ReadBinary("Avi", good));
  }
  const Bytes blob = ToBytes(good);
  const Bytes damaged[] = {
    blob.substr(0, 10),                                          // cut in the options
    Bytes("\x01\x01", 2) + blob.substr(2),                      // a newer format
    Count(0) + Count(0) + AviValues(25.0f).substr(0, 4 + EmptyOptions().size()) + Bytes("\xFF\x10\x00\x00\x00", 5) + "MPEG",
    Bytes(),                                                     // an empty value
  };
  for (const Bytes& bytes : damaged) {
    {
      LRegistryKey writer(key, true);
      ASSERT_TRUE(writer.WriteBinary("Avi", bytes.data(), int(bytes.size())));
    }
    AMem<LBeamscapeDsp> next;
    ASSERT_NE(next.New<LBeamscapeDsp>(), nullptr);
    ExpectAviDefaults(*next);
  }

  // Without a stored blob the defaults stay, and reading creates no key.
  set_beamscape_settings_path("Nzq Creator Elsewhere");
  {
    AMem<LBeamscapeDsp> next;
    ASSERT_NE(next.New<LBeamscapeDsp>(), nullptr);
    ExpectAviDefaults(*next);
  }
  HKEY opened = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\VeziVI\\Nzq Creator Elsewhere\\WriteAvi", 0, KEY_READ, &opened),
            ERROR_SUCCESS);
}

TEST_F(LBeamscapeSettingsTest, ParametersTextIsEmptyUntilTheLookChanges)
{
  XAString<char> text("left over");
  EXPECT_FALSE(Win().GetParametersText(text));
  EXPECT_TRUE(text.IsEmpty());

  // A background is not part of what a show embeds.
  LBeamscapePars next(Win().pars);
  next.o_bg2_intensity = 0.3f;
  next.SendToHandlers(kBeamscapeMaskAll);
  Sync();
  EXPECT_FALSE(Win().GetParametersText(text));

  SetFog(Win().pars, 0.45f);
  Sync();
  ASSERT_TRUE(Win().GetParametersText(text));
  LBeamscapePars read;
  ASSERT_TRUE(read.FromText(text, kBeamscapeMaskShowFile));
  EXPECT_NEAR(read.o_fog_intensity, 0.45f, kEps);
  EXPECT_NEAR(read.o_bg2_intensity, LBeamscapePars().o_bg2_intensity, kEps) << "backgrounds stay out";
}

TEST_F(LBeamscapeSettingsTest, ParameterWindowOpensOnceAndTakesTheOwnersTitle)
{
  ASSERT_TRUE(Win().ShowParameters());
  ASSERT_FALSE(Win().parameterWindow.IsNull());
  LBeamscapeParameterDlg* first = Win().parameterWindow.Data();
  EXPECT_EQ(first->m_pParentWnd, &m_parent) << "opened over the window's parent";
  EXPECT_EQ(first->GetVisualizationWindow(), static_cast<LBeamscapeParameterOwner*>(&Win()));
  char caption[64] {};
  first->GetWindowText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Beamscape Parameters");
  EXPECT_TRUE(first->IsWindowVisible());

  // Asked again: the same window comes up.
  first->ShowWindow(SW_HIDE);
  EXPECT_TRUE(Win().ShowParameters());
  EXPECT_EQ(Win().parameterWindow.Data(), first);
  EXPECT_TRUE(first->IsWindowVisible());
  EXPECT_TRUE(Win().OpenParameterWindow(&m_parent));
  EXPECT_EQ(Win().parameterWindow.Data(), first);

  // Over another parent a new one is made, captioned after the owner.
  Win().SetTitle("Nzq Creator");
  ParentWindow other;
  EXPECT_TRUE(Win().OpenParameterWindow(&other));
  ASSERT_FALSE(Win().parameterWindow.IsNull());
  EXPECT_EQ(Win().parameterWindow->m_pParentWnd, &other);
  Win().parameterWindow->GetWindowText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Nzq Creator Properties");
  ScreenshotOf(Win().parameterWindow->m_hWnd, "parameter-window");
  Win().parameterWindow.Clear();
}

TEST_F(LBeamscapeSettingsTest, ToolBarResetsLoadsAndSavesThroughTheWindow)
{
  ASSERT_TRUE(Win().OpenParameterWindow(&m_parent));
  CWnd& tools = *Win().parameterWindow;

  SetFog(Win().pars, 0.8f);
  Sync();
  tools.SendMessage(WM_COMMAND, IDM_PARAM_RESET_GENERIC, 0);
  Sync();
  EXPECT_NEAR(Win().pars.o_fog_intensity, LBeamscapePars().o_fog_intensity, kEps);

  LBeamscapePars show;
  show.o_fog_intensity = 0.5f;
  XAString<char> showText;
  ASSERT_TRUE(show.ToText(showText, kBeamscapeMaskShowFile));
  Win().SetFileParameters(showText);
  Sync();
  SetFog(Win().pars, 0.8f);
  Sync();
  tools.SendMessage(WM_COMMAND, IDM_PARAM_RESET_FILE, 0);
  Sync();
  EXPECT_NEAR(Win().pars.o_fog_intensity, 0.5f, kEps);

  // Saving asks for the file.
  const std::string path = Path("tools.nzp");
  m_parent.Run(ChooseFile(path));
  tools.SendMessage(WM_COMMAND, IDM_PARAM_SAVE, 0);
  ASSERT_TRUE(m_tree.Exists("tools.nzp"));

  SetFog(Win().pars, 0.9f);
  Sync();
  m_parent.Run(ChooseFile(path));
  tools.SendMessage(WM_COMMAND, IDM_PARAM_LOAD, 0);
  Sync();
  EXPECT_NEAR(Win().pars.o_fog_intensity, 0.5f, kEps);

  // A cancelled dialog does nothing.
  SetFog(Win().pars, 0.9f);
  Sync();
  m_parent.Run({});
  tools.SendMessage(WM_COMMAND, IDM_PARAM_LOAD, 0);
  Sync();
  EXPECT_NEAR(Win().pars.o_fog_intensity, 0.9f, kEps);
  EXPECT_TRUE(message_box_take_log().empty());
  Win().ClearFileParameters();
  Win().parameterWindow.Clear();
}

} // namespace
