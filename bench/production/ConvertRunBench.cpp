// The convert run behind Save, headless, on a one-minute show of 1500 images (25 per second,
// a few hundred points each): the two rewrite passes alone, and with a minute of 44100 Hz stereo
// sound added, resampled to 22050 Hz, mixed down to mono and encoded at quality 4.0.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/BenchScratch.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "production/LConvertPreviewWindow.h"
#include "production/ProductionResources.h"
#include "production/SaveNzqOptsDlg.h"
#include "showfile/LQuillonStream.h"

namespace {

// Runs the save dialog's OnSave in a timed loop against files generated once per process. TheFiles
// builds the show and the WAV on first use, and both benchmarks then share them. Run takes the
// files first, selects the headless backend before any window exists, and sets the dialog's
// options outside the timed loop. The loop itself holds only the destination flag and OnSave, and
// the file sizes are read after it.
constexpr int kSeconds = 60;
constexpr int kImagesPerSecond = 25;

class NoWindow : public LConvertPreviewWindow {
public:
  // The count is zeroed as well as returning false, so a caller that looks only at the count also
  // finds no bitmaps.
  bool GetBackgroundBitmaps(LQuillonStream*, int, LQuillonBitmap*, int* count) override
  {
    *count = 0;
    return false;
  }
  bool GetParametersText(XAString<char>& text) override
  {
    text.Clear();
    return false;
  }
  void CloseAll(bool) override {}
  // Answers true though nothing is opened, so that a caller checking the result carries on with
  // the run.
  bool OpenFile(XAString<char>, const XAString<char>&, int, int*, bool) override { return true; }
  bool HoldRendering() override { return false; }
  void ReleaseRendering(bool) override {}
};

// The dialog with its destination taken as chosen by the user.
class BenchDlg : public SaveNzqOptsDlg {
public:
  using SaveNzqOptsDlg::SaveNzqOptsDlg;
  void Set(Value value, const char* text) { SetText(value, kChangeFlags, text); }
  void Set(Value value, int v) { SetInt(value, kChangeFlags, v); }
  void DestinationChosen() { m_confirmDestination = 0; }
};

// Writes the low byte first whatever the host's byte order, as WAV needs. Negative samples keep
// their two's complement bytes: -2 goes out as FE FF.
void Put16(std::ofstream& out, int v)
{
  out.put(char(v & 0xFF));
  out.put(char((v >> 8) & 0xFF));
}
void Put32(std::ofstream& out, std::uint32_t v)
{
  Put16(out, int(v & 0xFFFF));
  Put16(out, int(v >> 16));
}

// A 440 Hz tone as 16-bit PCM.
void WriteWav(const std::string& path, int rate, int channels, int seconds)
{
  std::ofstream out(path, std::ios::binary);
  // Must equal what the loop below writes: 44100 * 2 channels * 2 bytes * 60 s = 10584000. The
  // RIFF size adds the 36 header bytes that follow its own field.
  const std::uint32_t bytes = std::uint32_t(rate) * std::uint32_t(channels) * 2u * std::uint32_t(seconds);
  out << "RIFF";
  Put32(out, 36 + bytes);
  out << "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, std::uint32_t(rate));
  Put32(out, std::uint32_t(rate * channels * 2));
  Put16(out, channels * 2);
  Put16(out, 16);
  out << "data";
  Put32(out, bytes);
  for (int i = 0; i < rate * seconds; ++i) {
    // The amplitude of 9000 stays well inside the 16-bit range, so no sample wraps in Put16.
    const int v = int(9000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate));
    for (int c = 0; c < channels; ++c)
      Put16(out, v);
  }
}

// Random walks of coloured moves, one image every 40 ms.
void WriteShow(const std::string& path)
{
  // The fixed seed gives the same show in every process, which keeps timings and sizes comparable
  // between runs.
  std::mt19937 random(7);
  LQuillonStream stream;
  stream.Create(path.c_str());
  // Keeps Close from running a compression pass over the source show.
  stream.SetWriting(false);
  // Held over the channel parameters and all the recorded images, and released before Close.
  stream.Lock().Lock();
  LChannelParams params;
  params.frameRate = kImagesPerSecond;
  stream.SetChannelParams(0, 0, 0, params);
  for (int i = 0; i < kSeconds * kImagesPerSecond; ++i) {
    LDspImage image;
    int n = 0;
    auto put = [&](std::uint32_t w) { image.Words()[n++] = w; };
    for (std::uint32_t w : { 50u, 0u, 0u, 34u, 0xF0000u, 0u })
      put(w);
    // Gives 200 to 399 points of three words, so an image has at most 6 + 399 * 3 = 1203 words.
    const int points = 200 + int(random() % 200);
    int x = 0, y = 0;
    for (int p = 0; p < points; ++p) {
      x = std::clamp(x + int(random() % 1801) - 900, -30000, 30000);
      y = std::clamp(y + int(random() % 1801) - 900, -30000, 30000);
      // The mask cuts a negative coordinate to 16 bits before the shift, leaving the low byte free
      // for the 18: x = -5 gives 0xFFFB12.
      put((std::uint32_t(x) & 0xFFFF) << 8 | 18u);
      put((std::uint32_t(y) & 0xFFFF) << 8 | 3u);
      // Adds at most 63, so the lowest byte runs from 0x30 to 0x6F and never carries into the
      // next.
      put(0x102030u + std::uint32_t(p % 64));
    }
    image.SetCount(n);
    stream.RecordImageAt(0, 0, LQuillonStream::kSeedTime + std::int64_t(i) * 1000000 / kImagesPerSecond, &image, 0, 0);
  }
  stream.Lock().Unlock();
  stream.Close(false);
}

struct Files {
  std::string folder;
  std::string show;
  std::string wav;
  Files()
  {
    folder = (bench_scratch_folder() / "convert").string();
    // Clears what an interrupted earlier process may have left, since only the destructor removes
    // the folder otherwise.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/tmp");
    // Changes TMP for the whole process, so temporary files placed by it land in the folder that
    // the destructor removes.
    setenv("TMP", (folder + "/tmp").c_str(), 1);
    show = folder + "/show.nzq";
    wav = folder + "/sound.wav";
    WriteShow(show);
    WriteWav(wav, 44100, 2, kSeconds);
  }
  ~Files() { std::filesystem::remove_all(folder); }
};

Files& TheFiles()
{
  // Built on the first call, so a filter that selects neither benchmark generates nothing;
  // destroyed at process exit.
  static Files files;
  return files;
}

void Run(benchmark::State& state, bool addSound)
{
  Files& files = TheFiles();
  ui_use_headless();
  CWnd owner;
  owner.CreateEx(0, nullptr, "owner", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr);
  // Declared before the dialog, which is given its address, so that it outlives the dialog.
  NoWindow window;
  BenchDlg dialog(&owner, &window, files.show.c_str());
  dialog.Create(IDD_CONVERT_NZQ, &owner);
  const std::string destination = files.folder + "/converted.nzq";
  dialog.Set(SaveNzqOptsDlg::Value::DestinationFile, destination.c_str());
  if (addSound) {
    dialog.SetReplacementAudio(files.wav.c_str());
    dialog.Set(SaveNzqOptsDlg::Value::SampleRate, 22050);
    dialog.Set(SaveNzqOptsDlg::Value::Resample, 1);
    dialog.Set(SaveNzqOptsDlg::Value::Mono, 1);
  }
  for (auto _ : state) {
    // Cleared before every OnSave, so that no iteration depends on what the previous one left in
    // the flag.
    dialog.DestinationChosen();
    if (!dialog.OnSave()) {
      state.SkipWithError("the run failed");
      break;
    }
  }
  if (!state.error_occurred() && std::filesystem::exists(destination)) {
    state.counters["result_KB"] = double(std::filesystem::file_size(destination)) / 1024.0;
    // Counts the show alone, not the WAV, so with sound added the two counters do not form a
    // compression ratio.
    state.counters["source_KB"] = double(std::filesystem::file_size(files.show)) / 1024.0;
  }
  dialog.DestroyWindow();
  owner.DestroyWindow();
}

void BM_ConvertPassesOnly(benchmark::State& state) { Run(state, false); }
void BM_ConvertAddingEncodedSound(benchmark::State& state) { Run(state, true); }

// A fixed count replaces the library's own search for an iteration count, which would repeat these
// long runs.
BENCHMARK(BM_ConvertPassesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertAddingEncodedSound)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
