// The format chooser of acmFormatChooseA driven headless: the owner's idle notices script the
// user, who picks with the keyboard and answers OK or Cancel.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/codec/dialogs/CAcmFormatChooseDlg.h"
#include "platform/codec/MsAcm.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// The braces clear cbSize as well, so a record compared or copied byte for byte has no undefined
// bytes.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits)
{
  WAVEFORMATEX f {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

std::string ComboText(HWND combo, int index)
{
  // CB_GETLBTEXT is given no buffer size, so an entry must fit 255 characters. The zeroed buffer
  // makes a call that writes nothing, as for index -1 without a selection, yield an empty string.
  char text[256] = {};
  SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
  return text;
}

std::string SelectedText(HWND combo) { return ComboText(combo, int(SendMessageA(combo, CB_GETCURSEL, 0, 0))); }

// Reads the list in display order, which lets tests compare its length and contents with what the
// drivers enumerate.
std::vector<std::string> Items(HWND combo)
{
  std::vector<std::string> items;
  const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    items.push_back(ComboText(combo, i));
  return items;
}

// The records the drivers enumerate for a tag that source converts to, first occurrence kept.
std::vector<std::vector<BYTE>> Enumerated(WORD tag, const WAVEFORMATEX& source)
{
  struct Sink {
    std::vector<std::vector<BYTE>> records;
  } sink;
  std::array<BYTE, 256> buffer {};
  // The buffer brings in the source format for the convert filter and is then reused for each
  // enumerated record, so the callback must copy what it wants to keep.
  std::memcpy(buffer.data(), &source, sizeof source);
  ACMFORMATDETAILSA details;
  details.cbStruct = sizeof details;
  details.dwFormatTag = tag;
  details.pwfx = reinterpret_cast<WAVEFORMATEX*>(buffer.data());
  details.cbwfx = DWORD(buffer.size());
  auto callback = [](HACMDRIVERID, ACMFORMATDETAILSA* d, DWORD_PTR instance, DWORD) -> BOOL {
    auto& s = *reinterpret_cast<Sink*>(instance);
    // cbSize has no meaning for PCM, so such a record is taken as its bare 18 bytes. Other tags
    // add their extra bytes, 18 + 12 = 30 for layer-3.
    const std::size_t size = d->pwfx->wFormatTag == WAVE_FORMAT_PCM ? 18 : 18 + d->pwfx->cbSize;
    std::vector<BYTE> record(reinterpret_cast<BYTE*>(d->pwfx), reinterpret_cast<BYTE*>(d->pwfx) + size);
    // Bytes 16 and 17 are cbSize. Clearing them makes PCM records that differ only there count as
    // duplicates.
    if (d->pwfx->wFormatTag == WAVE_FORMAT_PCM)
      record[16] = record[17] = 0;
    if (std::find(s.records.begin(), s.records.end(), record) == s.records.end())
      s.records.push_back(record);
    return TRUE;
  };
  // An EXPECT because ASSERT needs a function returning void; a failed enumeration still returns
  // the records gathered so far.
  EXPECT_EQ(acmFormatEnum(nullptr, &details, callback, reinterpret_cast<DWORD_PTR>(&sink),
                          ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_CONVERT),
            MMSYSERR_NOERROR);
  return sink.records;
}

// Runs the modal chooser without a person. While the dialog waits for messages its owner gets
// WM_ENTERIDLE, and the handler in SetUp turns each notice into one call of m_script with a step
// number counted from 1. A test fills m_choose, m_buffer and m_script first and then calls
// acmFormatChooseA, which returns once the script or the step limit has ended the dialog.
class AcmFormatChooseTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    m_owner = Make(WS_OVERLAPPED | WS_VISIBLE, 50, 50, 500, 400, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message != WM_ENTERIDLE)
          return false;
        // For WM_ENTERIDLE the lParam carries the handle of the dialog that is idle.
        HWND dlg = reinterpret_cast<HWND>(lParam);
        // A script that does not end the dialog must not hang the test: each idle step posts a
        // message, so the loop keeps going until the bound ends the dialog.
        if (++m_step > 40) {
          EndDialog(dlg, IDABORT);
        } else {
          // Without a script the dialog just idles until the limit ends it.
          if (m_script)
            m_script(dlg, m_step);
          PostMessageA(dlg, WM_NULL, 0, 0);
        }
        return true;
      });
    ASSERT_NE(m_owner, nullptr);
    // A fill pattern that shows later which bytes the chooser wrote.
    std::memset(m_buffer.data(), 0xCD, m_buffer.size());
    m_choose.cbStruct = sizeof m_choose;
    m_choose.hwndOwner = m_owner;
    // Points into the fixture's own array, so tests change the record by copying into m_buffer.
    m_choose.pwfx = reinterpret_cast<WAVEFORMATEX*>(m_buffer.data());
    m_choose.cbwfx = DWORD(m_buffer.size());
  }

  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
  }
  // Steps a drop-down list with the arrow keys until it shows the text; false when it never does.
  static bool SelectByKeys(HWND combo, const std::string& prefix)
  {
    // Keys go to the focused window, so focus comes first; Home then gives a known start at the
    // top entry.
    SetFocus(combo);
    Key(VK_HOME);
    Pump();
    const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    // One try per entry, so a text that is not in the list ends the search instead of looping.
    for (int i = 0; i < n; ++i) {
      // The match is on the beginning of the entry: rfind with position 0 can succeed only at the
      // start.
      if (SelectedText(combo).rfind(prefix, 0) == 0)
        return true;
      Key(VK_DOWN);
      // The key has to be processed before the selection is read again.
      Pump();
    }
    return false;
  }

  HWND m_owner { nullptr };
  // Stays 0 as long as no dialog has gone idle, which the refusal test relies on.
  int m_step { 0 };
  std::function<void(HWND, int)> m_script;
  std::array<BYTE, 64> m_buffer {};
  ACMFORMATCHOOSEA m_choose;
};

TEST_F(AcmFormatChooseTest, PicksATagAndFormatAndOkWritesTheRecord)
{
  const WAVEFORMATEX source = Pcm(44100, 2, 16);
  const std::vector<std::vector<BYTE>> mp3 = Enumerated(WAVE_FORMAT_MPEGLAYER3, source);
  // The script picks the second entry, and mp3[1] is read below.
  ASSERT_GE(mp3.size(), 2u);
  std::memcpy(m_buffer.data(), &source, sizeof source);
  m_choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
  m_choose.fdwEnum = ACM_FORMATENUMF_CONVERT;
  m_choose.pwfxEnum = const_cast<WAVEFORMATEX*>(&source);
  // Starts non-empty, so the empty string found afterwards proves that the chooser wrote to it.
  char name[16] = "unchanged";
  m_choose.pszName = name;
  m_choose.cchName = sizeof name;

  std::vector<std::string> tags;
  std::string chosenText;
  // Captures locals by reference, which holds because the dialog runs entirely inside the
  // acmFormatChooseA call below.
  m_script = [&](HWND dlg, int step) {
    HWND tagList = GetDlgItem(dlg, CAcmFormatChooseDlg::TagList);
    HWND formatList = GetDlgItem(dlg, CAcmFormatChooseDlg::FormatList);
    if (step == 1) {
      char caption[64] = {};
      GetWindowTextA(dlg, caption, sizeof caption);
      EXPECT_STREQ(caption, "Choose audio format") << "the default title";
      tags = Items(tagList);
      // Started from the record given: its tag and the very format.
      EXPECT_EQ(SelectedText(tagList), "PCM");
      EXPECT_EQ(SelectedText(formatList).rfind("44100 Hz, 16 Bit, Stereo", 0), 0u) << SelectedText(formatList);
      // A failed ASSERT leaves only this step of the lambda; the idle notices go on, and step 2
      // still closes the dialog.
      ASSERT_TRUE(SelectByKeys(tagList, "MPEG Layer-3"));
      EXPECT_EQ(Items(formatList).size(), mp3.size()) << "the tag's formats that the source converts to";
      // A change of tag selects the first format, so the single Down key below leads to index 1,
      // the record expected as mp3[1].
      EXPECT_EQ(SendMessageA(formatList, CB_GETCURSEL, 0, 0), 0);
      SetFocus(formatList);
      Key(VK_DOWN);
    } else if (step == 2) {
      // Read before Enter, since the list is gone once the dialog closes. Waiting for the second
      // step lets the dialog handle the Down key first.
      chosenText = SelectedText(formatList);
      Key(VK_RETURN);
    }
  };
  ASSERT_EQ(acmFormatChooseA(&m_choose), MMSYSERR_NOERROR);
  // A modal dialog disables its owner; it must be usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(m_owner));
  // Tags without a format the source converts to are left out; each tag is listed once.
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "PCM"), 1);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), "MPEG"), 0);

  const std::vector<BYTE>& expected = mp3[1];
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m_buffer.begin()));
  // The byte right behind the record still has the fill pattern from SetUp.
  EXPECT_EQ(m_buffer[expected.size()], 0xCD) << "nothing written past the record";
  EXPECT_STREQ(m_choose.szFormatTag, "MPEG Layer-3");
  // The list entry may go on after the format's own text, so only its beginning is compared.
  EXPECT_EQ(chosenText.rfind(m_choose.szFormat, 0), 0u) << chosenText << " / " << m_choose.szFormat;
  EXPECT_STREQ(name, "");
  // The chosen record is one the source really converts to.
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &source, m_choose.pwfx, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
            MMSYSERR_NOERROR);
}

TEST_F(AcmFormatChooseTest, CancelChangesNothingAndSmallBuffersGetOnlyWhatFits)
{
  // 44000 Hz is no standard rate: the closest format of the tag is preselected.
  const WAVEFORMATEX initial = Pcm(44000, 1, 8);
  std::memcpy(m_buffer.data(), &initial, sizeof initial);
  // Taken after the initial record is in place, so the later comparison covers both that record
  // and the fill pattern behind it.
  const std::array<BYTE, 64> before = m_buffer;
  // Tells the chooser it has 18 bytes although the array has 64, which limits it to formats
  // without extra bytes.
  m_choose.cbwfx = sizeof(WAVEFORMATEX);
  m_choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
  m_choose.pszTitle = "Sound for the video";
  std::strcpy(m_choose.szFormat, "before");

  std::vector<std::string> tags;
  m_script = [&](HWND dlg, int step) {
    if (step != 1)
      return;
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ(caption, "Sound for the video");
    tags = Items(GetDlgItem(dlg, CAcmFormatChooseDlg::TagList));
    EXPECT_EQ(SelectedText(GetDlgItem(dlg, CAcmFormatChooseDlg::FormatList)).rfind("44100 Hz, 8 Bit, Mono", 0), 0u);
    // The user changes the selection and then cancels.
    SetFocus(GetDlgItem(dlg, CAcmFormatChooseDlg::TagList));
    // The selection must really move before Escape, or the test could not tell a cancelled choice
    // from an untouched one.
    Key(VK_DOWN);
    Key(VK_ESCAPE);
  };
  EXPECT_EQ(acmFormatChooseA(&m_choose), ACMERR_CANCELED);
  EXPECT_EQ(m_buffer, before);
  EXPECT_STREQ(m_choose.szFormat, "before");
  // Records with extra bytes do not fit 18 bytes; the 18-byte tags remain.
  EXPECT_NE(std::find(tags.begin(), tags.end(), "CCITT A-Law"), tags.end());
  EXPECT_EQ(std::find(tags.begin(), tags.end(), "MPEG Layer-3"), tags.end());
  EXPECT_EQ(std::find(tags.begin(), tags.end(), "IMA ADPCM"), tags.end());
}

TEST_F(AcmFormatChooseTest, RequestsThatCannotBeShownAreRefusedWithoutAWindow)
{
  // Has the layer-3 tag but none of the layer-3 extra fields; the cases below use it as the filter
  // format.
  WAVEFORMATEX mp3Tag = Pcm(44100, 2, 16);
  mp3Tag.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  struct Case {
    const char* what;
    DWORD style;
    DWORD enumFlags;
    WAVEFORMATEX* enumFormat;
    // The value for cbwfx. In the last case the filter leaves only layer-3 records, and with their
    // extra bytes they do not fit into 18.
    DWORD room;
    MMRESULT result;
  };
  const Case cases[] = {
    { "hook", ACMFORMATCHOOSE_STYLEF_ENABLEHOOK, 0, nullptr, 64, MMSYSERR_NOTSUPPORTED },
    { "template", ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE, 0, nullptr, 64, MMSYSERR_NOTSUPPORTED },
    { "unknown style", 0x100000, 0, nullptr, 64, MMSYSERR_INVALFLAG },
    { "filter without its format", 0, ACM_FORMATENUMF_CONVERT, nullptr, 64, MMSYSERR_INVALPARAM },
    { "filter the drivers refuse", 0, ACM_FORMATENUMF_SUGGEST, &mp3Tag, 64, MMSYSERR_NOTSUPPORTED },
    { "nothing fits", 0, ACM_FORMATENUMF_WFORMATTAG, &mp3Tag, 18, ACMERR_NOTPOSSIBLE },
  };
  // Runs on the first idle notice, so a dialog that does open is reported here and then closed by
  // the step limit.
  m_script = [](HWND, int) { ADD_FAILURE() << "no dialog expected"; };
  for (const Case& c : cases) {
    // All four fields are set in each round, so nothing from the previous case carries over.
    m_choose.fdwStyle = c.style;
    m_choose.fdwEnum = c.enumFlags;
    m_choose.pwfxEnum = c.enumFormat;
    m_choose.cbwfx = c.room;
    EXPECT_EQ(acmFormatChooseA(&m_choose), c.result) << c.what;
  }
  EXPECT_EQ(m_step, 0);
}

} // namespace
