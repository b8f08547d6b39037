#include "production/LDspFilmSequencer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/LDspDirectory.h"
#include "net/LOBDspDll.h"
#include "net/NetDspComHandler.h"
#include "tests/net/FakeDspCommandPeer.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// What the simulated DSP answers: its films, outputs, script and time code. Commands succeed
// unless listed as failing.
struct DspModel {
  std::int32_t mode { 7 };
  std::int32_t target[16];
  std::int32_t kind[16];
  std::int32_t present[16] {};
  std::int32_t weight[16] {};
  std::int32_t scriptStart { 0 };
  std::int32_t scriptEnd { 3000 };
  std::set<std::string> failing;

  DspModel()
  {
    for (int i = 0; i < 16; ++i) {
      target[i] = -1;
      kind[i] = 2;
    }
  }
};

class LDspFilmSequencerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_handler.SetPorts(0, 0);
    m_dll.SetDiscovery(&m_handler, &m_directory);
    ASSERT_TRUE(m_dsp.Open());
    m_dll.SetCommandPort(m_dsp.Port());
    m_dsp.SetResponder([this](const FakeCommandRequest& r) { return Answer(r); });
    ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 300)) << m_dll.GetErrorText().CStr();
    m_clock = std::make_unique<VirtualClockScope>();
  }
  void TearDown() override
  {
    m_clock.reset();
    m_dsp.SetResponder(nullptr);
  }

  FakeDspCommandPeer::Answer Answer(const FakeCommandRequest& r)
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    FakeDspCommandPeer::Answer a;
    const std::string name = Describe(r);
    if (m_model.failing.count(name) || m_model.failing.count(r.text)) {
      a.state = 2;
      a.message = "refused";
      return a;
    }
    if (r.kind == 4)
      a.time = m_time;
    if (r.kind != 11)
      return a;
    const int sel = r.args[0], op = r.args[1], index = r.args[2] & 15;
    if (r.text == "Script")
      a.result = sel == 0 ? m_model.scriptStart : m_model.scriptEnd;
    else if (sel == 300 && op == 0)
      a.result = m_model.mode;
    else if (sel == 110)
      a.result = op == 0 ? m_model.target[index] : m_model.kind[index];
    else if (sel == 100)
      a.result = op == 2 ? m_model.present[index] : m_model.weight[index];
    return a;
  }

  // One line per request: the command line, "Name(a,b,c,d)" for a function, "Time" for a
  // time query.
  static std::string Describe(const FakeCommandRequest& r)
  {
    if (r.kind == 1)
      return r.text;
    if (r.kind == 4)
      return "Time";
    return r.text + "(" + std::to_string(r.args[0]) + "," + std::to_string(r.args[1]) + "," +
      std::to_string(r.args[2]) + "," + std::to_string(r.args[3]) + ")";
  }
  std::vector<std::string> TakeLog()
  {
    std::vector<std::string> out;
    for (const FakeCommandRequest& r : m_dsp.Requests())
      out.push_back(Describe(r));
    m_dsp.ClearRequests();
    return out;
  }
  // The model is read by the peer's thread: every change under the lock.
  void Shape(const std::function<void(DspModel&)>& change)
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    change(m_model);
  }
  void SetTime(std::int32_t time)
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    m_time = time;
  }
  void StepTicks(int ticks) { m_clock->StepMs(std::uint64_t(ticks) * 10); }

  // The requests of Start up to the mode switch.
  static std::vector<std::string> StartRequests()
  {
    std::vector<std::string> v { "Break", "S1", "Stop", "SetTimeCodeInternal", "DspInfo(300,0,0,0)" };
    for (int i = 0; i < 16; ++i) {
      v.push_back("DspInfo(110,0," + std::to_string(i) + ",0)");
      v.push_back("DspInfo(110,1," + std::to_string(i) + ",0)");
    }
    for (int j = 0; j < 16; ++j) {
      v.push_back("DspInfo(100,2," + std::to_string(j) + ",0)");
      v.push_back("DspInfo(100,3," + std::to_string(j) + ",0)");
    }
    v.push_back("Script(0,0,0,0)");
    v.push_back("Script(1,0,0,0)");
    return v;
  }
  static void Append(std::vector<std::string>& v, std::initializer_list<std::string> more) { v.insert(v.end(), more); }

  // Before the peer: its thread, which reads the model, ends before the model goes.
  std::mutex m_modelLock; // the responder runs on the peer's thread
  DspModel m_model;
  std::int32_t m_time { 0 };
  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  FakeDspCommandPeer m_dsp;
  LOBDspDll m_dll;
  std::unique_ptr<VirtualClockScope> m_clock;
  LDspFilmSequencer m_sequencer;
};

TEST_F(LDspFilmSequencerTest, TwoFilmsPlayPassByPassAndGoBackToTheirOutputs)
{
  // Films 1 and 2 on outputs 1 and 3; output 6 weighs most and records.
  Shape([](DspModel& m) {
    m.target[0] = 0;
    m.target[1] = 2;
    m.present[0] = 1;
    m.weight[0] = 3;
    m.present[5] = 1;
    m.weight[5] = 9;
  });
  m_sequencer.Init();
  ASSERT_TRUE(m_sequencer.Start(&m_dll));
  EXPECT_EQ(m_sequencer.Pass(), 0);
  EXPECT_EQ(m_sequencer.RecordOutput(), 5);
  EXPECT_EQ(m_sequencer.ScriptEnd(), 3000);
  std::vector<std::string> expected = StartRequests();
  Append(expected, { "DspInfo(300,1,0,0)", "ReDirect film1 6", "ReDirect film2 None", "SetTime 0", "Play 0" });
  EXPECT_EQ(TakeLog(), expected);

  // The time code is asked for at most once per 100 ticks; while it moves below the script
  // end plus 500 the pass goes on.
  EXPECT_TRUE(m_sequencer.Poll());
  StepTicks(99);
  EXPECT_TRUE(m_sequencer.Poll());
  EXPECT_TRUE(TakeLog().empty());
  for (std::int32_t time : { 100, 2000, 3500 }) {
    SetTime(time);
    StepTicks(100);
    EXPECT_TRUE(m_sequencer.Poll());
    EXPECT_TRUE(m_sequencer.Poll()); // at once again: no query
    EXPECT_EQ(TakeLog(), std::vector<std::string> { "Time" }) << time;
  }

  // Past it: one call skips pass 1 (both films muted) and plays pass 2.
  SetTime(3501);
  StepTicks(100);
  EXPECT_TRUE(m_sequencer.Poll());
  EXPECT_FALSE(m_sequencer.Failed());
  EXPECT_EQ(m_sequencer.Pass(), 2);
  EXPECT_EQ(TakeLog(), (std::vector<std::string> { "Time", "Stop", "ReDirect film1 None", "ReDirect film2 None",
                                                    "ReDirect film1 None", "ReDirect film2 6", "SetTime 0", "Play 0" }));

  // The last pass: passes 3 to 15 only mute, then every film goes back and the mode too.
  SetTime(4000);
  StepTicks(100);
  EXPECT_FALSE(m_sequencer.Poll());
  EXPECT_FALSE(m_sequencer.Failed());
  EXPECT_FALSE(m_sequencer.IsActive());
  expected = { "Time", "Stop" };
  for (int pass = 3; pass < 16; ++pass)
    Append(expected, { "ReDirect film1 None", "ReDirect film2 None" });
  Append(expected, { "Break", "S1", "Stop", "ReDirect film1 1", "ReDirect film2 3", "DspInfo(300,1,7,0)" });
  EXPECT_EQ(TakeLog(), expected);
  // Nothing more to restore.
  m_sequencer.Finish();
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(LDspFilmSequencerTest, AStillTimeCodeEndsThePassAfterMoreThan500Ticks)
{
  Shape([](DspModel& m) {
    m.target[3] = 1;
    m.present[2] = 1;
  });
  m_sequencer.Init();
  ASSERT_TRUE(m_sequencer.Start(&m_dll));
  EXPECT_EQ(m_sequencer.Pass(), 1);
  TakeLog();
  SetTime(120);
  StepTicks(100); // the time code moves to 120: the clock of stillness starts here
  EXPECT_TRUE(m_sequencer.Poll());
  for (int i = 0; i < 5; ++i) { // 100 .. 500 ticks without change
    StepTicks(100);
    EXPECT_TRUE(m_sequencer.Poll()) << i;
  }
  EXPECT_EQ(TakeLog().size(), 6u);
  StepTicks(100);
  EXPECT_FALSE(m_sequencer.Poll()); // 600 ticks: the pass and, as the only one, the run end
  EXPECT_FALSE(m_sequencer.Failed());
}

TEST_F(LDspFilmSequencerTest, FailuresBeforeAndDuringTheRun)
{
  struct Case {
    const char* what;
    void (*shape)(DspModel&);
    bool started;
    bool redirected; // any "ReDirect film" was sent
    bool restoredMode;
    bool failed;
  };
  const Case cases[] = {
    { "no film redirected", [](DspModel& m) { m.present[0] = 1; }, false, false, true, false },
    { "all films of kind 1 or less",
      [](DspModel& m) {
        m.present[0] = 1;
        m.target[0] = 0;
        m.kind[0] = 1;
        m.target[4] = 2;
        m.kind[4] = -3;
      },
      false, true, true, false },
    { "no present output", [](DspModel& m) { m.target[0] = 0; }, false, false, false, true },
    { "a target of 16",
      [](DspModel& m) {
        m.present[0] = 1;
        m.target[0] = 0;
        m.target[7] = 16;
      },
      false, false, false, true },
    { "the script cannot be read",
      [](DspModel& m) {
        m.present[0] = 1;
        m.target[0] = 0;
        m.failing.insert("Script(1,0,0,0)");
      },
      false, false, false, true },
    { "Play 0 fails",
      [](DspModel& m) {
        m.present[0] = 1;
        m.target[0] = 0;
        m.failing.insert("Play 0");
      },
      false, true, true, true },
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(m_modelLock);
      m_model = DspModel();
      c.shape(m_model);
    }
    m_sequencer.Init();
    EXPECT_EQ(m_sequencer.Start(&m_dll), c.started) << c.what;
    EXPECT_FALSE(m_sequencer.IsActive()) << c.what;
    EXPECT_EQ(m_sequencer.Failed(), c.failed) << c.what;
    const std::vector<std::string> log = TakeLog();
    ASSERT_GE(log.size(), 4u) << c.what;
    // The DSP is stopped and on its internal time code in every case.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string> { "Break", "S1", "Stop", "SetTimeCodeInternal" }))
      << c.what;
    bool redirected = false, restoredMode = false;
    for (const std::string& line : log) {
      redirected = redirected || line.rfind("ReDirect film", 0) == 0;
      restoredMode = restoredMode || line == "DspInfo(300,1,7,0)";
    }
    EXPECT_EQ(redirected, c.redirected) << c.what;
    EXPECT_EQ(restoredMode, c.restoredMode) << c.what;
  }

  // Films of kind 1 or less play in no pass, but their outputs are put back.
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    m_model = DspModel();
    m_model.present[0] = 1;
    m_model.target[0] = 0;
    m_model.kind[0] = 1;
  }
  m_sequencer.Init();
  EXPECT_FALSE(m_sequencer.Start(&m_dll));
  const std::vector<std::string> log = TakeLog();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
            (std::vector<std::string> { "Break", "S1", "Stop", "ReDirect film1 1", "DspInfo(300,1,7,0)" }));
}

TEST_F(LDspFilmSequencerTest, EqualWeightsRecordOnTheLowerOutputAndAFailedQueryRestores)
{
  Shape([](DspModel& m) {
    m.target[0] = 0;
    m.present[3] = 1;
    m.weight[3] = 4;
    m.present[8] = 1;
    m.weight[8] = 4;
  });
  m_sequencer.Init();
  ASSERT_TRUE(m_sequencer.Start(&m_dll));
  EXPECT_EQ(m_sequencer.RecordOutput(), 3);
  const std::vector<std::string> log = TakeLog();
  EXPECT_EQ(log[log.size() - 3], "ReDirect film1 4");

  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    m_model.failing.insert("Time");
  }
  StepTicks(100);
  EXPECT_FALSE(m_sequencer.Poll());
  EXPECT_TRUE(m_sequencer.Failed());
  EXPECT_FALSE(m_sequencer.IsActive());
  EXPECT_EQ(TakeLog(), (std::vector<std::string> { "Time", "Break", "S1", "Stop", "ReDirect film1 1", "DspInfo(300,1,7,0)" }));
  // A failed redirection while restoring stops there, without the mode.
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    m_model.failing.clear();
    m_model.target[1] = 5;
  }
  ASSERT_TRUE(m_sequencer.Start(&m_dll));
  TakeLog();
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    m_model.failing.insert("ReDirect film1 1");
  }
  EXPECT_FALSE(m_sequencer.Restore());
  EXPECT_EQ(TakeLog(), (std::vector<std::string> { "Break", "S1", "Stop", "ReDirect film1 1" }));
}

} // namespace
