// A recording whose program is killed (kill -9, as a crash or a power cut ends it): the next
// start completes the show from the notes the recording kept and puts it beside the chosen
// destination. The recording runs in a process of its own: this test program, started again
// for the disabled test below.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "showfile/QuillonPassFiles.h"
#include "system/archive/LArchiveXString.h"
#include "system/fs/LDestination.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/Crc32.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/showfile/ShowFileCheck.h"
#include "tests/showfile/ShowfileTestUtil.h"
#include "tests/showfile/SyncGate.h"
#include "tests/system/fs/HelperProcess.h"
#include "tests/system/fs/JournalTestSupport.h"

using namespace showtest;

SyncGate showtest::g_syncGate;

extern "C" int fdatasync(int fd)
{
  if (const int error = g_syncGate.Pass()) {
    errno = error;
    return -1;
  }
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return next(fd);
}

namespace recoverytest {

namespace fs = std::filesystem;

constexpr char kJournalVar[] = "NZQ_TEST_JOURNAL";
constexpr char kDestinationVar[] = "NZQ_TEST_DESTINATION";
// How the child records until it is killed (Mode); a number.
constexpr char kModeVar[] = "NZQ_TEST_MODE";
constexpr char kWorkLine[] = "WORK ";
constexpr char kFromVar[] = "NZQ_TEST_FROM";
constexpr char kToVar[] = "NZQ_TEST_TO";
constexpr char kCopyingLine[] = "COPYING ";

// Images on two DSPs, one image channel each, every 40 ms; the notes are taken after
// kNoted images, then kAfter more are recorded that they never name.
constexpr int kNoted = 60;
constexpr int kAfter = 5;
// Image times are whole units of 48 us and whole milliseconds (the compressed index keeps
// milliseconds): 42 ms apart from 12 s on, the second DSP 6 ms behind.
constexpr std::int64_t kUnitUs = 48;
std::int64_t ImageUnits(int srv, int k) { return 250000 + std::int64_t(k) * 875 + srv * 125; }

// How the child records, in a process of its own, until it is killed.
enum class Mode {
  // Two DSPs on channels of their own, notes after every 20 images, kAfter images never handed
  // to the system.
  Blocks = 0,
  // One image, never handed to the system.
  FirstImageOnly = 1,
  // The notes' first block before any image; then images handed to the system that no block
  // names (delivered past the feed, as while the notes could not be written).
  NoBlockNamesAnImage = 2,
  // Turns of 100 ms on the virtual clock as the recording makes them, notes at their interval
  // of a second; two images per DSP and turn, kTurns turns. The DSPs on channels of their own,
  // on one channel with their clocks together, or on one channel with their clocks 10 s apart.
  TurnsChannelsApart = 3,
  TurnsOneChannel = 4,
  TurnsOneChannelClocksApart = 5,
  // As TurnsOneChannel, but one DSP's images begin only in the last turn (DSP 1, or DSP 0),
  // and that turn's records reach the file (WriteOut, as the layer hands them over when its
  // buffer fills), the turn's Write never coming.
  DspOneJoinsInTheLastTurn = 6,
  DspZeroJoinsInTheLastTurn = 7,
  // As TurnsChannelsApart, but its notes cannot be made (their folder is missing): every turn
  // still hands the records to the system.
  NotesCannotBeMade = 8,
};
constexpr int kTurns = 30;
constexpr int kImagesPerTurn = 2;
constexpr std::int32_t kNotesIntervalTicks = 100;

// Image k of a DSP, named by its move (srv * 1000 + k + 1), on Ch srv SubCh 1 (or Ch 0 for
// every DSP), its clock shifted by clockUnits; it ends where image k + 1 starts, that one's
// clock shifted by nextClockUnits; held to at least words words.
AMem<LDspImage> MakeImage(int srv, int k, bool oneChannel = false, std::int64_t clockUnits = 0,
                          std::int64_t nextClockUnits = -1, int words = 0)
{
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return image;
  std::vector<std::uint32_t> w = Cat({ TimeWord(ImageUnits(srv, k) + clockUnits),
                                       Header(0x0F0000, oneChannel ? 0 : srv, 1), Move(srv * 1000 + k + 1, k + 1) });
  while (int(w.size()) + 3 < words)
    w.push_back(Hold(1)[0]);
  SetWords(*image,
           Cat({ w, TimeWord(ImageUnits(srv, k + 1) + (nextClockUnits < 0 ? clockUnits : nextClockUnits)) }));
  return image;
}

// The name of an image read back: its move's x; -1 without a move.
int NameOf(const LDspImage& image) { return FirstMoveX(image); }

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The recording in a process of its own, killed once it has written what it was to write.
std::string KilledRecording(const std::string& journal, const std::string& destination, Mode mode = Mode::Blocks)
{
  const std::vector<std::pair<std::string, std::string>> environment {
    { kJournalVar, journal }, { kDestinationVar, destination }, { kModeVar, std::to_string(int(mode)) }
  };
  HelperProcess recording("QuillonRecoveryChild.DISABLED_RecordsUntilKilled", environment, kWorkLine);
  return recording.Said();
}

// The start-up's completion of the killed recordings the journal names.
HArray<LKilledRecording::KeptFile> CompleteAtTheStart()
{
  HArray<LKilledRecording::KeptFile> kept;
  LWorkFileJournal::CleanJournal(nullptr, LQuillonStream::CompleteKilledRecording, &kept);
  return kept;
}

// The notes a killed recording left in the journal; empty when there are none.
std::string NotesIn(const std::string& journal)
{
  std::string path;
  for (const auto& entry : fs::directory_iterator(journal))
    if (entry.path().extension() == ".notes")
      path = entry.path().string();
  return path;
}

// The second copy of the notes of the work file, beside it.
std::string TwinOf(const std::string& work) { return work + ".notes2"; }

// What becomes of the notes of a killed recording before the next start: kept as written, the
// first block of their first copy damaged (a byte), or of both, 64 bytes of the first copy damaged
// in its middle, the same 64 bytes of both copies damaged, both copies removed or emptied.
enum class Notes {
  AsWritten,
  FirstBlockDamaged,
  BothFirstBlocksDamaged,
  DamagedInTheMiddle,
  BothDamagedInTheMiddle,
  Removed,
  Emptied
};
void TreatNotes(const std::string& journal, const std::string& work, Notes what)
{
  const std::string paths[2] = { NotesIn(journal), TwinOf(work) };
  ASSERT_FALSE(paths[0].empty()) << "the killed recording left no notes";
  ASSERT_TRUE(fs::exists(paths[1])) << "the killed recording left no second copy of its notes";
  ASSERT_EQ(ReadText(paths[0]), ReadText(paths[1])) << "the copies differ";
  for (const std::string& path : paths) {
    if (what == Notes::Removed) {
      fs::remove(path);
    } else if (what == Notes::Emptied) {
      fs::resize_file(path, 0);
    } else if (what != Notes::AsWritten && (path == paths[0] || what == Notes::BothDamagedInTheMiddle ||
                                            what == Notes::BothFirstBlocksDamaged)) {
      const bool first = what == Notes::FirstBlockDamaged || what == Notes::BothFirstBlocksDamaged;
      std::fstream notes(path, std::ios::binary | std::ios::in | std::ios::out);
      const std::size_t at = first ? 12 : std::size_t(fs::file_size(path) / 2);
      const std::size_t bytes = first ? 1 : 64;
      notes.seekp(std::streamoff(at));
      notes.write(std::string(bytes, '\x5A').data(), std::streamsize(bytes));
    }
  }
}

using Entry = LQuillonRecoveryNotes::Entry;

// A notes block whose one slot part puts entries into the slot from its entry from on; with a
// serial (0: none, as older runs wrote them).
std::string NotesBlock(std::int32_t dataEnd, int slot, int srv, std::int32_t from, const std::vector<Entry>& entries,
                       std::int32_t serial)
{
  LArchiveXString<XAString<char>> payload(256);
  payload.WriteInt64(entries.empty() ? 0 : entries.front().time);
  payload.WriteInt64(entries.empty() ? 0 : entries.back().time);
  payload.WriteInt32(dataEnd);
  payload.WriteCount(1);
  payload.WriteCount(slot);
  payload.WriteCount(srv);
  payload.WriteBool(false);
  payload.WriteInt32(from);
  payload.WriteInt32(std::int32_t(entries.size()));
  for (const Entry& entry : entries) {
    payload.WriteInt32(entry.position);
    payload.WriteInt64(entry.time);
  }
  payload.WriteCount(0);
  if (serial > 0) {
    payload.WriteCount(0);
    payload.WriteInt32(serial);
    payload.WriteInt32(0);
  }
  const XAString<char> bytes = payload.GetString();
  LArchiveXString<XAString<char>> block(256);
  block.WriteRaw(LQuillonRecoveryNotes::kMagic, int(sizeof LQuillonRecoveryNotes::kMagic));
  block.WriteInt32(bytes.Length());
  block.WriteRaw(bytes.CStr(), bytes.Length());
  block.WriteInt32(std::int32_t(crc32_calc(bytes.CStr(), bytes.Length())));
  return std::string(block.GetString().CStr(), std::size_t(block.GetString().Length()));
}

std::vector<Entry> EntriesOf(LQuillonStream& stream, int slot)
{
  std::vector<Entry> entries;
  const LQuillonIndex& list = stream.SlotList(slot);
  for (int i = 0; i < list.GetSize(); ++i)
    entries.push_back({ list[i].position, list[i].time });
  return entries;
}

std::vector<std::pair<std::int32_t, std::int64_t>> Pairs(const std::vector<Entry>& entries)
{
  std::vector<std::pair<std::int32_t, std::int64_t>> pairs;
  for (const Entry& entry : entries)
    pairs.emplace_back(entry.position, entry.time);
  return pairs;
}

class QuillonRecovery : public ::testing::Test {
protected:
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() / (std::string("nzq_recovery_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "tmp");
    fs::create_directories(m_dir / "shows");
    const char* tmp = std::getenv("TMP");
    m_oldTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMP", (m_dir / "tmp").c_str(), 1);
    ASSERT_TRUE(LWorkFileJournal::SetJournalFolder((m_dir / "journal").c_str()));
  }
  void TearDown() override
  {
    LWorkFileJournal::SetJournalFolder(nullptr);
    if (m_oldTmp)
      setenv("TMP", m_oldTmp->c_str(), 1);
    else
      unsetenv("TMP");
    fs::remove_all(m_dir);
  }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

  // Records images of one slot into work with one notes block, and copies work to killed as a
  // kill would leave it, room set aside included; noted are the slot's entries and dataEnd
  // where its data ends.
  void RecordAndKill(int images, const std::string& work, const std::string& killed, const std::string& notesPath,
                     std::vector<Entry>& noted, std::int32_t& dataEnd)
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(work.c_str()));
    LQuillonRecoveryNotes notes;
    ASSERT_TRUE(notes.Open(notesPath.c_str(), ""));
    for (int k = 0; k < images; ++k)
      stream.OnImage(0, 0, MakeImage(0, k), 0, k + 1);
    ASSERT_TRUE(notes.Write(stream));
    noted = EntriesOf(stream, 0);
    dataEnd = stream.Layer().Tell();
    std::error_code ignored;
    fs::copy_file(work, killed, ignored);
    stream.Close(true);
  }

  fs::path m_dir;
  std::optional<std::string> m_oldTmp;
};


TEST(QuillonRecoveryChild, DISABLED_RecordsUntilKilled)
{
  const char* journal = std::getenv(kJournalVar);
  const char* destinationPath = std::getenv(kDestinationVar);
  const char* modeText = std::getenv(kModeVar);
  ASSERT_TRUE(journal && destinationPath && modeText);
  const Mode mode = Mode(std::atoi(modeText));
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(journal));
  LDestination destination;
  ASSERT_TRUE(destination.Begin(XAString<char>(destinationPath), "nzq", true));
  const bool turns = mode == Mode::TurnsChannelsApart || mode == Mode::TurnsOneChannel ||
                     mode == Mode::TurnsOneChannelClocksApart || mode == Mode::DspOneJoinsInTheLastTurn ||
                     mode == Mode::DspZeroJoinsInTheLastTurn || mode == Mode::NotesCannotBeMade;
  if (turns)
    clock_set_virtual(clock_now_us());
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(destination.WorkPath().CStr()));
  LQuillonRecoveryNotes notes;
  if (mode == Mode::NotesCannotBeMade) {
    const std::string nowhere = std::string(journal) + "/missing/notes";
    ASSERT_FALSE(notes.Open(nowhere.c_str(), (nowhere + "2").c_str(), kNotesIntervalTicks));
  } else {
    ASSERT_TRUE(notes.Open(destination.NotesPath().CStr(), destination.TwinNotesPath().CStr(),
                           turns ? kNotesIntervalTicks : 0));
  }
  // As Record delivers: the notes name every record before it reaches the file.
  LQuillonRecordFeed feed(stream, &notes);
  LChannelParams params;
  params.frameRate = 33;
  for (int srv = 0; srv < 2; ++srv)
    feed.OnParams(srv, srv, 1, params);
  switch (mode) {
  case Mode::Blocks:
    for (int k = 0; k < kNoted + kAfter; ++k) {
      for (int srv = 0; srv < 2; ++srv)
        feed.OnImage(srv, 0, MakeImage(srv, k), 0, k + 1);
      if (k % 20 == 19 || k == kNoted - 1) {
        ASSERT_TRUE(notes.Write(stream));
      }
    }
    break;
  case Mode::FirstImageOnly:
    feed.OnImage(0, 0, MakeImage(0, 0), 0, 1);
    break;
  case Mode::NoBlockNamesAnImage:
    ASSERT_TRUE(notes.Write(stream));
    notes.Close();
    for (int k = 0; k < 3; ++k)
      for (int srv = 0; srv < 2; ++srv)
        stream.OnImage(srv, 0, MakeImage(srv, k), 0, k + 1);
    ASSERT_TRUE(stream.Layer().WriteOut());
    break;
  default: {
    const bool oneChannel = mode != Mode::TurnsChannelsApart && mode != Mode::NotesCannotBeMade;
    // 10 s in units of 48 us.
    const std::int64_t clockApart = mode == Mode::TurnsOneChannelClocksApart ? 208334 : 0;
    const int joins = mode == Mode::DspOneJoinsInTheLastTurn ? 1 : mode == Mode::DspZeroJoinsInTheLastTurn ? 0 : -1;
    for (int turn = 0; turn <= kTurns; ++turn) {
      // The last turn's images arrive, and the program is killed before the turn's Write.
      for (int k = turn * kImagesPerTurn; k < (turn + 1) * kImagesPerTurn; ++k)
        for (int srv = 0; srv < 2; ++srv)
          if (srv != joins || turn == kTurns)
            feed.OnImage(srv, 0, MakeImage(srv, k, oneChannel, srv * clockApart), 0, k + 1);
      clock_advance_us(100000);
      if (turn < kTurns) {
        ASSERT_EQ(notes.Write(stream), mode != Mode::NotesCannotBeMade);
      } else if (joins >= 0) {
        // The joining DSP's first records reach the file, as the layer hands them over when its
        // buffer fills, before the turn's Write.
        ASSERT_TRUE(stream.Layer().WriteOut());
      }
    }
    break;
  }
  }
  std::printf("%s%s\n", kWorkLine, destination.WorkPath().CStr());
  std::fflush(stdout);
  for (int i = 0; i < HelperProcess::kWaitMs / 100; ++i)
    usleep(100000);
}

TEST_F(QuillonRecovery, AKilledRecordingIsCompletedAtTheNextStartBesideItsDestination)
{
  const std::string destination = Path("shows/gala.nzq");
  std::ofstream(destination, std::ios::binary) << "an older show";
  const std::string work = KilledRecording(Path("journal"), destination);
  ASSERT_FALSE(work.empty());
  {
    LQuillonStream unfinished;
    EXPECT_FALSE(unfinished.Open(work.c_str())) << "left without index";
  }

  HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].completed);
  EXPECT_EQ(std::string(kept[0].path.CStr()), Path("shows/gala (interrupted).nzq"));
  EXPECT_EQ(std::string(kept[0].destination.CStr()), destination);
  EXPECT_EQ(ReadText(destination), "an older show");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_empty(Path("journal")));

  // Every image the notes name, in its DSP's slot, with its DSP's parameters; the show's time is
  // that of its images.
  LQuillonStream show;
  ASSERT_TRUE(show.Open(kept[0].path.CStr())) << show.GetError().GetErrorText().CStr();
  ASSERT_EQ(show.SlotsUsed(), 2);
  AMem<LDspImage> image;
  ASSERT_TRUE(image.Alloc(1));
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    const int srv = show.SlotServer(slot);
    ASSERT_TRUE(srv == 0 || srv == 1);
    const LQuillonIndex& list = show.SlotList(slot);
    ASSERT_GE(list.GetSize(), kNoted);
    for (int k = 0; k < kNoted; ++k) {
      ASSERT_EQ(list[k].time, ImageUnits(srv, k) * kUnitUs) << k;
      ASSERT_TRUE(show.ReadImage(slot, list[k].time, *image));
      EXPECT_EQ(NameOf(*image), srv * 1000 + k + 1);
    }
    ASSERT_TRUE(show.ParamsTable(srv));
    EXPECT_EQ(show.ParamsTable(srv)->Get(srv, 1).frameRate, 33);
  }
  EXPECT_EQ(show.StartTime(), ImageUnits(0, 0) * kUnitUs);
  EXPECT_GE(show.EndTime(), ImageUnits(1, kNoted - 1) * kUnitUs);
}

// A recording killed before its first image reached the system holds no record that reads (the
// file holds only the room set aside ahead of its records, megabytes of zeros): nothing of it is
// kept (no file that does not open), and the start says so once. An empty recording holds no
// record either.
TEST_F(QuillonRecovery, ARecordingWithoutARecordThatReadsIsRemovedAndToldOnce)
{
  const std::string destination = Path("shows/gala.nzq");
  const std::string work = KilledRecording(Path("journal"), destination, Mode::FirstImageOnly);
  ASSERT_FALSE(work.empty());
  ASSERT_GT(fs::file_size(work), 1024u * 1024u) << "the room set aside";
  EXPECT_FALSE(LQuillonStream::HasRecords(work.c_str()));

  const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].removed);
  EXPECT_FALSE(kept[0].completed);
  EXPECT_FALSE(kept[0].later);
  EXPECT_TRUE(kept[0].path.IsEmpty());
  EXPECT_EQ(std::string(kept[0].destination.CStr()), destination);
  EXPECT_TRUE(fs::is_empty(Path("shows")));
  EXPECT_TRUE(fs::is_empty(Path("journal")));
  EXPECT_EQ(CompleteAtTheStart().GetSize(), 0);

  const std::string empty = Path("shows/empty.nzq");
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(empty.c_str()));
    stream.Layer().WriteOut();
    std::error_code ignored;
    fs::copy_file(empty, Path("shows/empty-killed.nzq"), ignored);
    stream.Close(true);
  }
  EXPECT_FALSE(LQuillonStream::HasRecords(Path("shows/empty-killed.nzq").c_str()));
}

// The slots of a show read back: per slot its DSP's image names (counting up from 1 when none is
// missing), and whether every image is its slot's DSP's.
struct SlotNames {
  int srv { -1 };
  std::vector<int> names;
  bool allOwn { true };
};
std::vector<SlotNames> ReadSlots(LQuillonStream& show)
{
  std::vector<SlotNames> slots;
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return slots;
  for (int slot = 0; slot < show.SlotsUsed(); ++slot) {
    SlotNames read;
    read.srv = show.SlotServer(slot);
    const LQuillonIndex& list = show.SlotList(slot);
    int owner = -1;
    for (int i = 0; i < list.GetSize(); ++i) {
      if (!show.ReadImage(slot, list[i].time, *image) || image->Count() == 0)
        continue;
      const int name = NameOf(*image);
      if (owner < 0)
        owner = name / 1000;
      read.allOwn = read.allOwn && name / 1000 == owner;
      read.names.push_back(name % 1000);
    }
    read.srv = owner;
    slots.push_back(read);
  }
  return slots;
}

std::vector<int> CountingUp(std::size_t count)
{
  std::vector<int> names;
  for (int k = 1; k <= int(count); ++k)
    names.push_back(k);
  return names;
}

// A recording killed with its notes missing or empty, or with notes that name no image yet, is
// completed from its records alone: every image handed to the system, in its own DSP's
// slot, at its DSP's time; channels whose images come with one clock are one DSP's; the show
// opens in the program and in an independent reader, and the start says it was completed from
// its images alone. Two DSPs on the same channels with their clocks together cannot be told apart
// by their records: the show holds what was placed before the first doubt, the recording is kept
// whole beside it, and the start says how long the show is against what was recorded.
TEST_F(QuillonRecovery, ARecordingWhoseNotesAreLostIsCompletedFromItsRecordsOrKeptAsItIs)
{
  struct Case {
    const char* what;
    Mode mode;
    Notes notes;
    bool completed;
  };
  const Case cases[] = {
    { "notes removed", Mode::Blocks, Notes::Removed, true },
    { "notes emptied", Mode::Blocks, Notes::Emptied, true },
    { "no block names an image", Mode::NoBlockNamesAnImage, Notes::AsWritten, true },
    { "one channel, clocks together, notes removed", Mode::TurnsOneChannel, Notes::Removed, false },
    { "one channel, clocks 10 s apart, notes removed", Mode::TurnsOneChannelClocksApart, Notes::Removed, true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string destination = Path("shows/gala.nzq");
    const std::string work = KilledRecording(Path("journal"), destination, c.mode);
    ASSERT_FALSE(work.empty());
    TreatNotes(Path("journal"), work, c.notes);
    const std::string left = ReadText(work);

    const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_FALSE(kept[0].removed);
    EXPECT_FALSE(kept[0].later);
    EXPECT_EQ(kept[0].completed, c.completed);
    const std::string path = kept[0].path.CStr();
    EXPECT_EQ(path, Path("shows/gala (interrupted).nzq"));
    EXPECT_TRUE(fs::is_empty(Path("journal")));
    EXPECT_EQ(CompleteAtTheStart().GetSize(), 0) << "said once";
    const std::string reason = kept[0].reason.CStr();
    if (!c.completed) {
      EXPECT_TRUE(kept[0].partly);
      EXPECT_NE(reason.find("could not be placed beyond doubt"), std::string::npos) << reason;
      EXPECT_TRUE(ReadText(kept[0].whole.CStr()) == left) << "kept whole, as it was left";
      LQuillonStream show;
      EXPECT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
      for (const SlotNames& slot : ReadSlots(show)) {
        EXPECT_TRUE(slot.allOwn);
        EXPECT_EQ(slot.names, CountingUp(slot.names.size()));
      }
      show.Close(true);
      fs::remove(path);
      fs::remove(kept[0].whole.CStr());
      continue;
    }
    EXPECT_NE(reason.find("from its images alone"), std::string::npos) << reason;

    showcheck::Show independent;
    std::string why;
    ASSERT_TRUE(showcheck::ReadShow(path, independent, why)) << why;
    EXPECT_EQ(independent.slots.size(), 2u);
    LQuillonStream show;
    ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
    ASSERT_EQ(show.SlotsUsed(), 2);
    // Where the notes name no slot, DSPs whose images start 6 ms apart are two all the same.
    EXPECT_NE(show.SlotServer(0), show.SlotServer(1));
    const std::vector<SlotNames> slots = ReadSlots(show);
    for (const SlotNames& slot : slots) {
      SCOPED_TRACE(slot.srv);
      EXPECT_TRUE(slot.allOwn);
      EXPECT_EQ(slot.names, CountingUp(slot.names.size()));
      EXPECT_GE(int(slot.names.size()), c.mode == Mode::Blocks ? kNoted : 3);
    }
    const LQuillonIndex& first = show.SlotList(0);
    EXPECT_EQ(first[0].time, ImageUnits(slots[0].srv, 0) * kUnitUs) << "its DSP's time";
    EXPECT_EQ(show.StartTime(), ImageUnits(0, 0) * kUnitUs);
    show.Close(true);
    fs::remove(path);
  }
}

// Notes that cannot be made (their folder is missing) do not keep the recording from the system:
// every turn hands its records over, so a kill keeps every image up to the last turn, and the
// start completes them from the records alone.
TEST_F(QuillonRecovery, WithoutNotesEveryTurnStillHandsTheRecordsToTheSystem)
{
  const std::string destination = Path("shows/gala.nzq");
  const std::string work = KilledRecording(Path("journal"), destination, Mode::NotesCannotBeMade);
  ASSERT_FALSE(work.empty());
  const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
  ASSERT_EQ(kept.GetSize(), 1);
  ASSERT_TRUE(kept[0].completed) << kept[0].reason.CStr();
  LQuillonStream show;
  ASSERT_TRUE(show.Open(kept[0].path.CStr())) << show.GetError().GetErrorText().CStr();
  ASSERT_EQ(show.SlotsUsed(), 2);
  for (const SlotNames& slot : ReadSlots(show)) {
    EXPECT_TRUE(slot.allOwn);
    EXPECT_EQ(slot.names, CountingUp(std::size_t(kTurns * kImagesPerTurn)));
  }
  show.Close(true);
}

// Without notes, what the records' times say decides: one DSP whose images come unevenly (its
// steps drawn at random between one and two frames) is completed whole; two DSPs on the same
// channels whose clocks are 15 ms apart make steps short and long by turns: their images are not
// put into one slot, the file is left as it is, and the show is made only of what comes before
// the doubt; two on channels apart get a slot each.
TEST_F(QuillonRecovery, WithoutNotesTheRecordsTimesTellOneDspFromTwo)
{
  struct Case {
    const char* what;
    int dsps;
    bool oneChannel;
    bool uneven;
    LQuillonStream::RecoveryResult result;
    int slots;
  };
  const Case cases[] = {
    { "one DSP, uneven steps", 1, true, true, LQuillonStream::RecoveryResult::CompletedFromImages, 1 },
    { "two DSPs on one channel, 15 ms apart", 2, true, false, LQuillonStream::RecoveryResult::Partly, 0 },
    { "two DSPs on channels apart", 2, false, false, LQuillonStream::RecoveryResult::CompletedFromImages, 2 },
  };
  constexpr int kImages = 300;
  // 15 ms in units of 48 us, less the 125 units the second DSP is behind anyway.
  constexpr std::int64_t kApartUnits = 312 - 125;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string work = Path("shows/xy00000001.nzq");
    const std::string killed = Path("shows/killed.nzq");
    {
      LQuillonStream stream;
      ASSERT_TRUE(stream.Create(work.c_str()));
      // How late each image starts, the uneven DSP's image k ending where image k + 1 starts.
      std::vector<std::int64_t> late(kImages + 1, 0);
      std::uint32_t random = 12345;
      for (int k = 1; c.uneven && k <= kImages; ++k) {
        random = random * 1103515245u + 12345u;
        late[std::size_t(k)] = late[std::size_t(k) - 1] + (random >> 16) % 875;
      }
      for (int k = 0; k < kImages; ++k)
        for (int srv = 0; srv < c.dsps; ++srv)
          stream.OnImage(srv, 0,
                         MakeImage(srv, k, c.oneChannel, late[std::size_t(k)] + srv * kApartUnits,
                                   late[std::size_t(k) + 1] + srv * kApartUnits),
                         0, k + 1);
      ASSERT_TRUE(stream.Layer().WriteOut());
      fs::copy_file(work, killed, fs::copy_options::overwrite_existing);
      stream.Close(true);
    }
    const std::string left = ReadText(killed);
    LQuillonStream::RecoveryResult result = LQuillonStream::RecoveryResult::Completed;
    const CError error = LQuillonStream::CompleteInterrupted(killed.c_str(), "", "", &result);
    EXPECT_EQ(int(result), int(c.result)) << error.GetErrorText().CStr();
    if (c.slots == 0) {
      EXPECT_TRUE(ReadText(killed) == left) << "left as it was";
      // Made in a copy: the images before the doubt, none of them another DSP's.
      const std::string partly = Path("shows/partly.nzq");
      LQuillonStream::CompleteInterrupted(killed.c_str(), "", "", &result, partly.c_str());
      EXPECT_EQ(int(result), int(LQuillonStream::RecoveryResult::Partly));
      EXPECT_TRUE(ReadText(killed) == left) << "left as it was";
      LQuillonStream show;
      ASSERT_TRUE(show.Open(partly.c_str())) << show.GetError().GetErrorText().CStr();
      for (const SlotNames& slot : ReadSlots(show))
        EXPECT_TRUE(slot.allOwn);
      show.Close(true);
      fs::remove(partly);
      continue;
    }
    LQuillonStream show;
    ASSERT_TRUE(show.Open(killed.c_str())) << show.GetError().GetErrorText().CStr();
    ASSERT_EQ(show.SlotsUsed(), c.slots);
    for (const SlotNames& slot : ReadSlots(show)) {
      EXPECT_TRUE(slot.allOwn);
      EXPECT_EQ(slot.names, CountingUp(kImages));
    }
    show.Close(true);
  }
}

// A DSP whose images begin within the last turn before the kill, on the same channels as another
// with their clocks together, its first records handed to the system before the turn's Write:
// the notes named them before, so its images never land in the other DSP's slot and nothing is
// guessed: the show holds every image of both DSPs that reached the file, each in its own slot,
// nothing left out, nothing kept beside.
TEST_F(QuillonRecovery, ADspJoiningInTheLastTurnIsNamedAheadOfItsRecords)
{
  constexpr int kImagesToTheLastTurn = (kTurns + 1) * kImagesPerTurn;
  for (const Mode mode : { Mode::DspOneJoinsInTheLastTurn, Mode::DspZeroJoinsInTheLastTurn }) {
    const int joins = mode == Mode::DspOneJoinsInTheLastTurn ? 1 : 0;
    SCOPED_TRACE(joins);
    const std::string destination = Path("shows/gala.nzq");
    const std::string work = KilledRecording(Path("journal"), destination, mode);
    ASSERT_FALSE(work.empty());
    const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
    ASSERT_EQ(kept.GetSize(), 1);
    ASSERT_TRUE(kept[0].completed) << kept[0].reason.CStr();
    EXPECT_TRUE(kept[0].whole.IsEmpty()) << "nothing kept beside";
    EXPECT_TRUE(kept[0].reason.IsEmpty()) << kept[0].reason.CStr();
    const std::string path = kept[0].path.CStr();
    showcheck::Show independent;
    std::string why;
    ASSERT_TRUE(showcheck::ReadShow(path, independent, why)) << why;
    LQuillonStream show;
    ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
    const std::vector<SlotNames> slots = ReadSlots(show);
    ASSERT_EQ(slots.size(), 2u);
    for (const SlotNames& slot : slots) {
      SCOPED_TRACE(slot.srv);
      EXPECT_TRUE(slot.allOwn) << "images of another DSP in the slot";
      if (slot.srv == joins) {
        EXPECT_EQ(slot.names, std::vector<int>({ kTurns * kImagesPerTurn + 1, kTurns * kImagesPerTurn + 2 }));
      } else {
        EXPECT_EQ(slot.names, CountingUp(kImagesToTheLastTurn));
      }
    }
    show.Close(true);
    fs::remove(path);
  }
}

// A recording whose layer header is damaged (8 bytes) cannot be completed, ever: it is kept
// beside its destination as it was left, the reason said once, and not promised to the next
// start.
TEST_F(QuillonRecovery, ADamagedRecordingIsKeptAsItIsAndSaidOnce)
{
  const std::string destination = Path("shows/gala.nzq");
  const std::string work = KilledRecording(Path("journal"), destination);
  ASSERT_FALSE(work.empty());
  {
    std::fstream file(work, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(LArchiveCrypt::kPrefixBytes);
    file.write("\x13\x57\x9B\xDF\x24\x68\xAC\xE0", 8);
  }
  const std::string left = ReadText(work);
  const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_FALSE(kept[0].later);
  EXPECT_FALSE(kept[0].completed);
  EXPECT_FALSE(kept[0].removed);
  EXPECT_EQ(std::string(kept[0].path.CStr()), Path("shows/gala (interrupted).nzq"));
  EXPECT_NE(std::string(kept[0].reason.CStr()).find("does not read as a recording"), std::string::npos)
    << kept[0].reason.CStr();
  EXPECT_TRUE(ReadText(kept[0].path.CStr()) == left) << "as it was left";
  EXPECT_TRUE(fs::is_empty(Path("journal")));
  EXPECT_EQ(CompleteAtTheStart().GetSize(), 0) << "said once";
}

// A killed recording is completed whatever number the system gives its disk when it comes back
// (a USB disk as another device, a network share, a volume after a reboot): the entry's identity
// of the work file on another disk number, nothing else telling the disk is the same (a serial
// of its own), the file is taken by what it holds. Its records agree with its notes: completed
// at the start under the destination's name, every image the notes name in its show. Another
// recording's bytes in the same file (its records elsewhere, or ending after the first record
// the notes name): untouched, and the start says so. A copy of the work file put in its place
// (another file): a new show beside it, the copy as it was with its notes.
TEST_F(QuillonRecovery, AKilledRecordingIsCompletedWhateverNumberItsDiskComesBackUnder)
{
  enum class Left { AsRecorded, AnotherRecording, AnotherShorter, Copied };
  // Another recording's bytes, as a kill leaves them: one DSP's images, of a size of their own,
  // or the first image of the recording alone.
  const auto recorded = [this](int images, int words) {
    const std::string other = Path("tmp/other.nzq");
    LQuillonStream stream;
    EXPECT_TRUE(stream.Create(other.c_str()));
    for (int k = 0; k < images; ++k)
      stream.OnImage(0, 0, MakeImage(0, k, false, 0, -1, words), 0, k + 1);
    EXPECT_TRUE(stream.Layer().WriteOut());
    const std::string bytes = ReadText(other);
    stream.Close(true);
    return bytes;
  };
  const std::string another = recorded(kNoted, 300);
  const std::string shorter = recorded(1, 0);
  int n = 0;
  for (const Left left : { Left::AsRecorded, Left::AnotherRecording, Left::AnotherShorter, Left::Copied }) {
    SCOPED_TRACE(int(left));
    const std::string folder = "shows/" + std::to_string(n++);
    fs::create_directories(Path(folder));
    const std::string destination = Path(folder + "/gala.nzq");
    const std::string show = Path(folder + "/gala (interrupted).nzq");
    const std::string work = KilledRecording(Path("journal"), destination);
    ASSERT_FALSE(work.empty());
    if (left == Left::AnotherRecording || left == Left::AnotherShorter) {
      std::ofstream(work, std::ios::binary | std::ios::trunc) << (left == Left::AnotherShorter ? shorter : another);
    } else if (left == Left::Copied) {
      fs::copy_file(work, work + ".copy");
      fs::rename(work + ".copy", work);
    }
    const std::string leftBytes = ReadText(work);
    std::string entry;
    for (const auto& file : fs::directory_iterator(Path("journal")))
      if (file.path().extension() == ".entry")
        entry = file.path().string();
    ASSERT_FALSE(entry.empty());
    std::string text = ReadText(entry);
    if (left != Left::Copied) {
      text = journaltest::WithLine(text, "id ", [](const std::string& id) { return (id[0] == '1' ? "2" : "1") + id.substr(1); });
      text = journaltest::WithLine(text, "volume ", [](const std::string& serial) { return serial == "1" ? "2" : "1"; });
    }
    journaltest::WriteText(entry, text);

    const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_EQ(std::string(kept[0].destination.CStr()), destination);
    EXPECT_TRUE(fs::is_empty(Path("journal")));
    if (left == Left::AnotherRecording || left == Left::AnotherShorter) {
      EXPECT_EQ(std::string(LKilledRecording::Text(kept).CStr()),
                destination +
                  "\n\nThe recording was interrupted and could not be completed:\nits work file's records do not agree "
                  "with its notes (another file was put under its name): that file is not touched\nIt is kept as it "
                  "was left, with its notes, as\n" + work);
      EXPECT_TRUE(ReadText(work) == leftBytes) << "untouched";
      EXPECT_TRUE(fs::exists(work + ".notes") && fs::exists(work + ".notes2"));
      EXPECT_FALSE(fs::exists(show));
      EXPECT_EQ(CompleteAtTheStart().GetSize(), 0) << "said once";
      continue;
    }
    EXPECT_TRUE(kept[0].completed);
    EXPECT_EQ(std::string(kept[0].path.CStr()), show);
    if (left == Left::Copied) {
      EXPECT_EQ(std::string(kept[0].whole.CStr()), work);
      EXPECT_TRUE(ReadText(work) == leftBytes) << "the copy as it was";
      EXPECT_TRUE(fs::exists(work + ".notes") && fs::exists(work + ".notes2"));
    } else {
      EXPECT_FALSE(fs::exists(work));
    }
    LQuillonStream completed;
    ASSERT_TRUE(completed.Open(show.c_str())) << completed.GetError().GetErrorText().CStr();
    ASSERT_EQ(completed.SlotsUsed(), 2);
    for (int slot = 0; slot < 2; ++slot)
      EXPECT_GE(completed.SlotList(slot).GetSize(), kNoted) << slot;
  }
}

// Every entry the notes name is in the show as they name it: in the slot of that number, of the
// DSP they name, at the time they name, in their order.
void ExpectNamedAsNoted(LQuillonStream& show, const LQuillonRecoveryNotes::State& noted)
{
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const std::vector<Entry>& entries = noted.slots[slot].entries;
    if (entries.empty())
      continue;
    SCOPED_TRACE(slot);
    ASSERT_LT(slot, show.SlotsUsed());
    EXPECT_EQ(show.SlotServer(slot), noted.slots[slot].server);
    const LQuillonIndex& list = show.SlotList(slot);
    int at = 0;
    for (const Entry& entry : entries) {
      while (at < list.GetSize() && list[at].time != entry.time)
        ++at;
      ASSERT_LT(at, list.GetSize()) << "the noted image at " << entry.time << " us is not in the show";
    }
  }
}

// A recording killed a few seconds in, between two turns of the recording (the images of the
// last turn arrived, its Write did not come), its notes as they were written, one copy damaged at
// its start (a byte) or in the middle (64 bytes), both copies damaged there, both removed or
// emptied: the next start completes it, and every image a sound block of its notes names is in
// the show as they name it. The notes name every turn's images, and with one copy whole where
// the other is damaged the show holds every image up to the last turn, in its own DSP's slot,
// and nothing is kept beside it, also where two DSPs share their channels and their clocks run
// together. Where both copies lost a stretch, or without notes, the records' channels, DSP times
// and clocks tell the DSPs apart where they can; where they cannot, the show holds what was
// placed, the box says what it leaves out, and the recording is kept whole beside it. Every show
// opens in the program and in an independent reader.
TEST_F(QuillonRecovery, AKilledRecordingKeepsEveryImageUpToTheLastTurnOrKeepsItWholeBeside)
{
  struct Mode_ {
    const char* what;
    Mode mode;
    bool apart;        // the records tell the DSPs apart
    bool timesAsGiven; // the DSPs' clocks are the recording's
  };
  const Mode_ modes[] = {
    { "channels apart", Mode::TurnsChannelsApart, true, true },
    { "one channel, clocks together", Mode::TurnsOneChannel, false, true },
    { "one channel, clocks 10 s apart", Mode::TurnsOneChannelClocksApart, true, false },
  };
  const std::pair<Notes, const char*> notesCases[] = {
    { Notes::AsWritten, "notes as written" },
    { Notes::FirstBlockDamaged, "one copy damaged at its start" },
    { Notes::DamagedInTheMiddle, "one copy damaged in the middle" },
    { Notes::BothDamagedInTheMiddle, "both copies damaged in the middle" },
    { Notes::Removed, "notes removed" },
    { Notes::Emptied, "notes emptied" },
  };
  constexpr int kImagesToTheLastTurn = kTurns * kImagesPerTurn;
  for (const Mode_& m : modes) {
    for (const auto& [notesCase, notesWhat] : notesCases) {
      SCOPED_TRACE(std::string(m.what) + ", " + notesWhat);
      const std::string destination = Path("shows/gala.nzq");
      const std::string work = KilledRecording(Path("journal"), destination, m.mode);
      ASSERT_FALSE(work.empty());
      TreatNotes(Path("journal"), work, notesCase);
      LQuillonRecoveryNotes::State noted;
      LQuillonRecoveryNotes::Read(NotesIn(Path("journal")).c_str(), TwinOf(work).c_str(), noted);
      const bool whole = notesCase == Notes::AsWritten || notesCase == Notes::FirstBlockDamaged ||
                         notesCase == Notes::DamagedInTheMiddle;
      // The images only the damaged block named lie in the notes' gaps.
      const bool damaged = notesCase == Notes::BothDamagedInTheMiddle;
      const std::string left = ReadText(work);
      const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
      ASSERT_EQ(kept.GetSize(), 1);
      const std::string path = kept[0].path.CStr();
      EXPECT_EQ(path, Path("shows/gala (interrupted).nzq"));
      EXPECT_EQ(kept[0].completed, m.apart || whole) << kept[0].reason.CStr();
      EXPECT_EQ(kept[0].partly, !m.apart && !whole);
      if (kept[0].completed && whole) {
        EXPECT_TRUE(kept[0].reason.IsEmpty()) << kept[0].reason.CStr();
      }
      if (kept[0].partly) {
        EXPECT_TRUE(ReadText(kept[0].whole.CStr()) == left) << "kept whole, as it was left";
        const std::string reason = kept[0].reason.CStr();
        EXPECT_NE(reason.find(damaged ? "were left out" : "It holds "), std::string::npos) << reason;
        fs::remove(kept[0].whole.CStr());
        fs::remove(std::string(kept[0].whole.CStr()) + ".notes");
        fs::remove(std::string(kept[0].whole.CStr()) + ".notes2");
      }

      showcheck::Show independent;
      std::string why;
      ASSERT_TRUE(showcheck::ReadShow(path, independent, why)) << why;
      LQuillonStream show;
      ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
      ExpectNamedAsNoted(show, noted);
      AMem<LDspImage> image;
      ASSERT_TRUE(image.Alloc(1));
      for (int slot = 0; slot < show.SlotsUsed(); ++slot) {
        SCOPED_TRACE(slot);
        // The slot's images in order, each its DSP's, none missing: its names count up from 1.
        std::vector<int> names;
        int owner = -1;
        const LQuillonIndex& list = show.SlotList(slot);
        for (int i = 0; i < list.GetSize(); ++i) {
          ASSERT_TRUE(show.ReadImage(slot, list[i].time, *image));
          if (image->Count() == 0)
            continue;
          const int name = NameOf(*image);
          if (owner < 0)
            owner = name / 1000;
          ASSERT_EQ(name / 1000, owner) << "another DSP's image";
          ASSERT_TRUE(names.empty() || name % 1000 > names.back()) << "out of order";
          names.push_back(name % 1000);
          if (m.timesAsGiven) {
            EXPECT_EQ(list[i].time, ImageUnits(owner, names.back() - 1) * kUnitUs) << names.back();
          }
        }
        if (!damaged) {
          EXPECT_EQ(names, CountingUp(names.size()));
        }
        if (whole || (m.apart && !damaged)) {
          EXPECT_EQ(int(names.size()), kImagesToTheLastTurn);
        }
      }
      if (whole || m.apart) {
        EXPECT_EQ(show.SlotsUsed(), 2);
      }
      show.Close(true);
      fs::remove(path);
    }
  }
}

// The DSPs' channel parameters are in the notes' first block alone (they came before the first
// image): with one copy of it damaged, the other gives them to the show; with both, the show has
// none, and the box says so rather than leaving them out without a word (the images that block
// named are placed from their records).
TEST_F(QuillonRecovery, ParametersNoCopyOfTheNotesHoldsAreSaid)
{
  for (const Notes notesCase : { Notes::FirstBlockDamaged, Notes::BothFirstBlocksDamaged }) {
    const bool lost = notesCase == Notes::BothFirstBlocksDamaged;
    SCOPED_TRACE(lost ? "both copies" : "one copy");
    const std::string destination = Path("shows/gala.nzq");
    const std::string work = KilledRecording(Path("journal"), destination, Mode::TurnsChannelsApart);
    ASSERT_FALSE(work.empty());
    TreatNotes(Path("journal"), work, notesCase);
    const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
    ASSERT_EQ(kept.GetSize(), 1);
    ASSERT_TRUE(kept[0].completed) << kept[0].reason.CStr();
    const std::string reason = kept[0].reason.CStr();
    EXPECT_EQ(reason.find("Some of its channel parameters were lost with its notes") != std::string::npos, lost)
      << reason;
    LQuillonStream show;
    ASSERT_TRUE(show.Open(kept[0].path.CStr())) << show.GetError().GetErrorText().CStr();
    ASSERT_EQ(show.SlotsUsed(), 2);
    for (int srv = 0; srv < 2; ++srv) {
      SCOPED_TRACE(srv);
      ASSERT_EQ(bool(show.ParamsTable(srv)), !lost);
      if (!lost) {
        EXPECT_EQ(show.ParamsTable(srv)->Get(srv, 1).frameRate, 33);
      }
    }
    for (const SlotNames& slot : ReadSlots(show))
      EXPECT_EQ(slot.names, CountingUp(std::size_t(kTurns * kImagesPerTurn)));
    show.Close(true);
    fs::remove(kept[0].path.CStr());
  }
}

// A completion that fails in a way that may pass (here the file cannot grow for its index, as on
// a full disk) leaves the recording, its notes and its entry as they are, with the reason; the
// next start completes it.
TEST_F(QuillonRecovery, ARecordingThatCannotBeCompletedNowIsCompletedAtTheNextStart)
{
  const std::string destination = Path("shows/gala.nzq");
  const std::string work = KilledRecording(Path("journal"), destination);
  ASSERT_FALSE(work.empty());
  const auto entries = std::distance(fs::directory_iterator(Path("journal")), fs::directory_iterator());
  {
    FileSizeLimit full(1024);
    ASSERT_TRUE(full.Ok());
    const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_TRUE(kept[0].later);
    EXPECT_FALSE(kept[0].completed);
    EXPECT_FALSE(kept[0].removed);
    EXPECT_EQ(std::string(kept[0].path.CStr()), work);
    EXPECT_NE(std::string(kept[0].reason.CStr()).find("File too large"), std::string::npos) << kept[0].reason.CStr();
  }
  EXPECT_TRUE(fs::exists(work));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("journal")), fs::directory_iterator()), entries)
    << "the entry (with the count of starts that tried) and its notes stay";

  const HArray<LKilledRecording::KeptFile> kept = CompleteAtTheStart();
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].completed);
  EXPECT_EQ(std::string(kept[0].path.CStr()), Path("shows/gala (interrupted).nzq"));
  LQuillonStream show;
  ASSERT_TRUE(show.Open(kept[0].path.CStr())) << show.GetError().GetErrorText().CStr();
  ASSERT_EQ(show.SlotsUsed(), 2);
  EXPECT_GE(show.SlotList(0).GetSize(), kNoted);
  EXPECT_TRUE(fs::is_empty(Path("journal")));
}

// Zeros over the raw blocks that hold the layer's bytes from begin to end: records that a power
// cut kept from the disk while the notes naming them reached it.
void ZeroBlocks(const std::string& path, std::int32_t begin, std::int32_t end)
{
  const std::int64_t from = LArchiveCrypt::kDataOffset + begin / 8 * 8;
  const std::int64_t to = LArchiveCrypt::kDataOffset + (std::int64_t(end) + 7) / 8 * 8;
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(from);
  const std::string zeros(std::size_t(to - from), '\0');
  file.write(zeros.data(), std::streamsize(zeros.size()));
}

// What a kill or a power cut left is completed from its written records only: entries whose
// records are zeros are dropped wherever they are, and the show ends with its data and index,
// without the room the recording set aside, also where the compress pass then fails (here: the
// temporary folder is a file) and the show stays as finalised.
TEST_F(QuillonRecovery, ACompletedShowHoldsOnlyWrittenRecordsAndEndsWithItsData)
{
  constexpr int kImages = 30;
  const std::string work = Path("shows/xy00000001.nzq");
  const std::string killed = Path("killed.nzq");
  const std::string notesPath = Path("notes");
  std::vector<Entry> noted;
  std::int32_t dataEnd = 0;
  ASSERT_NO_FATAL_FAILURE(RecordAndKill(kImages, work, killed, notesPath, noted, dataEnd));
  ASSERT_EQ(noted.size(), std::size_t(kImages));
  ASSERT_GT(fs::file_size(killed), 1024u * 1024u) << "the room set aside";
  fs::create_directories(m_dir / "tmpfile-parent");
  std::ofstream(Path("tmpfile-parent/tmpfile")) << "";
  setenv("TMP", Path("tmpfile-parent/tmpfile").c_str(), 1);

  // The records are back to back: each ends where the next begins.
  auto recordEnd = [&](int k) { return k + 1 < kImages ? noted[std::size_t(k) + 1].position : dataEnd; };
  struct Case {
    const char* what;
    int zeroFrom; // the first image whose record is zeros; kImages: none
    int zeroTo;
  };
  const Case cases[] = {
    { "every record written", kImages, kImages },
    { "records in the middle lost", 10, 13 },
    { "the last records lost", 25, kImages },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("case.nzq");
    fs::copy_file(killed, path, fs::copy_options::overwrite_existing);
    std::int32_t zeroBegin = INT32_MAX;
    std::int32_t zeroEnd = INT32_MAX;
    if (c.zeroFrom < c.zeroTo) {
      zeroBegin = noted[std::size_t(c.zeroFrom)].position / 8 * 8;
      zeroEnd = (recordEnd(c.zeroTo - 1) + 7) / 8 * 8;
      ZeroBlocks(path, zeroBegin, zeroEnd);
    }
    const CError result = LQuillonStream::CompleteInterrupted(path.c_str(), notesPath.c_str(), "");
    ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();

    LQuillonStream show;
    ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
    EXPECT_FALSE(show.Codec().IsActive()) << "the compress pass had no room";
    // No room behind the data and the index, and the header's length is theirs.
    const std::int64_t length = show.Layer().GetSize();
    EXPECT_EQ(std::int64_t(fs::file_size(path)), LArchiveCrypt::kDataOffset + (length + 7) / 8 * 8);
    EXPECT_LT(length, dataEnd + 4096);
    ASSERT_EQ(show.SlotsUsed(), 1);
    std::vector<int> names;
    AMem<LDspImage> image;
    ASSERT_TRUE(image.Alloc(1));
    const LQuillonIndex& list = show.SlotList(0);
    for (int i = 0; i < list.GetSize(); ++i) {
      ASSERT_TRUE(show.ReadImage(0, list[i].time, *image));
      if (image->Count() > 0)
        names.push_back(NameOf(*image));
    }
    std::vector<int> expected;
    for (int k = 0; k < kImages; ++k) {
      const bool lost = recordEnd(k) > zeroBegin && noted[std::size_t(k)].position < zeroEnd;
      if (!lost)
        expected.push_back(k + 1);
    }
    EXPECT_EQ(names, expected);
    show.Close(true);
  }
}

// Without notes to name the records behind a record that does not read, the placing ends there.
// The file is cut there only where nothing written follows that the record itself, torn by the
// kill, does not explain: behind a hole or a damaged record the recording stays whole, and the
// show of what was placed goes into a copy. A file whose first record does not read is kept
// where written data follows it.
TEST_F(QuillonRecovery, WithoutNotesNothingWrittenBehindARecordThatDoesNotReadIsCut)
{
  constexpr int kImages = 30;
  const std::string work = Path("shows/xy00000001.nzq");
  const std::string killed = Path("killed.nzq");
  std::vector<Entry> noted;
  std::int32_t dataEnd = 0;
  ASSERT_NO_FATAL_FAILURE(RecordAndKill(kImages, work, killed, Path("notes"), noted, dataEnd));
  ASSERT_EQ(noted.size(), std::size_t(kImages));
  auto recordEnd = [&](int k) { return k + 1 < kImages ? noted[std::size_t(k) + 1].position : dataEnd; };
  // The first block that holds only bytes of image k's record and those behind it.
  auto ownBlock = [&](int k) { return (noted[std::size_t(k)].position / 8 + 1) * 8; };
  ASSERT_LT(ownBlock(kImages - 1), dataEnd) << "the last record spans two blocks";
  auto garble = [](const std::string& path, std::int32_t begin, std::int32_t end) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(LArchiveCrypt::kDataOffset + begin);
    const std::string bytes(std::size_t(end - begin), '\x5a');
    file.write(bytes.data(), std::streamsize(bytes.size()));
  };
  auto names = [](const std::string& path) {
    std::vector<int> found;
    LQuillonStream show;
    if (!show.Open(path.c_str()))
      return found;
    AMem<LDspImage> image;
    if (show.SlotsUsed() != 1 || !image.Alloc(1))
      return found;
    const LQuillonIndex& list = show.SlotList(0);
    for (int i = 0; i < list.GetSize() && show.ReadImage(0, list[i].time, *image); ++i)
      if (NameOf(*image) > 0)
        found.push_back(NameOf(*image));
    show.Close(true);
    return found;
  };

  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    bool whole; // the recording stays whole, the show of what was placed beside it
    int shown;  // the images the show holds, from the first (the block where a damage begins
                // holds the end of the record before: its image reads, its last words damaged)
  };
  const Case cases[] = {
    { "the last record torn by the kill", [&](const std::string& path) { ZeroBlocks(path, ownBlock(kImages - 1), dataEnd); },
      false, kImages - 1 },
    { "records in the middle lost to a power cut",
      [&](const std::string& path) { ZeroBlocks(path, ownBlock(10), recordEnd(12)); }, true, 10 },
    { "a record in the middle damaged",
      [&](const std::string& path) { garble(path, noted[10].position, recordEnd(10)); }, true, 10 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("case.nzq");
    const std::string partly = Path("partly.nzq");
    fs::copy_file(killed, path, fs::copy_options::overwrite_existing);
    c.damage(path);
    const std::string before = ReadText(path);
    LQuillonStream::RecoveryResult result {};
    const CError said = LQuillonStream::CompleteInterrupted(path.c_str(), "", "", &result, partly.c_str());
    std::vector<int> expected(std::size_t(c.shown));
    std::iota(expected.begin(), expected.end(), 1);
    if (c.whole) {
      EXPECT_EQ(int(result), int(LQuillonStream::RecoveryResult::Partly));
      EXPECT_NE(std::string(said.GetErrorText().CStr()).find("behind that its file holds data that does not read"),
                std::string::npos)
        << said.GetErrorText().CStr();
      EXPECT_TRUE(ReadText(path) == before) << "the recording as it was left";
      EXPECT_EQ(names(partly), expected);
    } else {
      EXPECT_EQ(int(result), int(LQuillonStream::RecoveryResult::CompletedFromImages)) << said.GetErrorText().CStr();
      EXPECT_EQ(names(path), expected);
    }
    fs::remove(partly);
  }

  // The first record lost: the file holds records all the same, and is not removed.
  const std::string path = Path("case.nzq");
  fs::copy_file(killed, path, fs::copy_options::overwrite_existing);
  ZeroBlocks(path, noted[0].position, recordEnd(0));
  EXPECT_TRUE(LQuillonStream::HasRecords(path.c_str()));
  ZeroBlocks(path, noted[0].position, dataEnd);
  EXPECT_FALSE(LQuillonStream::HasRecords(path.c_str())) << "nothing written";
}

// A pass's result replacing a file on another file system, in a process of its own that is
// killed while it copies: its source is a pipe the test feeds.
TEST(QuillonRecoveryChild, DISABLED_CopiesUntilKilled)
{
  const char* journal = std::getenv(kJournalVar);
  const char* from = std::getenv(kFromVar);
  const char* to = std::getenv(kToVar);
  ASSERT_TRUE(journal && from && to);
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(journal));
  std::printf("%s\n", kCopyingLine);
  std::fflush(stdout);
  quillon_pass::ReplaceFile(from, to);
}

// A copy onto a file on another file system goes through a journaled work file: a run killed
// while copying leaves nothing beside the file after the next start, and the file as it was.
TEST_F(QuillonRecovery, APassKilledWhileCopyingAcrossFileSystemsLeavesNothingBehind)
{
  // Another file system than the test's folder: memory-backed on any usual machine, or the disk
  // the test runs from when the temporary folder is memory-backed itself.
  struct stat here {};
  ASSERT_EQ(stat(m_dir.c_str(), &here), 0);
  fs::path other;
  for (const fs::path& candidate : { fs::path("/dev/shm"), fs::current_path(), fs::path("/var/tmp"), fs::path("/tmp") }) {
    struct stat there {};
    if (stat(candidate.c_str(), &there) == 0 && there.st_dev != here.st_dev && access(candidate.c_str(), W_OK) == 0) {
      other = candidate / ("nzq_recovery_copy_" + std::to_string(getpid()));
      break;
    }
  }
  ASSERT_FALSE(other.empty()) << "no folder on another file system than " << m_dir << " to copy from";
  fs::create_directories(other);
  const std::string pipe = (other / "result").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string show = Path("shows/show.nzq");
  std::ofstream(show, std::ios::binary) << "the show as it was";
  {
    HelperProcess copying("QuillonRecoveryChild.DISABLED_CopiesUntilKilled",
                          { { kJournalVar, Path("journal") }, { kFromVar, pipe }, { kToVar, show } }, kCopyingLine);
    // Opening the pipe waits for the copy to open it; the copy's file appears beside the show.
    const int feed = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const std::string some(4096, 'x');
    ASSERT_EQ(write(feed, some.data(), some.size()), ssize_t(some.size()));
    bool started = false;
    for (int i = 0; i < HelperProcess::kWaitMs && !started; ++i) {
      started = std::distance(fs::directory_iterator(Path("shows")), {}) > 1;
      if (!started)
        usleep(1000);
    }
    EXPECT_TRUE(started);
    copying.Kill();
    close(feed);
  }
  LWorkFileJournal::CleanJournal();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Path("shows")))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{ "show.nzq" });
  EXPECT_EQ(ReadText(show), "the show as it was");
  fs::remove_all(other);
}

// The notes grow with the images, not with the turns: a turn that recorded nothing writes
// nothing, one image adds its slot's part alone, and an entry replaced after it was written (an
// image of the same time) is written again. What they say is what the stream holds.
TEST_F(QuillonRecovery, TheNotesGrowWithTheImagesNotWithTheTurns)
{
  const std::string notesPath = Path("notes");
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("shows/turns.nzq").c_str()));
  LQuillonRecoveryNotes notes;
  ASSERT_TRUE(notes.Open(notesPath.c_str(), ""));
  LChannelParams params;
  params.frameRate = 33;
  for (int srv = 0; srv < 2; ++srv)
    stream.OnParams(srv, srv, 1, params);
  for (int k = 0; k < 10; ++k)
    for (int srv = 0; srv < 2; ++srv)
      stream.OnImage(srv, 0, MakeImage(srv, k), 0, k + 1);
  ASSERT_TRUE(notes.Write(stream));
  const auto first = fs::file_size(notesPath);
  for (int turn = 0; turn < 1000; ++turn)
    ASSERT_TRUE(notes.Write(stream));
  EXPECT_EQ(fs::file_size(notesPath), first);

  stream.OnImage(0, 0, MakeImage(0, 10), 0, 11);
  ASSERT_TRUE(notes.Write(stream));
  const auto second = fs::file_size(notesPath);
  // Block (12), times and data end (20), part counts (2), the slot's part (11), its entry (12),
  // the flags (1) and the serials (8).
  EXPECT_EQ(second - first, 66u);
  stream.OnImage(0, 0, MakeImage(0, 10), 0, 12);
  ASSERT_TRUE(notes.Write(stream));
  EXPECT_EQ(fs::file_size(notesPath) - second, 66u);

  LQuillonRecoveryNotes::State state;
  ASSERT_TRUE(LQuillonRecoveryNotes::Read(notesPath.c_str(), "", state));
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(state.slots[slot].server, stream.SlotServer(slot));
    EXPECT_EQ(Pairs(state.slots[slot].entries), Pairs(EntriesOf(stream, slot)));
    const int srv = stream.SlotServer(slot);
    ASSERT_TRUE(state.hasParams[srv]);
    EXPECT_EQ(state.params[srv].size(), std::size_t(LQuillonStream::kPresenceCount));
  }
  EXPECT_EQ(state.endTime, stream.EndTime());
  stream.Close(true);
}

// Notes written ahead hold up no delivery: while the recording's thread waits for a sync of its
// notes (the disk slow, here stopped), a new DSP's first image, large enough to fill the layer's
// buffer, is delivered, and its record is named in the notes all the same.
TEST_F(QuillonRecovery, NotesWrittenAheadWaitForNoSync)
{
  const std::string notesPath = Path("notes");
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("shows/slow.nzq").c_str()));
  LQuillonRecoveryNotes notes;
  ASSERT_TRUE(notes.Open(notesPath.c_str(), ""));
  LQuillonRecordFeed feed(stream, &notes);
  feed.OnImage(0, 0, MakeImage(0, 0), 0, 1);
  ASSERT_TRUE(notes.Write(stream));
  feed.OnImage(0, 0, MakeImage(0, 1), 0, 2);

  g_syncGate.Set(true);
  std::thread recording([&] { notes.Write(stream); });
  ASSERT_TRUE(g_syncGate.WaitForWaiter());
  auto delivered =
    std::async(std::launch::async, [&] { feed.OnImage(1, 0, MakeImage(1, 0, true, 0, -1, 10000), 0, 1); });
  const bool inTime = delivered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  g_syncGate.Set(false);
  recording.join();
  delivered.wait();
  EXPECT_TRUE(inTime) << "the delivery waited for the sync";

  LQuillonRecoveryNotes::State state;
  ASSERT_TRUE(LQuillonRecoveryNotes::Read(notesPath.c_str(), "", state));
  EXPECT_EQ(state.slots[1].server, 1) << "the new slot named";
  EXPECT_EQ(Pairs(state.slots[1].entries), Pairs(EntriesOf(stream, 1))) << "its record named";
  stream.Close(true);
}

// Older runs named a slot by a block of its own, which the delivering thread could write only
// after the recording's thread had written a block with the slot's first entries: such a block
// names the slot and leaves those entries, and the blocks after it go on from them.
TEST_F(QuillonRecovery, OlderNotesThatNameASlotAfterItsEntriesLeaveThem)
{
  std::vector<Entry> entries;
  for (int k = 0; k < 6; ++k)
    entries.push_back({ 100 * (k + 1), ImageUnits(0, k) * kUnitUs });
  const std::string notesPath = Path("notes");
  std::ofstream(notesPath, std::ios::binary)
    << NotesBlock(350, 0, 0, 0, { entries.begin(), entries.begin() + 3 }, 0) << NotesBlock(350, 0, 0, 0, {}, 0)
    << NotesBlock(650, 0, 0, 3, { entries.begin() + 3, entries.end() }, 0);
  LQuillonRecoveryNotes::State state;
  ASSERT_TRUE(LQuillonRecoveryNotes::Read(notesPath.c_str(), "", state));
  EXPECT_EQ(state.slots[0].server, 0);
  EXPECT_EQ(Pairs(state.slots[0].entries), Pairs(entries));
}

// Every turn that recorded something writes its block, unsynced; the show and the notes are
// synced at the first block and then at most once a second (100 ticks of 10 ms), at the first
// turn after the second has passed that has a block to sync: stepped on the virtual clock to
// either side of the second, and on the real clock, where a tick taken for a millisecond would
// space the syncs ten seconds apart.
TEST_F(QuillonRecovery, NotesAreSyncedASecondApart)
{
  constexpr std::int32_t kSecondTicks = 100;
  const std::string notesPath = Path("notes");
  struct RealClockAfter {
    ~RealClockAfter() { clock_set_real(); }
  } realClockAfter;
  {
    clock_set_virtual(clock_now_us());
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(Path("shows/virtual.nzq").c_str()));
    LQuillonRecoveryNotes notes;
    ASSERT_TRUE(notes.Open(notesPath.c_str(), "", kSecondTicks));
    const int before = g_syncGate.Passed();
    stream.OnImage(0, 0, MakeImage(0, 0), 0, 1);
    ASSERT_TRUE(notes.Write(stream));
    EXPECT_EQ(g_syncGate.Passed() - before, 2) << "the show and the notes at the first block";
    const auto first = fs::file_size(notesPath);
    stream.OnImage(0, 0, MakeImage(0, 1), 0, 2);
    clock_advance_us(990000);
    ASSERT_TRUE(notes.Write(stream));
    EXPECT_GT(fs::file_size(notesPath), first) << "the turn's block";
    EXPECT_EQ(g_syncGate.Passed() - before, 2) << "990 ms after the last sync";
    clock_advance_us(10000);
    ASSERT_TRUE(notes.Write(stream));
    EXPECT_EQ(g_syncGate.Passed() - before, 4) << "a second after the last sync";
    clock_advance_us(5000000);
    ASSERT_TRUE(notes.Write(stream));
    EXPECT_EQ(g_syncGate.Passed() - before, 4) << "no block to sync";
    stream.Close(true);
    clock_set_real();
  }

  // A sync's tick lies between the times taken before and after its turn's Write.
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::milliseconds;
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("shows/real.nzq").c_str()));
  LQuillonRecoveryNotes notes;
  ASSERT_TRUE(notes.Open(notesPath.c_str(), "", kSecondTicks));
  struct Turn {
    Clock::time_point before, after;
  };
  std::vector<Turn> syncs;
  const auto bound = Clock::now() + std::chrono::seconds(5);
  for (int k = 0; syncs.size() < 3 && Clock::now() < bound; ++k) {
    stream.OnImage(0, 0, MakeImage(0, k), 0, k + 1);
    const auto notesBefore = fs::exists(notesPath) ? fs::file_size(notesPath) : 0;
    const int syncsBefore = g_syncGate.Passed();
    const Turn turn { Clock::now(), {} };
    ASSERT_TRUE(notes.Write(stream));
    const Turn done { turn.before, Clock::now() };
    EXPECT_GT(fs::file_size(notesPath), notesBefore) << "a turn that recorded an image wrote no block";
    if (g_syncGate.Passed() != syncsBefore) {
      syncs.push_back(done);
    } else if (!syncs.empty()) {
      ASSERT_LT(std::chrono::duration_cast<Ms>(turn.before - syncs.back().after).count(), 1010)
        << "a turn more than a second after the last sync synced nothing";
    }
    // Turns a few milliseconds apart (the recording's are about a tenth of a second apart).
    std::this_thread::sleep_for(Ms(5));
  }
  ASSERT_EQ(syncs.size(), 3u) << "syncs within five seconds";
  for (std::size_t i = 1; i < syncs.size(); ++i)
    EXPECT_GE(std::chrono::duration_cast<Ms>(syncs[i].after - syncs[i - 1].before).count(), 990) << i;
  stream.Close(true);
}

// Notes that cannot be made at first (their folder is missing) and a block that stops part way
// (the notes file cannot grow): each failure says what failed and the system's reason, the next
// attempt comes a second later (stepped on the virtual clock), and the first that succeeds
// leaves notes that read whole and name every image recorded, also those of the failed block.
TEST_F(QuillonRecovery, NotesThatCannotBeWrittenKeepTryingAndReadWholeOnceAWriteSucceeds)
{
  using Failure = LQuillonRecoveryNotes::Failure;
  constexpr std::int32_t kSecondTicks = 100;
  const std::string notesPath = Path("later/notes");
  struct RealClockAfter {
    ~RealClockAfter() { clock_set_real(); }
  } realClockAfter;
  clock_set_virtual(clock_now_us());
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("shows/failing.nzq").c_str()));
  LQuillonRecoveryNotes notes;
  EXPECT_FALSE(notes.Open(notesPath.c_str(), "", kSecondTicks));
  EXPECT_EQ(notes.LastFailure(), Failure::OpenNotes);
  EXPECT_EQ(notes.FailureCode(), std::uint32_t(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(notes.AnyBlock());
  int recorded = 0;
  auto record = [&](int images) {
    for (int k = recorded; k < recorded + images; ++k)
      for (int srv = 0; srv < 2; ++srv)
        stream.OnImage(srv, 0, MakeImage(srv, k), 0, k + 1);
    recorded += images;
  };
  auto expectEveryImageNoted = [&] {
    LQuillonRecoveryNotes::State state;
    ASSERT_TRUE(LQuillonRecoveryNotes::Read(notesPath.c_str(), "", state));
    for (int slot = 0; slot < 2; ++slot)
      EXPECT_EQ(Pairs(state.slots[slot].entries), Pairs(EntriesOf(stream, slot))) << slot;
    EXPECT_EQ(state.endTime, stream.EndTime());
  };

  record(20);
  fs::create_directories(Path("later"));
  clock_advance_us(990000);
  EXPECT_FALSE(notes.Write(stream)) << "990 ms after the failed attempt";
  EXPECT_FALSE(fs::exists(notesPath));
  clock_advance_us(10000);
  ASSERT_TRUE(notes.Write(stream));
  EXPECT_EQ(notes.LastFailure(), Failure::None);
  EXPECT_TRUE(notes.AnyBlock());
  EXPECT_EQ(notes.ProtectedUntil(), stream.EndTime());
  expectEveryImageNoted();

  // Some 400 entries: the block is larger than the room left.
  record(200);
  ASSERT_TRUE(stream.Layer().WriteOut());
  const auto whole = fs::file_size(notesPath);
  const std::int64_t protectedUntil = notes.ProtectedUntil();
  clock_advance_us(1000000);
  {
    FileSizeLimit full(whole + 100);
    ASSERT_TRUE(full.Ok());
    EXPECT_FALSE(notes.Write(stream));
  }
  EXPECT_EQ(notes.LastFailure(), Failure::WriteNotes);
  EXPECT_EQ(notes.FailureCode(), std::uint32_t(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(notes.ProtectedUntil(), protectedUntil) << "what the whole blocks say";
  EXPECT_EQ(fs::file_size(notesPath), whole + 100) << "the failed block's beginning";
  record(5);
  EXPECT_FALSE(notes.Write(stream)) << "at once after the failure";
  EXPECT_EQ(notes.LastFailure(), Failure::WriteNotes);
  clock_advance_us(1000000);
  ASSERT_TRUE(notes.Write(stream));
  EXPECT_EQ(notes.LastFailure(), Failure::None);
  EXPECT_EQ(notes.FailureCode(), 0u);
  expectEveryImageNoted();
  stream.Close(true);
}

// A block that reads whole but would put its slot's entries out of order, beyond the data or so
// late that the closing image has no time left behind them, is not applied, and the notes end
// before it; a recording is then completed from the blocks before it.
TEST_F(QuillonRecovery, ABlockWithEntriesOutOfOrderOrOutOfRangeEndsTheNotes)
{
  const std::string work = Path("shows/xy00000001.nzq");
  const std::string killed = Path("shows/killed.nzq");
  const std::string notesPath = Path("notes");
  std::vector<Entry> noted;
  std::int32_t dataEnd = 0;
  ASSERT_NO_FATAL_FAILURE(RecordAndKill(20, work, killed, notesPath, noted, dataEnd));
  const std::string good = ReadText(notesPath);
  const Entry last = noted.back();
  const std::int32_t size = std::int32_t(noted.size());
  struct Case {
    const char* what;
    std::int32_t from;
    Entry entry;
    bool applied;
  };
  const Case cases[] = {
    { "one more in order", size, { last.position + 1, last.time + 1000 }, true },
    { "time before the last, as a DSP stepping back leaves it", size, { last.position + 1, last.time - 1 }, true },
    { "position not after the last", size, { last.position, last.time + 1000 }, false },
    { "position at the data end", size, { dataEnd, last.time + 1000 }, false },
    { "negative position", 0, { -1, last.time }, false },
    { "negative time", size, { last.position + 1, -1 }, false },
    { "no room for the closing image", size - 1, { last.position, LQuillonRecoveryNotes::kTimeLimit }, false },
    { "latest time with room", size - 1, { last.position, LQuillonRecoveryNotes::kTimeLimit - 1 }, true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(notesPath, std::ios::binary | std::ios::trunc) << good << NotesBlock(dataEnd, 0, 0, c.from, { c.entry }, 2);
    LQuillonRecoveryNotes::State state;
    ASSERT_TRUE(LQuillonRecoveryNotes::Read(notesPath.c_str(), "", state));
    std::vector<Entry> expected = noted;
    if (c.applied) {
      expected.resize(std::size_t(c.from));
      expected.push_back(c.entry);
    }
    EXPECT_EQ(Pairs(state.slots[0].entries), Pairs(expected));
  }

  // The last entry again, at a time that would run past the largest time with its closing image.
  std::ofstream(notesPath, std::ios::binary | std::ios::trunc)
    << good << NotesBlock(dataEnd, 0, 0, size - 1, { { last.position, INT64_MAX - 1 } }, 2);
  EXPECT_FALSE(LQuillonStream::CompleteInterrupted(killed.c_str(), notesPath.c_str(), "").IsError());
  LQuillonStream show;
  ASSERT_TRUE(show.Open(killed.c_str())) << show.GetError().GetErrorText().CStr();
  ASSERT_EQ(show.SlotsUsed(), 1);
  const LQuillonIndex& list = show.SlotList(0);
  ASSERT_GE(list.GetSize(), size);
  EXPECT_EQ(list[size - 1].time, last.time);
  EXPECT_EQ(show.StartTime(), ImageUnits(0, 0) * kUnitUs);
}

// The rewrite passes' temporary files (in the temporary folder) are journaled while they exist,
// so that a pass that is killed leaves none behind for ever; afterwards none is left.
TEST_F(QuillonRecovery, TheRewritePassesJournalTheirTemporaryFiles)
{
  const std::string show = Path("shows/show.nzq");
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(show.c_str()));
    stream.SetWriting(false);
    for (int k = 0; k < 20; ++k)
      stream.OnImage(0, 0, MakeImage(0, k), 0, k + 1);
    ASSERT_TRUE(stream.Close(false));
  }
  struct Watcher : LQuillonCompressProgressInterface {
    std::string tmp;
    std::string journal;
    int seen { 0 };
    int unjournaled { 0 };
    bool OnCompressProgress(const char*, float) override
    {
      std::string entries;
      for (const auto& entry : fs::directory_iterator(journal))
        entries += ReadText(entry.path().string());
      for (const auto& file : fs::directory_iterator(tmp)) {
        ++seen;
        if (entries.find("work " + file.path().string() + "\n") == std::string::npos)
          ++unjournaled;
      }
      return true;
    }
  } watcher;
  watcher.tmp = Path("tmp");
  watcher.journal = Path("journal");
  const CError result = LQuillonStream::CompressDefault(&watcher, show.c_str(), nullptr, 50, true, false, 25.0f);
  ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
  EXPECT_GT(watcher.seen, 0);
  EXPECT_EQ(watcher.unjournaled, 0);
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
  EXPECT_TRUE(fs::is_empty(Path("journal")));
}

} // namespace recoverytest
