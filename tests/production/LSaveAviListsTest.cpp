/*
 * Checks how LSaveAviLists fills the codec, sound format and variant combo boxes, and which entry
 * it selects in each. A headless dialog built from a small template hosts the real controls, while
 * scoped fake compressors and sound drivers make the enumerated entries predictable. Each test
 * first puts its source format and saved choice into Sound() or the compress options, then calls a
 * rebuild method, and finally compares the combo contents, the entry lists and the values written
 * back to Sound(). The last test installs no fakes and works with the drivers that are there
 * anyway.
 */
#include "production/LSaveAviLists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/WaveFormatFunctions.h"
#include "platform/base/Clock.h"
#include "platform/codec/AcmTestDrivers.h"
#include "platform/gdi/WinGdi.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/video/IcmTestCompressors.h"
#include "system/defines/StrFunctions.h"
#include "tests/platform/codec/FakeAcmDriver.h"

namespace {

using Lists = LSaveAviLists;

// The part of the Save AVI dialog that shows the lists.
const UiDialogItem kItems[] = {
  { WC_STATICA, "&Codec:", 2351, WS_CHILD | WS_VISIBLE, 0, 15, 12, 24, 8 },
  { WC_COMBOBOXA, "", Lists::IDC_CODEC, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 45, 10, 220, 150 },
  { WC_BUTTONA, "Audio Options", Lists::IDC_AUDIO_GROUP, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 5, 30, 320, 50 },
  { WC_STATICA, "&Format:", Lists::IDC_FORMAT_LABEL, WS_CHILD | WS_VISIBLE, 0, 15, 47, 24, 8 },
  { WC_COMBOBOXA, "", Lists::IDC_FORMAT_TAG, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 45, 45, 275, 150 },
  { WC_STATICA, "&Variant:", Lists::IDC_VARIANT_LABEL, WS_CHILD | WS_VISIBLE, 0, 15, 62, 25, 8 },
  { WC_COMBOBOXA, "", Lists::IDC_FORMAT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 45, 59, 275, 150 },
};

// The template is filled once during static initialization and keeps a bare pointer to kItems, so
// the array has to be defined above it and live as long. The item count is taken from the array,
// so a new control needs a change in one place only.
const UiDialogTemplate kDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_SETFONT;
  t.cx = 332;
  t.cy = 86;
  t.caption = "Save AVI";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}();

// Only WM_INITDIALOG is answered with TRUE, everything else is left to the default handling. Combo
// notifications therefore don't reach the lists from here, and a test that changes a selection has
// to call the matching On... method itself.
INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

AMem<char> Blob(const LAcmFormatBytes& bytes) { return WaveFormatToBlob(reinterpret_cast<const WAVEFORMATEX*>(bytes.data())); }

const WAVEFORMATEX* Of(const AMem<char>& block) { return WaveFormatOf(block); }

// The array reference accepts exactly four characters plus the terminator, so a handler code of
// another length doesn't compile. Every compressor gets the same short name; the description is
// what tells them apart in the list and what the tests search for.
IcTestCompressor Compressor(const char (&handler)[5], const char16_t* description)
{
  IcTestCompressor c;
  c.handler = make_fourcc(handler[0], handler[1], handler[2], handler[3]);
  c.name = u"Test";
  c.description = description;
  c.flags = VIDCF_QUALITY;
  return c;
}

// Sound drivers of the tests, in place of the built-in ones.
struct Drivers {
  // The 22050 Hz format stands first on purpose: a list that simply took the driver's first format
  // would fail the test that expects 44100 Hz stereo.
  std::shared_ptr<FakeAcmDriver> converter = std::make_shared<FakeAcmDriver>(
    "PcmConv", "Test PCM Converter", ACMDRIVERDETAILS_SUPPORTF_CONVERTER,
    std::vector<FakeAcmDriver::Tag> {
      { WAVE_FORMAT_PCM, "PCM", { FakeAcmDriver::Pcm(22050, 2, 16), FakeAcmDriver::Pcm(44100, 2, 16), FakeAcmDriver::Pcm(44100, 1, 8) } } });
  // A codec also naming PCM, which it may not offer: only converters do.
  std::shared_ptr<FakeAcmDriver> layer3 = std::make_shared<FakeAcmDriver>(
    "Lame3", "Test Layer-3 Codec", ACMDRIVERDETAILS_SUPPORTF_CODEC,
    std::vector<FakeAcmDriver::Tag> {
      { WAVE_FORMAT_PCM, "PCM", { FakeAcmDriver::Pcm(44100, 2, 16) } },
      { WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3",
        { FakeAcmDriver::Mp3(44100, 2, 112), FakeAcmDriver::Mp3(44100, 2, 128, false), FakeAcmDriver::Mp3(44100, 2, 192),
          FakeAcmDriver::Mp3(22050, 2, 128), FakeAcmDriver::Mp3(44100, 1, 128), FakeAcmDriver::Mp3(44100, 2, 136),
          FakeAcmDriver::Mp3(8000, 1, 8) } } });
  // Its only formats lack the layer-3 fields: no acceptable format, so no entry at all.
  std::shared_ptr<FakeAcmDriver> broken = std::make_shared<FakeAcmDriver>(
    "Broken", "Test Broken Codec", ACMDRIVERDETAILS_SUPPORTF_CODEC,
    std::vector<FakeAcmDriver::Tag> { { WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3", { FakeAcmDriver::Mp3(44100, 2, 128, false) } } });
  // Comes last in the set although its tag is expected ahead of MPEG Layer-3, which shows that the
  // tag list doesn't follow the order of the drivers.
  std::shared_ptr<FakeAcmDriver> adpcm = std::make_shared<FakeAcmDriver>(
    "Adpcm", "Test ADPCM Codec", ACMDRIVERDETAILS_SUPPORTF_CODEC,
    std::vector<FakeAcmDriver::Tag> { { 0x11, "IMA ADPCM", { FakeAcmDriver::Other(0x11, 44100, 2, 4, 44359) } } });

  // The 8000 Hz format stays among the formats the driver names but is refused for conversion, so
  // the variant list has to drop it. Without this call the layer-3 test would find six variants
  // instead of five.
  Drivers() { layer3->Refuse(FakeAcmDriver::Mp3(8000, 1, 8)); }
  AcmTestDriverSet Set() const { return { { converter, layer3, broken, adpcm }, true }; }
};

// Owns the dialog and the lists under test. The lists refer to the dialog's controls, so the
// dialog has to exist whenever a rebuild runs.
class LSaveAviListsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The headless backend has to be in place before the first window is created. The asserts end
    // SetUp early, since nothing after them makes sense without a backend or a dialog.
    ASSERT_NE(ui_use_headless(), nullptr);
    clock_set_virtual(clock_now_us() + 1'000'000);
    m_dialog = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
    ASSERT_NE(m_dialog, nullptr);
    m_lists.SetWindow(m_dialog);
    // Records each codec selection so that tests can check both the number of calls and the chosen
    // name. SelectedCodec() may give null, which is recorded as an empty string.
    m_lists.SetCodecSelectedHandler([this] {
      ++m_codecSelections;
      const Lists::CodecEntry* e = m_lists.SelectedCodec();
      m_selectedCodec = e ? e->name.CStr() : "";
    });
  }
  void TearDown() override
  {
    // The lists are a member and outlive the dialog, so they are detached before the window goes
    // away. TearDown also runs after a failed assert in SetUp, when m_dialog may still be null.
    m_lists.SetWindow(nullptr);
    DestroyWindow(m_dialog);
    clock_set_real();
  }

  // Reads the texts back from the control rather than from the lists, so a test can notice when
  // the two differ.
  std::vector<std::string> ComboTexts(int id) const
  {
    std::vector<std::string> out;
    HWND combo = GetDlgItem(m_dialog, id);
    const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[512] = {};
      SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  int Selection(int id) const { return int(SendDlgItemMessageA(m_dialog, id, CB_GETCURSEL, 0, 0)); }
  int IndexOfCodec(const char* name) const
  {
    // The whole list is searched even after a match, because a duplicate has to be noticed as
    // well.
    int found = -1, count = 0;
    for (int i = 0; i < m_lists.Codecs().GetSize(); ++i)
      if (std::string(m_lists.Codecs()[i].name.CStr()) == name) {
        found = i;
        ++count;
      }
    // An index is returned only for a single match. No match gives -1 and two matches give -3, so
    // one comparison with zero covers both failures and the value tells which it was.
    return count == 1 ? found : -1 - count;
  }
  // A PCM source of 44100 Hz stereo, 16 bits.
  void SetSource(std::int32_t bitRate)
  {
    // The bit rate is set apart from the format: 1411200 is the true rate of this PCM format
    // (44100 * 2 * 16), while 128000 keeps the PCM shape but asks for 16000 bytes per second. Call
    // this before a rebuild, which reads these fields.
    m_lists.Sound().sourceFormat = Blob(FakeAcmDriver::Pcm(44100, 2, 16));
    m_lists.Sound().sourceBitRate = bitRate;
    m_lists.Sound().audioEnabled = true;
  }
  // Looks in the current tag list, so it needs a rebuild first. A driver without any entry there
  // gives null.
  HACMDRIVERID DriverOf(const char* shortName) const
  {
    for (int i = 0; i < m_lists.FormatTags().GetSize(); ++i)
      if (std::string(m_lists.FormatTags()[i].driverDetails.szShortName) == shortName)
        return m_lists.FormatTags()[i].driverId;
    return nullptr;
  }
  // Uses the combo position directly as an index into the tag list, which holds only while both
  // have the same order. The pointer leads into that list, so fetch it again after a rebuild.
  const Lists::AcmFormatTagEntry* SelectedTag() const
  {
    const int i = Selection(Lists::IDC_FORMAT_TAG);
    return i >= 0 ? &m_lists.FormatTags()[i] : nullptr;
  }

  HWND m_dialog { nullptr };
  Lists m_lists;
  // Counts handler calls over the whole test; rebuilding the codec list adds to it, not only a
  // choice by the user.
  int m_codecSelections { 0 };
  std::string m_selectedCodec;
};

TEST_F(LSaveAviListsTest, CompressorsInNaturalOrderOnceEachBehindUncompressed)
{
  // Given out of order, with TSB2 ahead of TSA2, so that neither sorting by handler nor plain text
  // order gives the expected list. As plain text "Codec 10" would come before "Codec 2", and the
  // lower-case "codec 3" after both.
  IcTestCompressorScope compressors({ Compressor("TS10", u"Codec 10"), Compressor("TSB2", u"Codec 2"),
                                      Compressor("TSA2", u"Codec 2"), Compressor("TS03", u"codec 3") });
  AVICOMPRESSOPTIONS options;
  m_lists.RebuildCodecList(options);

  const std::vector<std::string> texts = ComboTexts(Lists::IDC_CODEC);
  ASSERT_EQ(int(texts.size()), m_lists.Codecs().GetSize());
  for (int i = 0; i < m_lists.Codecs().GetSize(); ++i)
    EXPECT_EQ(texts[i], m_lists.Codecs()[i].name.CStr());
  EXPECT_EQ(texts[0], "<Uncompressed DIB>");
  EXPECT_EQ(m_lists.Codecs()[0].fccType, 0);
  EXPECT_EQ(DWORD(m_lists.Codecs()[0].fccHandler), make_fourcc('D', 'I', 'B', ' '));
  // One description twice: the first enumerated only. Digit runs compare by value.
  const int two = IndexOfCodec("Codec 2"), three = IndexOfCodec("codec 3"), ten = IndexOfCodec("Codec 10");
  // A missing or repeated name gives a negative index, so this also proves that "Codec 2" is
  // listed once and behind the uncompressed entry. The two comparisons below extend the same proof
  // to the other names.
  ASSERT_GT(two, 0);
  EXPECT_EQ(DWORD(m_lists.Codecs()[two].fccHandler), make_fourcc('T', 'S', 'B', '2'));
  EXPECT_LT(two, three);
  EXPECT_LT(three, ten);
  // The built-in compressors are there as well, in order.
  for (int i = 2; i < m_lists.Codecs().GetSize(); ++i)
    EXPECT_LE(str_compare_natural(m_lists.Codecs()[i - 1].name.CStr(), m_lists.Codecs()[i].name.CStr()), 0);
  // Without valid options the uncompressed entry is selected, and the dialog hears of it.
  EXPECT_EQ(Selection(Lists::IDC_CODEC), 0);
  // One rebuild reports one selection: filling the combo must not call the handler for each added
  // entry.
  EXPECT_EQ(m_codecSelections, 1);
  EXPECT_EQ(m_selectedCodec, "<Uncompressed DIB>");

  struct Case {
    DWORD flags;
    FOURCC handler;
    const char* selected;
  };
  // The second case carries a further flag, so validity has to be tested as a bit and not by
  // comparing the whole value. In the last one "Codec 2" is on the list, but under TSB2: the
  // lookup goes by handler, not by description.
  const Case cases[] = {
    { AVICOMPRESSF_VALID, make_fourcc('T', 'S', '0', '3'), "codec 3" },
    { AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES, make_fourcc('T', 'S', '1', '0'), "Codec 10" },
    { 0, make_fourcc('T', 'S', '0', '3'), "<Uncompressed DIB>" },             // not valid
    { AVICOMPRESSF_VALID, make_fourcc('Z', 'Z', 'Z', 'Z'), "<Uncompressed DIB>" }, // not installed
    { AVICOMPRESSF_VALID, make_fourcc('T', 'S', 'A', '2'), "<Uncompressed DIB>" }, // dropped duplicate
  };
  // The same options object and lists are used again for each case, so a selection left over from
  // the previous one would show up, for example "Codec 10" in the third.
  for (const Case& c : cases) {
    options.dwFlags = c.flags;
    options.fccHandler = c.handler;
    m_lists.RebuildCodecList(options);
    EXPECT_EQ(m_selectedCodec, c.selected) << c.selected;
    // Repeated rebuilds must replace the combo entries; if they were appended, the count would
    // outgrow the list.
    EXPECT_EQ(int(SendDlgItemMessageA(m_dialog, Lists::IDC_CODEC, CB_GETCOUNT, 0, 0)), m_lists.Codecs().GetSize());
  }
}

TEST_F(LSaveAviListsTest, FormatTagsPcmFirstOnlyFromConvertersAndPaddedToOneWidth)
{
  Drivers drivers;
  AcmTestDriverScope scope(drivers.Set());
  SetSource(1411200);
  m_lists.RebuildFormatTagList();

  const auto& tags = m_lists.FormatTags();
  // The four drivers name five tags. The PCM tag of the layer-3 codec and the only tag of the
  // broken one drop out, which leaves three.
  ASSERT_EQ(tags.GetSize(), 3);
  EXPECT_EQ(tags[0].formatTag, WAVE_FORMAT_PCM);
  EXPECT_STREQ(tags[0].driverDetails.szShortName, "PcmConv");
  EXPECT_EQ(tags[1].formatTag, 0x11);
  EXPECT_EQ(tags[2].formatTag, WAVE_FORMAT_MPEGLAYER3);
  EXPECT_STREQ(tags[2].driverDetails.szShortName, "Lame3");

  // Names padded with blanks to the widest in the dialog's font, then the driver's long name.
  const std::vector<std::string> texts = ComboTexts(Lists::IDC_FORMAT_TAG);
  ASSERT_EQ(texts.size(), 3u);
  // This name is the widest and gets no padding, so the whole text is known: the name, two blanks,
  // the long driver name. The other texts depend on the font and are checked by width below.
  EXPECT_EQ(texts[2], std::string("MPEG Layer-3  Test Layer-3 Codec"));
  EXPECT_EQ(texts[0].rfind("PCM ", 0), 0u);
  EXPECT_NE(texts[0].find("  Test PCM Converter"), std::string::npos);
  HDC dc = GetDC(m_dialog);
  // A fresh device context doesn't carry the dialog's font, and widths measured in another font
  // would say nothing about the padding.
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(m_dialog, WM_GETFONT, 0, 0)));
  SIZE widest {}, blank {};
  GetTextExtentPoint32A(dc, "MPEG Layer-3", 12, &widest);
  GetTextExtentPoint32A(dc, " ", 1, &blank);
  for (int i = 0; i < 2; ++i) {
    SIZE s {};
    GetTextExtentPoint32A(dc, tags[i].name.CStr(), tags[i].name.Length(), &s);
    // Blanks are added until the name is at least as wide as the widest, and no further. If that
    // were 60 pixels and a blank 3, a padded name could be 60 to 62 wide.
    EXPECT_GE(s.cx, widest.cx) << i;
    EXPECT_LT(s.cx, widest.cx + blank.cx) << i;
  }
  ReleaseDC(m_dialog, dc);

  // Nothing saved: the first entry, PCM, and its best format that the source converts to.
  EXPECT_EQ(Selection(Lists::IDC_FORMAT_TAG), 0);
  // The rebuild writes the chosen driver back to Sound(), both as an id and as a name; the name is
  // what can find the driver again once the id is no longer known.
  EXPECT_EQ(m_lists.Sound().acmDriverId, DriverOf("PcmConv"));
  EXPECT_STREQ(m_lists.Sound().acmDriverName.CStr(), "PcmConv");
  ASSERT_EQ(m_lists.Formats().GetSize(), 3);
  EXPECT_EQ(ComboTexts(Lists::IDC_FORMAT).size(), 3u);
  const WAVEFORMATEX* selected = Of(m_lists.Sound().selectedFormat);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->nSamplesPerSec, 44100u);
  EXPECT_EQ(selected->nChannels, 2);
  EXPECT_EQ(m_lists.Sound().formatTag, WAVE_FORMAT_PCM);
}

TEST_F(LSaveAviListsTest, TheSavedChoiceIsFoundAgain)
{
  Drivers drivers;
  AcmTestDriverScope scope(drivers.Set());
  SetSource(1411200);
  // This first rebuild only serves to learn the driver ids, which the cases below need as saved
  // values.
  m_lists.RebuildFormatTagList();
  const HACMDRIVERID layer3 = DriverOf("Lame3"), adpcm = DriverOf("Adpcm");

  struct Case {
    const char* what;
    WORD tag;
    HACMDRIVERID driver;
    const char* driverName;
    WORD expectedTag;
    const char* expectedDriver;
  };
  // Each case gives one clue and leaves the others empty, so it shows that this clue alone is
  // enough. "Layer-3" also occurs in no other listed driver's long name, so the match is
  // unambiguous. The last two cases fall back to the first entry.
  const Case cases[] = {
    { "a saved tag", WAVE_FORMAT_MPEGLAYER3, nullptr, "", WAVE_FORMAT_MPEGLAYER3, "Lame3" },
    { "a saved driver", 0, adpcm, "", 0x11, "Adpcm" },
    // After a restart the id is gone: the name, part of the long name, finds the driver.
    { "a remembered driver name", 0, nullptr, "Layer-3", WAVE_FORMAT_MPEGLAYER3, "Lame3" },
    { "a remembered short name", 0, nullptr, "Adpcm", 0x11, "Adpcm" },
    { "an unknown name", 0, nullptr, "Gone", WAVE_FORMAT_PCM, "PcmConv" },
    { "a tag no driver has", 0x31, nullptr, "", WAVE_FORMAT_PCM, "PcmConv" },
  };
  for (const Case& c : cases) {
    // All three fields are set anew each time, because a rebuild overwrites them with its own
    // choice and the previous result would otherwise count as a saved one.
    m_lists.Sound().formatTag = c.tag;
    m_lists.Sound().acmDriverId = c.driver;
    m_lists.Sound().acmDriverName = c.driverName;
    m_lists.RebuildFormatTagList();
    const Lists::AcmFormatTagEntry* tag = SelectedTag();
    ASSERT_NE(tag, nullptr) << c.what;
    EXPECT_EQ(tag->formatTag, c.expectedTag) << c.what;
    EXPECT_STREQ(tag->driverDetails.szShortName, c.expectedDriver) << c.what;
    // The stored name becomes the short name of the driver actually chosen: "Layer-3" turns into
    // "Lame3", and "Gone" into "PcmConv".
    EXPECT_STREQ(m_lists.Sound().acmDriverName.CStr(), c.expectedDriver) << c.what;
  }
  EXPECT_NE(layer3, nullptr);
}

TEST_F(LSaveAviListsTest, Layer3VariantsBestFirstAndTheClosestToTheSourceChosen)
{
  Drivers drivers;
  AcmTestDriverScope scope(drivers.Set());
  SetSource(128000); // 16000 bytes per second
  m_lists.Sound().formatTag = WAVE_FORMAT_MPEGLAYER3;
  m_lists.RebuildFormatTagList();
  ASSERT_NE(SelectedTag(), nullptr);
  ASSERT_EQ(SelectedTag()->formatTag, WAVE_FORMAT_MPEGLAYER3);

  // Never a layer-3 record without its fields, nor one the source cannot be converted to.
  const auto& formats = m_lists.Formats();
  struct Expected {
    DWORD rate;
    WORD channels;
    DWORD bytes;
  };
  // Sorted by falling sample rate, then channels, then bytes per second: 44100 Hz mono comes
  // before 22050 Hz stereo. Bytes are the bit rate divided by 8, so 136 kbit/s gives 17000. Of the
  // driver's seven formats, the one without layer-3 fields and the refused one are absent.
  const Expected order[] = { { 44100, 2, 24000 }, { 44100, 2, 17000 }, { 44100, 2, 14000 }, { 44100, 1, 16000 },
                             { 22050, 2, 16000 } };
  ASSERT_EQ(formats.GetSize(), int(std::size(order)));
  for (int i = 0; i < formats.GetSize(); ++i) {
    const WAVEFORMATEX* f = Of(formats[i].format);
    ASSERT_NE(f, nullptr);
    // 12 is the size of the extra fields that a layer-3 format carries behind the common header.
    EXPECT_EQ(f->cbSize, 12);
    EXPECT_EQ(f->nSamplesPerSec, order[i].rate) << i;
    EXPECT_EQ(f->nChannels, order[i].channels) << i;
    EXPECT_EQ(f->nAvgBytesPerSec, order[i].bytes) << i;
  }
  // Channels first, then the rate, bits and bytes per second: 136 kbit/s stereo 44100 Hz,
  // although a 128 kbit/s variant of another rate or channel count exists.
  EXPECT_EQ(Selection(Lists::IDC_FORMAT), 1);
  const WAVEFORMATEX* selected = Of(m_lists.Sound().selectedFormat);
  ASSERT_NE(selected, nullptr);
  // Among the three stereo variants at 44100 Hz, the distances to the wanted 16000 are 8000, 1000
  // and 2000, so the middle one wins. The exact matches at 16000 lose because channels and rate
  // weigh more.
  EXPECT_EQ(selected->nAvgBytesPerSec, 17000u);
  EXPECT_EQ(m_lists.Sound().formatTag, WAVE_FORMAT_MPEGLAYER3);

  // A preferred format of the tag outweighs the source; selecting forgets it.
  m_lists.Sound().preferredFormat = Blob(FakeAcmDriver::Mp3(22050, 2, 128));
  // Only the variants are rebuilt; the tag and driver chosen above stay selected. The preferred
  // format is the last of the five, so neither list order nor closeness to the source could
  // explain index 4.
  m_lists.RebuildFormatList();
  EXPECT_EQ(Selection(Lists::IDC_FORMAT), 4);
  SendDlgItemMessageA(m_dialog, Lists::IDC_FORMAT, CB_SETCURSEL, 0, 0);
  // Setting the selection by message sends no notification, so the handler is called directly, as
  // the dialog would do after a choice by the user.
  m_lists.OnFormatCombo();
  EXPECT_EQ(Of(m_lists.Sound().selectedFormat)->nAvgBytesPerSec, 24000u);
  EXPECT_FALSE(m_lists.Sound().preferredFormat);
}

TEST_F(LSaveAviListsTest, WithoutSoundOrAnyUsableDriverNothingIsChosen)
{
  {
    // The block ends the first driver scope before the second one below begins.
    Drivers drivers;
    AcmTestDriverScope scope(drivers.Set());
    // A saved driver and tag that would be found with sound on. SetSource isn't called here, so
    // audioEnabled keeps its initial value and the rebuild must clear the tag instead of restoring
    // it.
    m_lists.Sound().acmDriverName = "Lame3";
    m_lists.Sound().formatTag = WAVE_FORMAT_MPEGLAYER3;
    m_lists.RebuildFormatTagList(); // sound off
    for (int id : { Lists::IDC_AUDIO_GROUP, Lists::IDC_FORMAT_LABEL, Lists::IDC_VARIANT_LABEL, Lists::IDC_FORMAT_TAG,
                    Lists::IDC_FORMAT })
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_dialog, id))) << id;
    EXPECT_EQ(m_lists.FormatTags().GetSize(), 0);
    EXPECT_EQ(m_lists.Formats().GetSize(), 0);
    EXPECT_EQ(m_lists.Sound().formatTag, 0);
    EXPECT_FALSE(m_lists.Sound().selectedFormat);
  }
  // The temporary Drivers object is gone after this statement; the broken driver lives on through
  // the shared pointer handed over.
  AcmTestDriverScope onlyBroken({ { Drivers().broken }, true });
  SetSource(128000);
  m_lists.RebuildFormatTagList();
  // Whether the controls are enabled depends on the sound being on, not on there being anything to
  // choose: here the combo is enabled but empty.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_dialog, Lists::IDC_FORMAT_TAG)));
  EXPECT_EQ(m_lists.FormatTags().GetSize(), 0);
  EXPECT_EQ(Selection(Lists::IDC_FORMAT_TAG), -1);
  EXPECT_EQ(m_lists.Sound().acmDriverId, nullptr);
  EXPECT_EQ(m_lists.Sound().formatTag, 0);
  EXPECT_FALSE(m_lists.Sound().selectedFormat);
}

TEST_F(LSaveAviListsTest, TheInstalledDriversGiveAUsableList)
{
  // No driver scope here, so exact names and counts can't be expected. The test asks only for PCM
  // in front, a layer-3 entry somewhere and a sensible default.
  SetSource(128000);
  m_lists.RebuildFormatTagList();
  const auto& tags = m_lists.FormatTags();
  ASSERT_GT(tags.GetSize(), 1);
  EXPECT_EQ(tags[0].formatTag, WAVE_FORMAT_PCM);
  bool layer3 = false;
  for (int i = 0; i < tags.GetSize(); ++i)
    layer3 = layer3 || tags[i].formatTag == WAVE_FORMAT_MPEGLAYER3;
  EXPECT_TRUE(layer3);
  // The default: PCM and a PCM format of the source's own shape.
  const WAVEFORMATEX* selected = Of(m_lists.Sound().selectedFormat);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(selected->nSamplesPerSec, 44100u);
  EXPECT_EQ(selected->nChannels, 2);
  // The 16000 bytes per second asked for don't lower the quality: the chosen format has the
  // source's shape, which amounts to 176400.
  EXPECT_EQ(selected->wBitsPerSample, 16);

  // Pictures for looking at by eye, written only when the variable names a directory. Nothing here
  // is asserted, so a window that can't be composed is just skipped.
  if (const char* dir = std::getenv("NZQ_SCREENSHOT_DIR")) {
    // The tag list is opened so that its entries can be captured in a window of their own, taken
    // below as the topmost one.
    SendDlgItemMessageA(m_dialog, Lists::IDC_FORMAT_TAG, CB_SHOWDROPDOWN, TRUE, 0);
    MSG msg;
    // Messages still waiting are handled before the windows are composed, so that pending painting
    // gets into the pictures.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
    for (HWND window : { m_dialog, GetTopWindow(nullptr) }) {
      std::vector<std::uint32_t> pixels;
      int width = 0, height = 0;
      if (!ui_compose_window(window, pixels, width, height))
        continue;
      std::ofstream out(std::string(dir) + (window == m_dialog ? "/save_avi_lists.ppm" : "/save_avi_tags.ppm"),
                        std::ios::binary);
      // A binary PPM: a short text header, then three bytes per pixel without padding. Binary mode
      // keeps a pixel byte equal to a line feed from being translated.
      out << "P6\n" << width << " " << height << "\n255\n";
      // Pixels hold red, green and blue from bit 16 downwards, and the top byte is dropped:
      // 0xFF336699 is written as 33 66 99.
      for (std::uint32_t p : pixels)
        out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
    }
  }
}

} // namespace
