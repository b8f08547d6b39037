// The convert dialog driven headless through its controls: the sound options taken from shows
// and sound files, the option rules, presets and estimates, the source and destination
// choices, and the idle and running states around a stand-in for the run.

#include "production/SaveNzqOptsDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "media/sound/LAudioFile.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/VorbisQuality.h"
#include "platform/base/Clock.h"
#include "platform/fs/NativeNames.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/ui/core/WinMenu.h"
#include "production/LConvertPreviewWindow.h"
#include "production/ProductionResources.h"
#include "media/sound/LOggVorbisStream.h"
#include "showfile/LQuillonStream.h"
#include "tests/showfile/ShowfileTestUtil.h"
#include "system/fs/LTmpFile.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/media/sound/SoundTestFiles.h"
#include "platform/ui/controls/FileDialog.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/values/LValueHandler.h"

namespace {

using Value = SaveNzqOptsDlg::Value;
using Dlg = SaveNzqOptsDlg;

// ---- files made once for the program

void WriteWav(const std::string& path, int rate, int channels, int frames)
{
  const std::vector<BYTE> data = codectest::AsBytes(codectest::Tone(440.0, rate, channels, frames));
  ASSERT_TRUE(soundtest::WriteFile(path, soundtest::WavBuilder().PcmFmt(WORD(channels), DWORD(rate), 16).Chunk("data", data).Bytes()));
}

// A show of no images with the sound file embedded as it is (none: a show without sound).
void WriteShow(const std::string& path, const std::string& sound)
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetWriting(false);
  if (!sound.empty()) {
    ASSERT_TRUE(stream.ImportAudioFile(sound.c_str()));
  }
  ASSERT_TRUE(stream.Close(false));
}

// A show of ten different images over 0.4 s from the time its sound starts, with the sound file
// embedded as it is (none: no sound) and texts in its user-data slots.
void WriteImageShow(const std::string& path, const std::string& sound, const std::vector<std::string>& userData = {})
{
  using namespace showtest;
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetWriting(false);
  stream.Lock().Lock();
  LChannelParams params;
  params.frameRate = 25;
  stream.SetChannelParams(0, 0, 0, params);
  for (int i = 0; i < 10; ++i) {
    LDspImage image;
    SetWords(image, Cat({ TimeWord(0), Header(0x0F0000, 0, 0), MoveColour(i * 100, -i * 50, 0x102030u + unsigned(i), 3, false),
                          Move(i, i) }));
    EXPECT_TRUE(stream.RecordImageAt(0, 0, LQuillonStream::kSeedTime + i * 40000, &image, 0, 0));
  }
  stream.Lock().Unlock();
  if (!sound.empty()) {
    ASSERT_TRUE(stream.ImportAudioFile(sound.c_str()));
  }
  for (std::size_t i = 0; i < userData.size(); ++i)
    ASSERT_TRUE(stream.SetUserData(int(i), userData[i].c_str()));
  ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
}

struct Files {
  soundtest::TempDir dir;
  std::string wav22Mono = dir.Path("tone22m.wav");
  std::string wav44Stereo = dir.Path("tone44s.wav");
  std::string wav60s = dir.Path("long44s.wav");
  std::string ogg = dir.Path("tone.ogg");
  std::string mp3 = dir.Path("tone.mp3");
  std::string text = dir.Path("notes.txt");
  std::string showSound = dir.Path("withsound.nzq");
  std::string showSilent = dir.Path("silent.nzq");
  std::string showBadSound = dir.Path("badsound.nzq");
  std::string folderA = dir.Path("a");
  std::string folderB = dir.Path("b");
  std::string show2 = dir.Path("b/show2.nzq");
  std::string tmp = dir.Path("tmp");
  // Shows with images, the sources of the runs (copied into a folder of each test's own).
  std::string imagesSilent = dir.Path("images.nzq");
  std::string imagesSound = dir.Path("imagessound.nzq");
  std::string imagesUserData = dir.Path("imagesdata.nzq");

  void Make()
  {
    std::filesystem::create_directories(folderA);
    std::filesystem::create_directories(folderB);
    std::filesystem::create_directories(tmp);
    WriteWav(wav22Mono, 22050, 1, 22050);
    WriteWav(wav44Stereo, 44100, 2, 44100);
    WriteWav(wav60s, 44100, 2, 60 * 44100);
    const CError encoded = EncodeAudioFileToOgg(wav44Stereo.c_str(), ogg.c_str(), 0.4f, 0, 0, nullptr);
    ASSERT_FALSE(encoded.IsError()) << encoded.GetErrorText().CStr();
    const std::vector<BYTE> mp3Bytes = soundtest::Mp3Tone(44100, 2, 44100);
    ASSERT_FALSE(mp3Bytes.empty());
    ASSERT_TRUE(soundtest::WriteFile(mp3, mp3Bytes));
    std::ofstream(text) << "not a sound\n";
    WriteShow(showSound, ogg);
    WriteShow(showSilent, "");
    WriteShow(show2, "");
    WriteShow(showBadSound, text);
    WriteImageShow(imagesSilent, "");
    WriteImageShow(imagesSound, ogg);
    WriteImageShow(imagesUserData, "", { "old look", "one", "two", "three" });
  }
};

Files* g_files = nullptr;

// ---- the dialog with scripted file dialogs and a stand-in run

class TestDlg : public SaveNzqOptsDlg {
public:
  using SaveNzqOptsDlg::SaveNzqOptsDlg;
  using SaveNzqOptsDlg::IsPending;

  // Steps for the file dialogs this dialog owns, run from their idle notifications; a file
  // dialog without a step left is cancelled.
  std::vector<std::function<void(HWND)>> fileSteps;
  std::vector<std::string> fileDialogTitles;
  std::function<bool(TestDlg&)> run;

  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
  {
    HWND dialog = reinterpret_cast<HWND>(lParam);
    if (message == WM_ENTERIDLE && dialog && !::GetDlgItem(dialog, int(FileDialogItem::FileName))) {
      // A message box nobody expected: cancelled rather than waited for.
      ADD_FAILURE() << "an unexpected modal window";
      ::EndDialog(dialog, IDCANCEL);
      *result = 0;
      return TRUE;
    }
    if (message == WM_ENTERIDLE && dialog) {
      char title[256] = {};
      GetWindowTextA(dialog, title, int(sizeof(title)));
      fileDialogTitles.push_back(title);
      if (!fileSteps.empty()) {
        auto step = fileSteps.front();
        fileSteps.erase(fileSteps.begin());
        step(dialog);
      } else {
        ::EndDialog(dialog, IDCANCEL);
      }
      *result = 0;
      return TRUE;
    }
    return SaveNzqOptsDlg::OnWndMsg(message, wParam, lParam, result);
  }

  bool RunConversion() override
  {
    if (!run)
      return SaveNzqOptsDlg::RunConversion();
    return run(*this);
  }

  void SetValueText(Value v, const char* text) { SetText(v, kChangeFlags, text); }

  // What the run reported: the status line as it stood when a report came, the bar after it.
  std::vector<std::string> statuses;
  std::vector<int> bars;
  int encoderReports { 0 };
  // Called at every report before the dialog handles it.
  std::function<void(TestDlg&)> onReport;
  float ProgressBase() const { return m_progressBase; }

  CError Progress(float fraction) override
  {
    ++encoderReports;
    Before();
    const CError result = SaveNzqOptsDlg::Progress(fraction);
    After();
    return result;
  }
  bool OnCompressProgress(const char* text, float fraction) override
  {
    Before();
    const bool go = SaveNzqOptsDlg::OnCompressProgress(text, fraction);
    After();
    return go;
  }

private:
  void Before()
  {
    char text[512] = {};
    GetDlgItemTextA(m_hWnd, IDC_STATUS, text, int(sizeof(text)));
    if (statuses.empty() || statuses.back() != text)
      statuses.push_back(text);
    if (onReport)
      onReport(*this);
  }
  void After() { bars.push_back(int(SendMessageA(::GetDlgItem(m_hWnd, IDC_PROGRESS), PBM_GETPOS, 0, 0))); }
};

// A file dialog step choosing this path.
std::function<void(HWND)> Choose(const std::string& path)
{
  return [path](HWND dialog) {
    SetWindowTextA(GetDlgItem(dialog, int(FileDialogItem::FileName)), path.c_str());
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  };
}

// The visualisation window as the run sees it: it records what the run asks of it.
class PreviewStub : public LConvertPreviewWindow {
public:
  std::string parameters;
  int closeAlls { 0 };
  std::vector<std::string> opened;
  bool held { false };
  bool heldWhileOpening { false };

  bool GetBackgroundBitmaps(LQuillonStream*, int, LQuillonBitmap*, int* count) override
  {
    if (count)
      *count = 0;
    return false;
  }
  bool GetParametersText(XAString<char>& text) override
  {
    text = parameters.c_str();
    return !parameters.empty();
  }
  void CloseAll(bool) override { ++closeAlls; }
  bool OpenFile(XAString<char> path, const XAString<char>&, int, int*, bool) override
  {
    opened.push_back(path.CStr());
    heldWhileOpening = held;
    return true;
  }
  bool HoldRendering() override
  {
    const bool was = held;
    held = true;
    return was;
  }
  void ReleaseRendering(bool wasHeld) override { held = wasHeld; }
};

class SaveNzqOptsDlgTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    g_files = new Files;
    g_files->Make();
  }
  static void TearDownTestSuite()
  {
    delete g_files;
    g_files = nullptr;
  }

  void SetUp() override
  {
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(ui_use_headless(), nullptr);
    clock_set_virtual(clock_now_us() + 1'000'000);
    ui_input_reset();
    message_box_take_log();
    setenv("TMP", g_files->tmp.c_str(), 1);
    m_owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
    ASSERT_NE(m_owner.m_hWnd, nullptr);
  }
  void TearDown() override
  {
    m_dialog.reset();
    if (m_owner.m_hWnd)
      m_owner.DestroyWindow();
    Pump();
    message_box_preset_answers({});
    clock_set_real();
    // Nothing a dialog did leaves a file behind in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(g_files->tmp));
    unsetenv("TMP");
  }

  // Opens the dialog modeless with a source; the steps script the file dialogs that opening
  // may show.
  void Open(const std::string& source, std::vector<std::function<void(HWND)>> steps = {})
  {
    m_dialog = std::make_unique<TestDlg>(&m_owner, &m_preview, source.c_str());
    m_dialog->fileSteps = std::move(steps);
    ASSERT_TRUE(m_dialog->Create(IDD_CONVERT_NZQ, &m_owner));
    Pump();
  }

  // Dispatches what waits, with the framework's pre-translation from the window up, as the
  // modal loop does.
  static void Pump()
  {
    MSG msg;
    for (int n = 0; n < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      bool taken = false;
      for (HWND h = msg.hwnd; h && !taken; h = GetParent(h))
        if (CWnd* w = CWnd::FromHandlePermanent(h))
          taken = w->PreTranslateMessage(&msg) != FALSE;
      if (!taken && !IsDialogMessageA(GetAncestor(msg.hwnd, GA_ROOT), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }

  HWND Dialog() const { return m_dialog->m_hWnd; }
  HWND Item(int id) const { return GetDlgItem(Dialog(), id); }
  std::string ItemText(int id) const
  {
    char text[512] = {};
    GetWindowTextA(Item(id), text, int(sizeof(text)));
    return text;
  }
  static void ClickAt(HWND window, int x, int y)
  {
    // Far enough from the last click not to make a double click of it.
    clock_advance_us(1'000'000);
    POINT p { x, y };
    ClientToScreen(window, &p);
    ui_input_mouse_button(UiMouseButton::Left, true, p);
    Pump();
    ui_input_mouse_button(UiMouseButton::Left, false, p);
    Pump();
  }
  void Click(int id) const
  {
    RECT r;
    GetClientRect(Item(id), &r);
    ClickAt(Item(id), r.right / 4, r.bottom / 2);
  }
  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
    Pump();
  }
  // Replaces the text of an edit or editable combo box as a user does, then presses Enter.
  void Type(int id, const std::string& text) const
  {
    Click(id);
    Key(VK_HOME);
    ui_input_key(VK_SHIFT, true);
    Key(VK_END);
    ui_input_key(VK_SHIFT, false);
    Key(VK_DELETE);
    for (char c : text)
      Key(c == '.' ? int(VK_OEM_PERIOD) : c == '-' ? int(VK_OEM_MINUS) : int(c));
    Key(VK_RETURN);
  }
  // Moves the preset slider to a position with the keyboard.
  void Preset(int position) const
  {
    SetFocus(Item(Dlg::IDC_PRESET));
    Key(VK_HOME);
    for (int i = 0; i < position; ++i)
      Key(VK_RIGHT);
  }
  int SliderPos() const { return int(SendMessageA(Item(Dlg::IDC_PRESET), TBM_GETPOS, 0, 0)); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

  int Int(Value v) const { return m_dialog->Int(v); }
  double Double(Value v) const { return m_dialog->Double(v); }
  std::string Text(Value v) const { return m_dialog->Text(v).CStr(); }
  int Default(Value v) const { return m_dialog->DefaultInt(v); }
  double DefaultDouble(Value v) const { return m_dialog->Handler(v).GetValue()->GetDouble(VALUE_ATTR_DEFAULT); }

  static int Round1000(int b) { return (b + 500) / 1000 * 1000; }

  void SaveScreenshot(const char* name) const
  {
    Pump();
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ui_compose_window(Dialog(), pixels, width, height));
    if (const char* dir = std::getenv("NZQ_SCREENSHOT_DIR")) {
      std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
      out << "P6\n" << width << " " << height << "\n255\n";
      for (std::uint32_t p : pixels)
        out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
    }
  }

  // A folder of this test's own, empty to start with.
  static std::string TestFolder()
  {
    const std::string folder = g_files->dir.Path(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  static std::string CopyInto(const std::string& file, const std::string& folder, const std::string& name)
  {
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  static std::string FileBytes(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> Names(const std::string& folder)
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Chooses the destination with its Browse button; an existing file is confirmed as the
  // file dialog asks.
  void ChooseDestination(const std::string& path)
  {
    const bool exists = std::filesystem::exists(path);
    if (exists)
      message_box_preset_answers({ IDYES });
    m_dialog->fileSteps = { Choose(path) };
    Click(Dlg::IDC_BROWSE_DESTINATION);
    ASSERT_EQ(Text(Value::DestinationFile), path);
    if (exists) {
      ASSERT_EQ(message_box_take_log().size(), 1u);
    }
  }
  int Bar() const { return int(SendMessageA(Item(Dlg::IDC_PROGRESS), PBM_GETPOS, 0, 0)); }

  CWnd m_owner;
  PreviewStub m_preview;
  std::unique_ptr<TestDlg> m_dialog;
};

// ---- opening

TEST_F(SaveNzqOptsDlgTest, OpensOnTheLoadedShowWithItsSoundAndTheDefaults)
{
  Open(g_files->showSound);
  char caption[64] = {};
  GetWindowTextA(Dialog(), caption, int(sizeof(caption)));
  EXPECT_STREQ(caption, "Convert Nzq File");
  EXPECT_TRUE(IsWindowVisible(Dialog()));
  EXPECT_TRUE(IsWindowEnabled(m_owner.m_hWnd)) << "the main window stays usable";
  EXPECT_TRUE(m_dialog->fileDialogTitles.empty()) << "a source given: no question";
  EXPECT_EQ(ItemText(Dlg::IDC_SOURCE), g_files->showSound);
  EXPECT_EQ(ItemText(Dlg::IDC_DESTINATION), "");
  EXPECT_TRUE(m_dialog->ConfirmDestination());

  // The image options' defaults, shown in their controls.
  EXPECT_EQ(Int(Value::Quality), 90);
  EXPECT_EQ(ItemText(Dlg::IDC_QUALITY), "90");
  EXPECT_DOUBLE_EQ(Double(Value::Fps), 25.0);
  EXPECT_EQ(Int(Value::LimitFps), 0);
  EXPECT_EQ(Int(Value::AdjustLength), 1);
  EXPECT_FALSE(IsWindowVisible(Item(Dlg::IDC_QUALITY_EDIT)));
  EXPECT_FALSE(IsWindowVisible(Item(Dlg::IDC_QUALITY_SPIN)));
  EXPECT_EQ(SendMessageA(Item(Dlg::IDC_SAMPLE_RATE), CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageA(Item(Dlg::IDC_FPS), CB_GETCOUNT, 0, 0), 7);

  // The show's Ogg sound: 44100 Hz stereo at about quality 0.4, its values and defaults.
  EXPECT_EQ(Int(Value::EditAudio), 0);
  EXPECT_EQ(Int(Value::SampleRate), 44100);
  EXPECT_EQ(Default(Value::SampleRate), 44100);
  EXPECT_EQ(Int(Value::Mono), 0);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), DefaultDouble(Value::AudioQuality));
  EXPECT_EQ(Int(Value::AudioBps), m_dialog->BpsFromCurrentQuality());
  EXPECT_EQ(Default(Value::AudioBps), Int(Value::AudioBps));
  // Sound controls wait for "Edit Audio"; the sound file's Browse button never does.
  for (int id : { Dlg::IDC_REPLACE_AUDIO, Dlg::IDC_SAMPLE_RATE, Dlg::IDC_RESAMPLE, Dlg::IDC_MONO, Dlg::IDC_AUDIO_QUALITY,
                  Dlg::IDC_AUDIO_BPS, Dlg::IDC_ADJUST_LENGTH, Dlg::IDC_PRESET, Dlg::IDC_AUDIO_FILE })
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(Dlg::IDC_BROWSE_AUDIO));
  EXPECT_FALSE(IsWindowEnabled(GetWindow(Item(Dlg::IDC_SAMPLE_RATE), GW_CHILD))) << "no typing into a disabled rate";
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_ESTIMATE), "");

  // Size of the file and of its sound.
  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(g_files->showSound.c_str()));
  const auto size = std::filesystem::file_size(g_files->showSound);
  const std::string info = std::string(XAString<char>::Format("Nzq file size: %kK (audio size %kK) ", int(size / 1024),
                                                              int(stream.AudioLength() / 1024)).CStr());
  EXPECT_EQ(ItemText(Dlg::IDC_SOURCE_INFO), info);

  // Edit Audio on: the estimate of the show's own second of sound.
  Click(Dlg::IDC_EDIT_AUDIO);
  EXPECT_EQ(Int(Value::EditAudio), 1);
  for (int id : { Dlg::IDC_REPLACE_AUDIO, Dlg::IDC_SAMPLE_RATE, Dlg::IDC_MONO, Dlg::IDC_AUDIO_BPS, Dlg::IDC_PRESET })
    EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(Enabled(Dlg::IDC_AUDIO_FILE)) << "no replacement chosen";
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_ESTIMATE),
            XAString<char>::Format("Estimated audio size: %kK", m_dialog->BpsFromCurrentQuality() / 8192).CStr());
  SaveScreenshot("convert_nzq_file");
}

TEST_F(SaveNzqOptsDlgTest, WithoutAShowItAsksForOneAndCancellingEndsTheDialog)
{
  TestDlg dialog(&m_owner, &m_preview, nullptr);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.fileDialogTitles, std::vector<std::string>({ "Select Nzq File to Convert" }));

  // Choosing one opens the dialog on it; Close ends it without a question.
  TestDlg chosen(&m_owner, &m_preview, "");
  chosen.fileSteps = { Choose(g_files->showSilent) };
  std::string sourceShown;
  // The next idle notification comes from the dialog's own modal loop: Close there.
  struct Closer : CWnd {
    TestDlg* dialog { nullptr };
    std::string* shown { nullptr };
    bool ownerEnabled { false };
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
      if (message == WM_ENTERIDLE && dialog && dialog->m_hWnd && reinterpret_cast<HWND>(lParam) == dialog->m_hWnd) {
        char text[512] = {};
        GetDlgItemTextA(dialog->m_hWnd, SaveNzqOptsDlg::IDC_SOURCE, text, int(sizeof(text)));
        *shown = text;
        ownerEnabled = ::IsWindowEnabled(m_hWnd) != FALSE;
        SendMessageA(dialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        dialog = nullptr;
        *result = 0;
        return TRUE;
      }
      return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
  } closer;
  closer.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
  closer.dialog = &chosen;
  closer.shown = &sourceShown;
  chosen.m_pParentWnd = &closer;
  EXPECT_EQ(chosen.DoModal(), IDCANCEL);
  EXPECT_EQ(sourceShown, g_files->showSilent);
  EXPECT_TRUE(closer.ownerEnabled) << "the main window stays usable beside the modal dialog";
  EXPECT_TRUE(message_box_take_log().empty());
  closer.DestroyWindow();
}

// ---- sound files and shows

TEST_F(SaveNzqOptsDlgTest, AChosenSoundFileSetsTheSoundOptions)
{
  Open(g_files->showSilent);
  Click(Dlg::IDC_EDIT_AUDIO);
  m_dialog->fileSteps = { Choose(g_files->wav22Mono) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  EXPECT_EQ(m_dialog->fileDialogTitles.back(), "Select Audio File to Add");

  EXPECT_EQ(Int(Value::EditAudio), 1);
  EXPECT_EQ(Int(Value::ReplaceAudio), 1);
  EXPECT_EQ(Text(Value::AudioFile), g_files->wav22Mono);
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_FILE), g_files->wav22Mono);
  EXPECT_EQ(Int(Value::SampleRate), 22050);
  EXPECT_EQ(Default(Value::SampleRate), 22050);
  EXPECT_EQ(Int(Value::Mono), 1);
  EXPECT_FALSE(m_dialog->IsEnabled(Value::Mono));
  EXPECT_FALSE(Enabled(Dlg::IDC_MONO)) << "a mono sound cannot be mixed down";
  EXPECT_TRUE(Enabled(Dlg::IDC_AUDIO_FILE));
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), 4.0);
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_QUALITY), "4.0");
  const int bps = Round1000(VorbisBitrateFromQuality(0.4f, 22050, 1, true));
  EXPECT_EQ(Int(Value::AudioBps), bps);
  EXPECT_EQ(Default(Value::AudioBps), bps);
  EXPECT_EQ(Int(Value::Resample), 0);
  EXPECT_EQ(SliderPos(), 3);
  EXPECT_EQ(ItemText(Dlg::IDC_PRESET_NUMBER), "3");
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_ESTIMATE), XAString<char>::Format("Estimated audio size: %kK", bps / 8192).CStr());

  // Other kinds of file: the quality of compressed sound follows its bit rate.
  LAudioFile ogg;
  ASSERT_TRUE(ogg.Open(g_files->ogg.c_str()));
  const double oggQuality =
    std::floor(VorbisQualityFromBitrate(Round1000(ogg.m_nominalBitrate), 44100, 2, true) * 100.0f + 0.5f) / 10.0f;
  const double mp3Quality = std::floor(VorbisQualityFromBitrate(128000, 44100, 2, true) * 100.0f + 0.5f) / 10.0f;
  LAudioFile mp3;
  ASSERT_TRUE(mp3.Open(g_files->mp3.c_str()));
  EXPECT_EQ(Round1000(mp3.m_nominalBitrate), 128000) << "the encoder's layer-3 rate";
  const struct {
    std::string path;
    double quality;
  } cases[] = { { g_files->wav44Stereo, 4.0 }, { g_files->ogg, oggQuality }, { g_files->mp3, mp3Quality } };
  for (const auto& c : cases) {
    m_dialog->fileSteps = { Choose(c.path) };
    Click(Dlg::IDC_BROWSE_AUDIO);
    EXPECT_EQ(Text(Value::AudioFile), c.path);
    EXPECT_EQ(Int(Value::SampleRate), 44100) << c.path;
    EXPECT_EQ(Int(Value::Mono), 0) << c.path;
    EXPECT_TRUE(Enabled(Dlg::IDC_MONO)) << c.path;
    EXPECT_NEAR(Double(Value::AudioQuality), c.quality, 1e-6) << c.path;
    EXPECT_EQ(Int(Value::AudioBps), m_dialog->BpsFromQuality(float(c.quality))) << c.path;
  }
  EXPECT_TRUE(message_box_take_log().empty());

  // A file that is no sound: a message, and the options stay.
  message_box_preset_answers({ IDOK });
  m_dialog->fileSteps = { Choose(g_files->text) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, g_files->text + "\n\nUnrecognized audio file format!");
  EXPECT_EQ(boxes[0].caption, "Convert Nzq");
  EXPECT_EQ(Text(Value::AudioFile), g_files->mp3);
}

// After each file dialog the dialog is active again, its keys going to the Browse button used.
TEST_F(SaveNzqOptsDlgTest, EveryBrowseButtonHasTheFocusAgainAfterItsFileDialog)
{
  Open(g_files->showSound);
  for (const int id : { Dlg::IDC_BROWSE_DESTINATION, Dlg::IDC_BROWSE_AUDIO, Dlg::IDC_BROWSE_SOURCE }) {
    const std::size_t asked = m_dialog->fileDialogTitles.size();
    Click(id); // the file dialog is cancelled
    EXPECT_EQ(m_dialog->fileDialogTitles.size(), asked + 1) << id;
    EXPECT_EQ(GetActiveWindow(), Dialog()) << id;
    EXPECT_EQ(GetFocus(), Item(id)) << id;
  }
}

TEST_F(SaveNzqOptsDlgTest, ANewSourceKeepsTheDestinationFolderAndForgetsTheReplacementSound)
{
  Open(g_files->showSound);
  m_dialog->SetValueText(Value::DestinationFile, (g_files->folderA + "/out.nzq").c_str());
  m_dialog->fileSteps = { Choose(g_files->wav22Mono) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  ASSERT_EQ(Int(Value::ReplaceAudio), 1);

  m_dialog->fileSteps = { Choose(g_files->show2) };
  Click(Dlg::IDC_BROWSE_SOURCE);
  EXPECT_EQ(m_dialog->fileDialogTitles.back(), "Select Nzq File to Convert");
  EXPECT_EQ(Text(Value::SourceFile), g_files->show2);
  EXPECT_EQ(Text(Value::DestinationFile), g_files->folderA + "/show2.nzq");
  EXPECT_EQ(ItemText(Dlg::IDC_DESTINATION), g_files->folderA + "/show2.nzq");
  EXPECT_TRUE(m_dialog->ConfirmDestination());
  // The new show has no sound: the sound options start over.
  EXPECT_EQ(Int(Value::EditAudio), 0);
  EXPECT_EQ(Int(Value::ReplaceAudio), 0);
  EXPECT_EQ(Text(Value::AudioFile), "");
  EXPECT_EQ(Default(Value::SampleRate), 44100);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), 4.0);

  // A destination without a folder is dropped.
  m_dialog->SetValueText(Value::DestinationFile, "out.nzq");
  m_dialog->fileSteps = { Choose(g_files->showSilent) };
  Click(Dlg::IDC_BROWSE_SOURCE);
  EXPECT_EQ(Text(Value::SourceFile), g_files->showSilent);
  EXPECT_EQ(Text(Value::DestinationFile), "");

  // A show whose sound cannot be decoded is refused with the reason; the source stays.
  message_box_preset_answers({ IDOK, IDOK });
  m_dialog->fileSteps = { Choose(g_files->showBadSound) };
  Click(Dlg::IDC_BROWSE_SOURCE);
  std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, g_files->showBadSound + "\n\nOpen nzq failed (audio)!");
  EXPECT_EQ(Text(Value::SourceFile), g_files->showSilent);
  // ... and so is a file that is no show.
  m_dialog->fileSteps = { Choose(g_files->text) };
  Click(Dlg::IDC_BROWSE_SOURCE);
  boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind(g_files->text + "\n\n", 0), 0u);
  EXPECT_GT(boxes[0].text.size(), g_files->text.size() + 2) << "with the stream's reason";
  EXPECT_EQ(Text(Value::SourceFile), g_files->showSilent);

  // The destination: starts at the source, a choice is no longer derived.
  m_dialog->fileSteps = { Choose(g_files->folderB + "/copy.nzq") };
  Click(Dlg::IDC_BROWSE_DESTINATION);
  EXPECT_EQ(m_dialog->fileDialogTitles.back(), "Specify Destination");
  EXPECT_EQ(Text(Value::DestinationFile), g_files->folderB + "/copy.nzq");
  EXPECT_FALSE(m_dialog->ConfirmDestination());
  Click(Dlg::IDC_BROWSE_DESTINATION); // cancelled
  EXPECT_EQ(Text(Value::DestinationFile), g_files->folderB + "/copy.nzq");
}

// ---- option rules

TEST_F(SaveNzqOptsDlgTest, TypedFrameRateSwitchesItsLimitOnAndAProgramChangeDoesNot)
{
  Open(g_files->showSilent);
  LValueModifyMsgToReceiver(m_dialog->Handler(Value::Fps).AsReceiver()).SetDouble(Dlg::kChangeFlags, 30.0, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(Double(Value::Fps), 30.0);
  EXPECT_EQ(Int(Value::LimitFps), 0);

  Type(Dlg::IDC_FPS, "12");
  EXPECT_DOUBLE_EQ(Double(Value::Fps), 12.0);
  EXPECT_EQ(Int(Value::LimitFps), 1);
  EXPECT_TRUE(IsWindowVisible(Dialog())) << "Enter in a field does not press Save";

  // The image quality from its list.
  Type(Dlg::IDC_QUALITY, "70");
  EXPECT_EQ(Int(Value::Quality), 70);
}

TEST_F(SaveNzqOptsDlgTest, SampleRateResampleMonoAndBitRateFollowEachOther)
{
  Open(g_files->showSound);
  Click(Dlg::IDC_EDIT_AUDIO);
  ASSERT_EQ(Default(Value::SampleRate), 44100);

  // A rate other than the sound's switches resampling on; the sound's own rate switches it off.
  Type(Dlg::IDC_SAMPLE_RATE, "22050");
  EXPECT_EQ(Int(Value::SampleRate), 22050);
  EXPECT_EQ(Int(Value::Resample), 1);
  EXPECT_EQ(Int(Value::AudioBps), Round1000(VorbisBitrateFromQuality(float(Double(Value::AudioQuality)) / 10.0f, 22050, 2, true)));
  Type(Dlg::IDC_SAMPLE_RATE, "44100");
  EXPECT_EQ(Int(Value::Resample), 0);

  // Mixing down halves nothing on the table, but the bit rate follows the one channel.
  Click(Dlg::IDC_MONO);
  EXPECT_EQ(Int(Value::Mono), 1);
  EXPECT_TRUE(Enabled(Dlg::IDC_MONO)) << "a stereo sound keeps the choice";
  EXPECT_EQ(Int(Value::AudioBps), m_dialog->BpsFromCurrentQuality());
  Click(Dlg::IDC_MONO);
  EXPECT_EQ(Int(Value::Mono), 0);

  // A quality typed: the bit rate follows.
  Type(Dlg::IDC_AUDIO_QUALITY, "7.5");
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), 7.5);
  EXPECT_EQ(Int(Value::AudioBps), Round1000(VorbisBitrateFromQuality(0.75f, 44100, 2, true)));

  // A bit rate typed: the quality follows; beyond the top of the table both stop there.
  Type(Dlg::IDC_AUDIO_BPS, "96000");
  EXPECT_EQ(Int(Value::AudioBps), 96000);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), 2.0);
  const int top = m_dialog->BpsFromQuality(10.0f);
  ASSERT_LT(top, 999999);
  Type(Dlg::IDC_AUDIO_BPS, "999999");
  EXPECT_EQ(Int(Value::AudioBps), top);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), 10.0);
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_BPS), std::to_string(top));
  const int bottom = m_dialog->BpsFromQuality(-1.0f);
  Type(Dlg::IDC_AUDIO_BPS, "1000");
  EXPECT_EQ(Int(Value::AudioBps), bottom);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), -1.0);

  // Edit Audio off: the sound controls go, and with them the estimate.
  Click(Dlg::IDC_EDIT_AUDIO);
  EXPECT_FALSE(Enabled(Dlg::IDC_AUDIO_BPS));
  EXPECT_FALSE(Enabled(Dlg::IDC_PRESET));
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_ESTIMATE), "");
}

TEST_F(SaveNzqOptsDlgTest, PresetsSetRateMonoAndQuality)
{
  Open(g_files->showSound);
  Click(Dlg::IDC_EDIT_AUDIO);
  Preset(0);
  EXPECT_EQ(Int(Value::SampleRate), 8000);
  EXPECT_EQ(Int(Value::Resample), 1);
  EXPECT_EQ(Int(Value::Mono), 1);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), -1.0);
  EXPECT_EQ(Int(Value::AudioBps), Round1000(VorbisBitrateFromQuality(-0.1f, 8000, 1, true)));
  EXPECT_EQ(SliderPos(), 0);
  Key(VK_END);
  EXPECT_EQ(Int(Value::SampleRate), 44100);
  EXPECT_EQ(Int(Value::Resample), 0);
  EXPECT_EQ(Int(Value::Mono), 0);
  EXPECT_DOUBLE_EQ(Double(Value::AudioQuality), 4.0);
  EXPECT_EQ(Int(Value::AudioBps), Round1000(VorbisBitrateFromQuality(0.4f, 44100, 2, true)));
  EXPECT_EQ(SliderPos(), 5);
  EXPECT_EQ(ItemText(Dlg::IDC_PRESET_NUMBER), "5");

  // A mono sound stays mono: preset 2 becomes 11025 Hz mono, which the slider shows as 1.
  m_dialog->fileSteps = { Choose(g_files->wav22Mono) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  Preset(2);
  EXPECT_EQ(Int(Value::SampleRate), 11025);
  EXPECT_EQ(Int(Value::Mono), 1);
  EXPECT_EQ(SliderPos(), 1);
}

TEST_F(SaveNzqOptsDlgTest, TheSliderShowsThePresetNearestToRateAndQuality)
{
  Open(g_files->showSound);
  Click(Dlg::IDC_EDIT_AUDIO);
  const struct {
    const char* rate;
    const char* quality;
    bool mono;
    int preset;
  } cases[] = {
    { "9512", "4.0", false, 0 },  { "9513", "4.0", false, 2 },  { "9513", "4.0", true, 1 },
    { "16537", "4.0", false, 2 }, { "16538", "4.0", false, 3 }, { "33075", "4.0", false, 3 },
    { "33076", "4.0", false, 5 }, { "44100", "2.0", false, 4 }, { "44100", "2.1", false, 5 },
  };
  for (const auto& c : cases) {
    if ((Int(Value::Mono) != 0) != c.mono)
      Click(Dlg::IDC_MONO);
    Type(Dlg::IDC_SAMPLE_RATE, c.rate);
    Type(Dlg::IDC_AUDIO_QUALITY, c.quality);
    EXPECT_EQ(SliderPos(), c.preset) << c.rate << " Hz, " << c.quality << (c.mono ? " mono" : "");
  }
}

TEST_F(SaveNzqOptsDlgTest, TheEstimateIsTheSoundsLengthTimesItsBitRate)
{
  Open(g_files->showSilent);
  m_dialog->fileSteps = { Choose(g_files->wav60s) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  ASSERT_EQ(m_dialog->BpsFromCurrentQuality(), 128000);
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_ESTIMATE), "Estimated audio size: 937K");
  EXPECT_EQ(Dlg::GetAudioFileDuration(g_files->wav60s.c_str()), 60);
  EXPECT_EQ(Dlg::GetShowAudioDuration(g_files->showSound.c_str()), 1);
  EXPECT_EQ(Dlg::GetShowAudioDuration(g_files->showSilent.c_str()), 0);
  EXPECT_EQ(Dlg::GetAudioFileDuration(g_files->text.c_str()), 0);
  Click(Dlg::IDC_EDIT_AUDIO);
  EXPECT_EQ(Int(Value::EditAudio), 0);
  EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_ESTIMATE), "");
}

// ---- running

TEST_F(SaveNzqOptsDlgTest, SaveDisablesTheOptionsAndAbortAsksWhileTheRunGoesOn)
{
  Open(g_files->showSound);
  m_dialog->SetValueText(Value::DestinationFile, (g_files->folderB + "/converted.nzq").c_str());
  Click(Dlg::IDC_EDIT_AUDIO);
  // Enter and Escape do nothing while the dialog waits.
  int runs = 0;
  m_dialog->run = [&](TestDlg&) { return ++runs > 0; };
  SetFocus(Item(Dlg::IDC_EMBED_PARAMS));
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(IsWindowVisible(Dialog()));
  EXPECT_FALSE(m_dialog->AbortRequested());

  const bool monoEnabled = m_dialog->IsEnabled(Value::Mono);
  int reports = 0;
  std::vector<int> bar;
  m_dialog->run = [&](TestDlg& d) {
    EXPECT_TRUE(d.IsRunning());
    EXPECT_EQ(ItemText(IDCANCEL), "&Abort");
    EXPECT_EQ(GetFocus(), Item(IDCANCEL));
    for (int i = 0; i < Dlg::kValueCount; ++i)
      EXPECT_FALSE(d.IsEnabled(Value(i))) << i;
    for (int id : { int(Dlg::IDC_BROWSE_SOURCE), int(Dlg::IDC_BROWSE_DESTINATION), int(Dlg::IDC_BROWSE_AUDIO), int(IDOK), int(Dlg::IDC_PRESET),
                    int(Dlg::IDC_EDIT_AUDIO), int(Dlg::IDC_AUDIO_BPS) })
      EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_NE(GetMenuState(GetSystemMenu(Dialog(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // Abort answered No: the run goes on. Escape reaches Abort through the run's pump.
    message_box_preset_answers({ IDNO, IDNO, IDYES });
    PostMessageA(Dialog(), WM_COMMAND, IDCANCEL, 0);
    d.SetStatus("Working...");
    bool go = d.OnCompressProgress("Pass 1", 0.25f);
    bar.push_back(int(SendMessageA(Item(Dlg::IDC_PROGRESS), PBM_GETPOS, 0, 0)));
    ++reports;
    EXPECT_TRUE(go);
    EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Pass 1");
    EXPECT_FALSE(IsWindowEnabled(GetWindow(Item(Dlg::IDC_FPS), GW_CHILD)));
    SaveScreenshot("convert_nzq_file_running");
    SetFocus(Item(IDCANCEL));
    ui_input_key(VK_ESCAPE, true);
    ui_input_key(VK_ESCAPE, false);
    go = d.OnCompressProgress(nullptr, 0.5f);
    bar.push_back(int(SendMessageA(Item(Dlg::IDC_PROGRESS), PBM_GETPOS, 0, 0)));
    EXPECT_TRUE(go);
    EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "");
    // Yes: the next report stops the run with the reason.
    ui_input_key(VK_ESCAPE, true);
    ui_input_key(VK_ESCAPE, false);
    const CError stopped = d.OnEncoderProgress(0.75f);
    EXPECT_TRUE(stopped.IsError());
    EXPECT_STREQ(stopped.GetErrorText().CStr(), "Aborted by user!");
    EXPECT_TRUE(d.AbortRequested());
    EXPECT_FALSE(d.OnCompressProgress("Pass 1", 0.8f));
    EXPECT_TRUE(IsWindowVisible(Dialog())) << "Close is disabled while running: the dialog stays";
    d.SetStatus(d.FailedText().CStr());
    return false;
  };
  EXPECT_FALSE(m_dialog->OnSave());
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(bar, std::vector<int>({ 2500, 5000 }));
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 3u);
  for (const MessageBoxRecord& box : boxes) {
    EXPECT_EQ(box.text, "Do you really want to abort?");
    EXPECT_EQ(box.caption, "Convert Nzq");
    EXPECT_EQ(box.type, UINT(MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2));
  }
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Conversion failed.");

  // Idle again: everything as it was.
  EXPECT_FALSE(m_dialog->IsRunning());
  EXPECT_EQ(ItemText(IDCANCEL), "&Close");
  EXPECT_EQ(GetFocus(), Item(IDOK));
  EXPECT_EQ(m_dialog->IsEnabled(Value::Mono), monoEnabled);
  EXPECT_TRUE(m_dialog->IsEnabled(Value::EditAudio));
  for (int id : { int(Dlg::IDC_BROWSE_SOURCE), int(Dlg::IDC_BROWSE_DESTINATION), int(Dlg::IDC_BROWSE_AUDIO), int(IDOK), int(Dlg::IDC_PRESET),
                  int(Dlg::IDC_EDIT_AUDIO), int(Dlg::IDC_AUDIO_BPS) })
    EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(GetMenuState(GetSystemMenu(Dialog(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);

  // Converting in place: the source, which may have been rewritten, is read again, and its
  // sound options start over. Close while idle closes at once.
  m_dialog->SetValueText(Value::DestinationFile, "");
  m_dialog->run = [](TestDlg&) { return true; };
  EXPECT_TRUE(m_dialog->OnSave());
  EXPECT_EQ(Int(Value::EditAudio), 0);
  EXPECT_FALSE(Enabled(Dlg::IDC_AUDIO_BPS));
  Click(IDCANCEL);
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_FALSE(IsWindowVisible(Dialog()));
}

TEST_F(SaveNzqOptsDlgTest, WithoutAVisualisationWindowSaveEndsTheDialog)
{
  m_dialog = std::make_unique<TestDlg>(&m_owner, nullptr, g_files->showSilent.c_str());
  ASSERT_TRUE(m_dialog->Create(IDD_CONVERT_NZQ, &m_owner));
  Pump();
  EXPECT_FALSE(m_dialog->OnSave());
  EXPECT_FALSE(IsWindowVisible(Dialog()));
}

TEST_F(SaveNzqOptsDlgTest, TemporaryFilesGoWhereTheRewritePassesPutThem)
{
  struct Case {
    const char* tmp;
    const char* tmpdir;
    std::string folder;
  };
  const std::string other = g_files->tmp + "/other";
  // Named in Cyrillic and with a letter the DSP character set lacks, and missing: made.
  const std::string named = other + "/\xD0\xA8\xD0\xBE\xD1\x83/\xC5\xA0koda";
  const Case cases[] = {
    { g_files->tmp.c_str(), other.c_str(), g_files->tmp },
    { nullptr, other.c_str(), other },
    { nullptr, nullptr, "/tmp" },
    { nullptr, named.c_str(), named },
  };
  for (const Case& c : cases) {
    c.tmp ? setenv("TMP", c.tmp, 1) : unsetenv("TMP");
    c.tmpdir ? setenv("TMPDIR", c.tmpdir, 1) : unsetenv("TMPDIR");
    std::string path; // as on disk
    {
      LTmpFile file;
      ASSERT_TRUE(Dlg::CreateTmpFile(file, "ogg"));
      path = fs_utf8_from_ansi(file.CStr());
      EXPECT_TRUE(file.Owns());
      std::ofstream(path) << "sound";
      EXPECT_TRUE(std::filesystem::exists(path)) << path;
      EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(c.folder)) << path;
      EXPECT_EQ(std::filesystem::path(path).filename().string().size(), std::string("xy12345678.ogg").size());
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "deleted with its owner";
  }
  unsetenv("TMPDIR");
  std::filesystem::remove_all(other);
  setenv("TMP", g_files->tmp.c_str(), 1);
}

// ---- the run

TEST_F(SaveNzqOptsDlgTest, ASoundFileIsResampledMixedDownEncodedAndAddedAndTheResultPlays)
{
  const std::string folder = TestFolder();
  const std::string source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
  const std::string sourceBytes = FileBytes(source);
  const std::string destination = folder + "/converted.nzq";
  Open(source);
  m_dialog->fileSteps = { Choose(g_files->wav44Stereo) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  Type(Dlg::IDC_SAMPLE_RATE, "22050");
  Click(Dlg::IDC_MONO);
  ASSERT_EQ(Int(Value::Resample), 1);
  ASSERT_EQ(Int(Value::Mono), 1);
  ASSERT_DOUBLE_EQ(Double(Value::AudioQuality), 4.0);
  ASSERT_EQ(Int(Value::AdjustLength), 1);
  ChooseDestination(destination);
  m_dialog->onReport = [this, shot = false](TestDlg& d) mutable {
    if (!shot && d.encoderReports > 0) {
      shot = true;
      SaveScreenshot("convert_nzq_file_converting");
    }
  };
  Click(IDOK);

  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_EQ(m_dialog->fileDialogTitles, std::vector<std::string>({ "Select Audio File to Add", "Specify Destination" }))
    << "a chosen destination is not asked for again";
  // Encoding, then the passes; "done." stands until the first pass reports.
  const auto& statuses = m_dialog->statuses;
  const auto converting = std::find(statuses.begin(), statuses.end(),
                                    "Converting audio, resampling to 22050, downmixing to mono, compressing with quality 4.0...");
  ASSERT_NE(converting, statuses.end());
  ASSERT_NE(converting + 1, statuses.end());
  EXPECT_EQ(*(converting + 1), "done.");
  EXPECT_GT(m_dialog->encoderReports, 0);
  const std::vector<int>& bars = m_dialog->bars;
  EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
  for (int mark : { 3333, 6666 })
    EXPECT_NE(std::find(bars.begin(), bars.end(), mark), bars.end()) << mark;
  EXPECT_EQ(Bar(), 10000);

  // The result: the sound at 22050 Hz mono, the time range to the end of the sound (the
  // images end after 0.36 s, the sound after 1 s).
  LQuillonStream result;
  ASSERT_TRUE(result.Open(destination.c_str()));
  ASSERT_GT(result.AudioLength(), 0);
  {
    LOggVorbisStream decoder;
    ASSERT_TRUE(decoder.Reopen(&result));
    EXPECT_EQ(decoder.GetRate(), 22050);
    EXPECT_EQ(decoder.GetChannels(), 1);
    EXPECT_NEAR(double(decoder.GetPcmLength()), 22050.0, 2000.0);
  }
  EXPECT_EQ(result.SlotList(0).GetSize(), 11) << "every image kept, and the closing entry";
  EXPECT_EQ(result.StartTime(), LQuillonStream::kSeedTime);
  EXPECT_GT(result.EndTime(), LQuillonStream::kSeedTime + 900000);
  const std::string done = XAString<char>::Format("Done!   File size %kK  (audio size %kK)",
                                                  int(std::filesystem::file_size(destination) / 1024),
                                                  int(result.AudioLength() / 1024)).CStr();
  result.Close(false);
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), done);

  // The window let go of its show, drew nothing while files changed and plays the result.
  EXPECT_EQ(m_preview.closeAlls, 1);
  EXPECT_EQ(m_preview.opened, std::vector<std::string>({ destination }));
  EXPECT_TRUE(m_preview.heldWhileOpening);
  EXPECT_FALSE(m_preview.held);
  // The source as it was, nothing else beside the result, the dialog ready for the next file.
  EXPECT_EQ(FileBytes(source), sourceBytes);
  EXPECT_EQ(Names(folder), std::vector<std::string>({ "converted.nzq", "show.nzq" }));
  EXPECT_TRUE(Enabled(IDOK));
  EXPECT_EQ(ItemText(IDCANCEL), "&Close");
  EXPECT_TRUE(IsWindowVisible(Dialog()));
}

// Shows in folders named with letters the DSP character set lacks (Windows-1252 ones and carried
// ones) and in a deep Cyrillic folder, converted into the same folder with a sound file from
// there: every field shows the path the file dialogs gave, and the run writes its result there.
TEST_F(SaveNzqOptsDlgTest, ShowsInFoldersOfAnyAlphabetConvertIntoTheirFolder)
{
  const char* const folders[] = {
    "\xC5\xA0koda",     // Škoda
    "\xC5\x92uvre",     // Œuvre
    "gala\xE2\x80\x93" "1", // gala–1
    "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE", // Видео
    // Документы/Лазерные шоу/Новогоднее шоу/Я2: 40 letters, 34 of them carried.
    "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B/"
    "\xD0\x9B\xD0\xB0\xD0\xB7\xD0\xB5\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB5 \xD1\x88\xD0\xBE\xD1\x83/"
    "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD0\xB5\xD0\xB5 \xD1\x88\xD0\xBE\xD1\x83/"
    "\xD0\xAF" "2",
  };
  const std::string base = TestFolder();
  for (const char* name : folders) {
    SCOPED_TRACE(name);
    const std::string folder = base + "/" + name; // as on disk
    std::filesystem::create_directories(folder);
    CopyInto(g_files->imagesSilent, folder, "show.nzq");
    CopyInto(g_files->ogg, folder, "sound.ogg");
    // As the program holds them: what the file dialogs give.
    const std::string held = fs_ansi_from_utf8(folder.c_str());
    const std::string source = held + "/show.nzq";
    const std::string sound = held + "/sound.ogg";
    const std::string destination = held + "/conv1.nzq";

    Open(source);
    EXPECT_EQ(Text(Value::SourceFile), source);
    EXPECT_EQ(ItemText(Dlg::IDC_SOURCE), source);
    m_dialog->fileSteps = { Choose(sound) };
    Click(Dlg::IDC_BROWSE_AUDIO);
    EXPECT_EQ(Text(Value::AudioFile), sound);
    EXPECT_EQ(ItemText(Dlg::IDC_AUDIO_FILE), sound);
    m_dialog->fileSteps = { Choose(destination) };
    Click(Dlg::IDC_BROWSE_DESTINATION);
    EXPECT_EQ(Text(Value::DestinationFile), destination);
    EXPECT_EQ(ItemText(Dlg::IDC_DESTINATION), destination);

    EXPECT_TRUE(m_dialog->OnSave());
    for (const MessageBoxRecord& box : message_box_take_log())
      ADD_FAILURE() << box.text;
    EXPECT_EQ(Names(folder), std::vector<std::string>({ "conv1.nzq", "show.nzq", "sound.ogg" }));
    LQuillonStream result;
    EXPECT_TRUE(result.Open(destination.c_str())) << "the converted show";
    EXPECT_GT(result.AudioLength(), 0) << "with the sound from the folder";
    result.Close(false);
    EXPECT_EQ(m_preview.opened, std::vector<std::string>({ destination }));
    m_preview.opened.clear();
    m_dialog.reset();
  }
}

TEST_F(SaveNzqOptsDlgTest, AnOggSoundOfTheChosenQualityGoesInAsItIs)
{
  const std::string folder = TestFolder();
  const std::string source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
  const std::string destination = folder + "/converted.nzq";
  Open(source);
  m_dialog->fileSteps = { Choose(g_files->ogg) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  ChooseDestination(destination);
  EXPECT_TRUE(m_dialog->OnSave());

  EXPECT_EQ(m_dialog->encoderReports, 0) << "no encoding";
  for (const std::string& status : m_dialog->statuses)
    EXPECT_EQ(status.find("compressing with quality"), std::string::npos) << status;
  // Without encoding the two passes share the bar.
  const std::vector<int>& bars = m_dialog->bars;
  EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
  EXPECT_EQ(bars.front(), 0);
  EXPECT_NE(std::find(bars.begin(), bars.end(), 5000), bars.end());
  EXPECT_EQ(Bar(), 10000);
  const std::string extracted = folder + "/sound.ogg";
  ASSERT_FALSE(LQuillonStream::ExtractAudioFile(destination.c_str(), extracted.c_str()).IsError());
  EXPECT_EQ(FileBytes(extracted), FileBytes(g_files->ogg));
}

TEST_F(SaveNzqOptsDlgTest, EmbeddedParametersGoIntoTheFirstUserDataSlot)
{
  // At their defaults the window gives no text: the old parameters are dropped rather than
  // replaced by an empty text. The other slots are carried over.
  const struct {
    std::string parameters;
    std::string slot0;
  } cases[] = { { "", "" }, { "FogDensity=0.5\n", "FogDensity=0.5\n" } };
  for (const auto& c : cases) {
    m_dialog.reset();
    const std::string folder = TestFolder();
    const std::string source = CopyInto(g_files->imagesUserData, folder, "show.nzq");
    const std::string destination = folder + "/converted.nzq";
    m_preview.parameters = c.parameters;
    Open(source);
    Click(Dlg::IDC_EMBED_PARAMS);
    ASSERT_EQ(Int(Value::EmbedParams), 1);
    ChooseDestination(destination);
    EXPECT_TRUE(m_dialog->OnSave());
    LQuillonStream result;
    ASSERT_TRUE(result.Open(destination.c_str()));
    EXPECT_STREQ(result.UserData(0).CStr(), c.slot0.c_str());
    EXPECT_STREQ(result.UserData(1).CStr(), "one");
    EXPECT_STREQ(result.UserData(2).CStr(), "two");
    EXPECT_STREQ(result.UserData(3).CStr(), "three");
    EXPECT_EQ(result.AudioLength(), 0);
  }
}

TEST_F(SaveNzqOptsDlgTest, AnExistingDestinationIsOverwrittenOnlyOnceTheUserChoseIt)
{
  const std::string folder = TestFolder();
  const std::string source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
  const std::string sourceBytes = FileBytes(source);
  Open(source);

  // Nothing changed: the derived destination is the source, which exists.
  m_dialog->fileSteps = { Choose(folder + "/copy.nzq") };
  EXPECT_TRUE(m_dialog->OnSave());
  EXPECT_EQ(m_dialog->fileDialogTitles, std::vector<std::string>({ "Specify Destination" }));
  EXPECT_TRUE(std::filesystem::exists(folder + "/copy.nzq"));
  EXPECT_EQ(FileBytes(source), sourceBytes);
  EXPECT_TRUE(m_dialog->ConfirmDestination());

  // Chosen with Browse: Save goes ahead.
  ChooseDestination(folder + "/copy2.nzq");
  EXPECT_FALSE(m_dialog->ConfirmDestination());
  EXPECT_TRUE(m_dialog->OnSave());
  EXPECT_EQ(m_dialog->fileDialogTitles.size(), 2u);
  LQuillonStream copy;
  EXPECT_TRUE(copy.Open((folder + "/copy2.nzq").c_str()));
  copy.Close(false);

  // The next Save asks again; cancelled, it ends with nothing written and an empty status.
  const std::string copyBytes = FileBytes(folder + "/copy2.nzq");
  EXPECT_FALSE(m_dialog->OnSave());
  EXPECT_EQ(m_dialog->fileDialogTitles.size(), 3u);
  EXPECT_EQ(m_dialog->fileDialogTitles.back(), "Specify Destination");
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "");
  EXPECT_EQ(Bar(), 0);
  EXPECT_EQ(FileBytes(folder + "/copy2.nzq"), copyBytes);
  EXPECT_EQ(Names(folder), std::vector<std::string>({ "copy.nzq", "copy2.nzq", "show.nzq" }));
  EXPECT_TRUE(message_box_take_log().empty());
}

TEST_F(SaveNzqOptsDlgTest, ARunThatCannotStartSaysWhyAndWritesNothing)
{
  const std::string folder = TestFolder();
  const std::string source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
  const std::string destination = folder + "/out.nzq";

  // A source that is gone by the time Save is pressed.
  Open(source);
  ChooseDestination(destination);
  std::filesystem::rename(source, folder + "/moved.nzq");
  message_box_preset_answers({ IDOK });
  EXPECT_FALSE(m_dialog->OnSave());
  std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Can't open Nzq file '" + source + "'\n\n", 0), 0u) << boxes[0].text;
  EXPECT_GT(boxes[0].text.size(), source.size() + 24) << "with the stream's reason";
  EXPECT_EQ(boxes[0].caption, "Convert Nzq");
  EXPECT_EQ(boxes[0].type, UINT(MB_OK));
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Conversion failed.");
  std::filesystem::rename(folder + "/moved.nzq", source);

  // Sound wanted from a show that has none: the sound file dialog instead of a conversion;
  // a file chosen there becomes the replacement.
  Click(Dlg::IDC_EDIT_AUDIO);
  EXPECT_FALSE(m_dialog->OnSave());
  EXPECT_EQ(m_dialog->fileDialogTitles.back(), "Select Audio File to Add");
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "");
  m_dialog->fileSteps = { Choose(g_files->wav22Mono) };
  EXPECT_FALSE(m_dialog->OnSave());
  EXPECT_EQ(Int(Value::ReplaceAudio), 1);
  EXPECT_EQ(Text(Value::AudioFile), g_files->wav22Mono);
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_EQ(Names(folder), std::vector<std::string>({ "show.nzq" }));
  EXPECT_TRUE(m_preview.opened.empty());
}

TEST_F(SaveNzqOptsDlgTest, AbortLeavesTheSourceAndTheDestinationAsTheyWere)
{
  const std::string folder = TestFolder();
  const std::string source = CopyInto(g_files->imagesSound, folder, "show.nzq");
  const std::string sourceBytes = FileBytes(source);
  const std::string destination = CopyInto(g_files->imagesSilent, folder, "out.nzq");
  const std::string destinationBytes = FileBytes(destination);
  // Confirms the abort at the first report that satisfies when.
  auto abortAt = [](std::function<bool(TestDlg&)> when) {
    return [when, done = false](TestDlg& d) mutable {
      if (done || !when(d))
        return;
      done = true;
      message_box_preset_answers({ IDYES, IDOK });
      PostMessageA(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
  };

  // While encoding the sound: the encoder's message.
  Open(source);
  m_dialog->fileSteps = { Choose(g_files->wav60s) };
  Click(Dlg::IDC_BROWSE_AUDIO);
  ChooseDestination(destination);
  m_dialog->onReport = abortAt([](TestDlg&) { return true; });
  EXPECT_FALSE(m_dialog->OnSave());
  std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Do you really want to abort?");
  EXPECT_EQ(boxes[1].text, "Compression failed!\n" + g_files->wav60s + "\n\nAborted by user!");
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Conversion failed.");
  EXPECT_TRUE(Enabled(IDOK));
  EXPECT_TRUE(Enabled(Dlg::IDC_EDIT_AUDIO));
  EXPECT_TRUE(Enabled(Dlg::IDC_BROWSE_SOURCE));
  EXPECT_EQ(ItemText(IDCANCEL), "&Close");
  EXPECT_EQ(FileBytes(destination), destinationBytes);

  // In the second pass of a conversion onto the source itself: the pass's message.
  m_dialog.reset();
  Open(source);
  ChooseDestination(source);
  m_dialog->onReport = abortAt([](TestDlg& d) { return d.ProgressBase() >= 0.5f; });
  EXPECT_FALSE(m_dialog->OnSave());
  boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Conversion failed!\n" + source + "\n\nAborted by user!");
  EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Conversion failed.");
  EXPECT_EQ(FileBytes(source), sourceBytes);
  EXPECT_EQ(FileBytes(destination), destinationBytes);
  EXPECT_EQ(Names(folder), std::vector<std::string>({ "out.nzq", "show.nzq" })) << "no work file left";
  EXPECT_TRUE(m_preview.opened.empty());
}

} // namespace

namespace {

// A show in streamable order (what a conversion writes) cut to its first half, as a download
// that stopped: it opens, but its images end early.
std::string TruncatedStreamableShow(const std::string& folder)
{
  const std::string whole = folder + "/whole.nzq";
  const CError written = LQuillonStream::CompressDefault(nullptr, g_files->imagesSound.c_str(), whole.c_str(), 50, true, false, 25.0f);
  EXPECT_FALSE(written.IsError()) << written.GetErrorText().CStr();
  const std::string cut = folder + "/cut.nzq";
  std::filesystem::copy_file(whole, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(whole) / 2);
  std::filesystem::remove(whole);
  return cut;
}

// A folder that takes no new file: one without write permission, or for the superuser, whom
// permissions do not stop, a folder of the kernel's.
std::string UnwritableFolder(const std::string& folder)
{
  if (geteuid() == 0)
    return "/sys/kernel";
  const std::string locked = folder + "/locked";
  std::filesystem::create_directories(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return locked;
}

TEST_F(SaveNzqOptsDlgTest, FailureMessagesNameTheSourceAndTheDestinationTheUserChose)
{
  struct Case {
    const char* name;
    // Makes the source and the destination of the run in the test's folder.
    std::function<void(const std::string& folder, std::string& source, std::string& destination)> make;
    // The message names the destination and the reason why it could not be written, or (a source
    // that cannot be read) the source and the reason.
    bool sourceUnreadable;
  };
  const Case cases[] = {
    { "truncated streamable source",
      [](const std::string& folder, std::string& source, std::string& destination) {
        source = TruncatedStreamableShow(folder);
        destination = folder + "/out.nzq";
      },
      true },
    { "destination folder missing",
      [](const std::string& folder, std::string& source, std::string& destination) {
        source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
        destination = folder + "/missing/out.nzq";
      },
      false },
    { "destination folder not writable",
      [](const std::string& folder, std::string& source, std::string& destination) {
        source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
        destination = UnwritableFolder(folder) + "/out.nzq";
      },
      false },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = TestFolder();
    std::string source;
    std::string destination;
    c.make(folder, source, destination);
    const std::string sourceBytes = FileBytes(source);
    Open(source);
    m_dialog->SetValueText(Value::DestinationFile, destination.c_str());
    message_box_preset_answers({ IDOK });
    EXPECT_FALSE(m_dialog->OnSave());
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string expected = "Conversion failed!\n" + source + "\n\nError while " +
                                 (c.sourceUnreadable ? "reading '" + source : "creating '" + destination) + "'!";
    EXPECT_EQ(boxes[0].text.rfind(expected + "\n", 0), 0u) << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), expected.size() + 1) << "with the reason: " << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Convert Nzq");
    EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Conversion failed.");
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(FileBytes(source), sourceBytes);
    EXPECT_EQ(Names(folder).size(), std::size_t(std::filesystem::exists(folder + "/locked") ? 2 : 1)) << "no work file left";
    m_dialog.reset();
    if (std::filesystem::exists(folder + "/locked"))
      std::filesystem::permissions(folder + "/locked", std::filesystem::perms::owner_all);
  }
}

// One way to put the result in place: a converted show replaces the destination only when it is
// complete, and where it cannot, it is kept beside it; a run that fails leaves the destination
// byte for byte and nothing behind; a read-only destination is refused before any work. Each
// message names the destination and the system's reason.
TEST_F(SaveNzqOptsDlgTest, TheResultReplacesTheDestinationOnlyWhenCompleteOrIsKeptBesideIt)
{
  enum class End { Done, DiskFull, ReadOnly, DestinationBecomesAFolder };
  struct Case {
    const char* what;
    End end;
    const char* reason; // null: no box
  };
  const Case cases[] = {
    { "done", End::Done, nullptr },
    { "the disk full", End::DiskFull, "File too large" },
    { "a read-only destination", End::ReadOnly, "Permission denied" },
    { "the destination became a folder", End::DestinationBecomesAFolder, "Permission denied" },
  };
  std::uintmax_t converted = 0; // the size of the show the first case writes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = TestFolder();
    const std::string source = CopyInto(g_files->imagesSilent, folder, "show.nzq");
    const std::string destination = CopyInto(g_files->imagesSound, folder, "out.nzq");
    const std::string old = FileBytes(destination);
    const std::string unfinished = folder + "/out (unfinished).nzq";
    if (c.end == End::ReadOnly)
      std::filesystem::permissions(destination, std::filesystem::perms::owner_read);
    Open(source);
    ChooseDestination(destination);
    bool reported = false;
    m_dialog->onReport = [&](TestDlg& d) {
      reported = true;
      if (c.end == End::DestinationBecomesAFolder && d.ProgressBase() >= 0.5f && !std::filesystem::is_directory(destination)) {
        std::filesystem::remove(destination);
        std::filesystem::create_directories(destination + "/inside");
      }
    };
    message_box_preset_answers({ IDOK });
    bool ok = false;
    {
      // The disk is full halfway through the show.
      std::optional<FileSizeLimit> full;
      if (c.end == End::DiskFull) {
        ASSERT_GT(converted, 0u);
        full.emplace(converted / 2);
        ASSERT_TRUE(full->Ok());
      }
      ok = m_dialog->OnSave();
    }
    EXPECT_EQ(ok, c.end == End::Done);
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), c.reason ? 1u : 0u);
    if (c.reason) {
      std::string expected = "Conversion failed!\n" + source + "\n\nError while creating '" + destination + "'!\n" + c.reason;
      if (c.end == End::DestinationBecomesAFolder)
        expected += "\n\nThe converted show is kept as\n" + unfinished;
      EXPECT_EQ(boxes[0].text, expected);
      EXPECT_EQ(ItemText(Dlg::IDC_STATUS), "Conversion failed.");
    }
    EXPECT_EQ(reported, c.end != End::ReadOnly) << "refused before any work";
    switch (c.end) {
    case End::Done: {
      LQuillonStream result;
      EXPECT_TRUE(result.Open(destination.c_str())) << "the converted show";
      converted = std::filesystem::file_size(destination);
      EXPECT_EQ(Names(folder), std::vector<std::string>({ "out.nzq", "show.nzq" }));
      break;
    }
    case End::DiskFull:
    case End::ReadOnly:
      EXPECT_EQ(FileBytes(destination), old);
      EXPECT_EQ(Names(folder), std::vector<std::string>({ "out.nzq", "show.nzq" })) << "no work file left";
      break;
    case End::DestinationBecomesAFolder: {
      LQuillonStream kept;
      EXPECT_TRUE(kept.Open(unfinished.c_str())) << "the whole converted show";
      EXPECT_EQ(Names(folder), std::vector<std::string>({ "out (unfinished).nzq", "out.nzq", "show.nzq" }));
      break;
    }
    }
    m_dialog.reset();
  }
}

} // namespace
