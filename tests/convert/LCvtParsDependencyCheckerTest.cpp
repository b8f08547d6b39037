// The dependency rules, with a checker whose links the test binds: links 1 to 6 to value
// handlers of the test, link 7 to a registry node above the global switches 15, 17 and 18. The
// follow-ups reach the global option handlers, which the fixture puts back to their defaults.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "convert/ConvertGlobals.h"
#include "convert/LCvtPars.h"
#include "convert/LCvtParsDependencyChecker.h"
#include "values/messages/LMsgReceiverSS.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/messages/LValueTransaction.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerFromRef.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueInt.h"

namespace {

constexpr uint32_t kUser = VALUE_MSG_INTERACTIVE | VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;
constexpr uint32_t kProgram = VALUE_MSG_QUIET | VALUE_MSG_PHASE_END;

// The global options the rules set.
const int kTouched[] = { 15, 17, 18, 141, 142, 143, 147, 148, 149, 150, 151, 152, 208, 212, 216, 220, 227, 231 };

LValueModifyMsgToReceiver To(LValueHandler* handler) { return LValueModifyMsgToReceiver(handler->AsReceiver()); }
LValueModifyMsgToReceiver ToOption(int option) { return To(cvt_option_handler(option)); }

double OptionDouble(int option) { return cvt_option_handler(option)->GetValue()->GetDouble(VALUE_ATTR_VALUE); }
int OptionInt(int option) { return cvt_option_handler(option)->GetValue()->GetInt(VALUE_ATTR_VALUE); }
bool OptionBool(int option) { return cvt_option_handler(option)->GetValue()->GetBool(VALUE_ATTR_VALUE); }

// Records the flags of the notices of one handler.
class FlagRecorder : public LMsgReceiverSS, public LValueNotifyMsgDecoder {
public:
  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueChanged(LValueNotifyMsg& notice) override { flags.push_back(notice.m_flags); }
  std::vector<uint32_t> flags;
};

class DependencyCheckerTest : public testing::Test {
protected:
  void SetUp() override
  {
    // The global switches and option 141 are registered once per process under paths of
    // their own; nothing else in the program gives them paths.
    static const bool registered = [] {
      cvt_option_handler(15)->Register("CvtCheckerTest.Switches.O15", nullptr);
      cvt_option_handler(17)->Register("CvtCheckerTest.Switches.O17", nullptr);
      cvt_option_handler(18)->Register("CvtCheckerTest.Switches.O18", nullptr);
      cvt_option_handler(141)->Register("CvtCheckerTest.Globals.O141", nullptr);
      return true;
    }();
    (void)registered;

    m_sources[0] = std::make_unique<LValueHandlerT<LValueDoubleFmt1>>(LValueDoubleFmt1(0.003, 0.0, 1.0, 1e-5, 0.0, 1, 4, 0));
    m_sources[1] = std::make_unique<LValueHandlerT<LValueInt>>(LValueInt(0, 0, 1, 0.1, 0.0, false, true));
    m_sources[2] = std::make_unique<LValueHandlerT<LValueDoubleFmt1>>(LValueDoubleFmt1(0.0, 0.0, 1.0, 1e-6, 0.0, 1, 4, 0));
    m_sources[3] = std::make_unique<LValueHandlerT<LValueDoubleFmt1>>(LValueDoubleFmt1(0.0, 0.0, 180.0, 0.1, 0.0, 3, 1, 0));
    m_sources[4] = std::make_unique<LValueHandlerT<LValueDoubleFmt1>>(LValueDoubleFmt1(0.015, 0.0, 1.0, 1e-4, 0.0, 1, 4, 0));
    m_sources[5] = std::make_unique<LValueHandlerT<LValueInt>>(LValueInt(4, 0, 15, 0.01, 0.0, false, true));
    for (int i = 0; i < 6; ++i) {
      const XAString<char> path = XAString<char>::Format("CvtCheckerTest.Sources.L%d", i + 1);
      ASSERT_TRUE(m_sources[i]->Register(path.CStr(), nullptr));
      ASSERT_TRUE(m_checker.Link(i + 1).Attach(m_checker.AsReceiver(), path.CStr(), nullptr));
    }
    ASSERT_TRUE(m_checker.ExclusionLink().Attach(m_checker.AsReceiver(), "CvtCheckerTest.Switches", nullptr));
  }

  void TearDown() override
  {
    for (int option : kTouched)
      ToOption(option).ResetToDefault(kProgram, VALUE_ATTR_VALUE);
    cvt_global_pars().SetDefaults(LCvtPars::kAllGroups, 0);
  }

  LValueHandler* Source(int link) { return m_sources[link - 1].get(); }

  LCvtParsDependencyChecker m_checker;
  std::unique_ptr<LValueHandler> m_sources[6];
};

} // namespace

TEST_F(DependencyCheckerTest, OnlyInteractiveChangesSetOffRules)
{
  To(Source(1)).SetDouble(kProgram, 0.006, VALUE_ATTR_VALUE);
  To(Source(5)).SetDouble(kProgram, 0.5, VALUE_ATTR_VALUE);
  To(Source(6)).SetInt(kProgram, 9, VALUE_ATTR_VALUE);
  EXPECT_EQ(OptionDouble(141), 0.003);
  EXPECT_EQ(OptionDouble(208), 0.015);
  EXPECT_EQ(OptionInt(227), 4);

  // The follow-ups themselves go out without the interactive bit: a notice delivered outside
  // any transaction lets each follow-up open its own, whose notices carry its flags.
  FlagRecorder recorder;
  LValueHandlerFromRef ref;
  ASSERT_TRUE(ref.Attach(&recorder, "CvtCheckerTest.Globals.O141", nullptr));
  To(Source(1)).SetDouble(kProgram, 0.006, VALUE_ATTR_VALUE);
  LValueMsg context(kUser);
  LValueNotifyMsg notice(VALUE_NOTIFY_CHANGED, Source(1), context);
  notice.m_source = m_checker.Link(1).AsSourceID();
  m_checker.Receive(notice);
  EXPECT_DOUBLE_EQ(OptionDouble(141), 0.006);
  ASSERT_FALSE(recorder.flags.empty());
  for (uint32_t flags : recorder.flags)
    EXPECT_EQ(flags, kProgram);
}

TEST_F(DependencyCheckerTest, OffsetAndProportionFollowTheBase)
{
  To(Source(1)).SetDouble(kUser, 0.006, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(OptionDouble(141), 0.006);
  EXPECT_NEAR(OptionDouble(142), 0.0061, 1e-15);
  EXPECT_NEAR(OptionDouble(143), 0.04, 1e-15);
}

// With no base there is no proportion: option 143 stays as it was, the others follow.
TEST_F(DependencyCheckerTest, ZeroBaseLeavesTheProportionAlone)
{
  cvt_global_pars().SetDouble(141, 0.0);
  To(Source(1)).SetDouble(kUser, 0.006, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(OptionDouble(141), 0.006);
  EXPECT_NEAR(OptionDouble(142), 0.006 + 0.0031, 1e-15);
  EXPECT_EQ(OptionDouble(143), 0.02);
}

TEST_F(DependencyCheckerTest, SecondPassTakesOverLongLengths)
{
  To(Source(2)).SetInt(kProgram, 1, VALUE_ATTR_VALUE);
  To(Source(4)).SetDouble(kProgram, 90.0, VALUE_ATTR_VALUE);

  // From 0.0002 on the first pass keeps the shortest length and the second takes the length.
  To(Source(3)).SetDouble(kUser, 0.0002, VALUE_ATTR_VALUE);
  EXPECT_TRUE(OptionBool(147));
  EXPECT_DOUBLE_EQ(OptionDouble(148), 0.0001);
  EXPECT_DOUBLE_EQ(OptionDouble(149), 90.0);
  EXPECT_TRUE(OptionBool(150));
  EXPECT_DOUBLE_EQ(OptionDouble(151), 0.0002);
  EXPECT_DOUBLE_EQ(OptionDouble(152), 90.0);

  // Below it the first pass takes the length and the switch; the second pass returns to the
  // current option record's values (switch on, 0.0031) and takes the angle.
  To(Source(2)).SetInt(kProgram, 0, VALUE_ATTR_VALUE);
  To(Source(4)).SetDouble(kProgram, 45.0, VALUE_ATTR_VALUE);
  To(Source(3)).SetDouble(kUser, 0.0001, VALUE_ATTR_VALUE);
  EXPECT_FALSE(OptionBool(147));
  EXPECT_DOUBLE_EQ(OptionDouble(148), 0.0001);
  EXPECT_DOUBLE_EQ(OptionDouble(149), 45.0);
  EXPECT_TRUE(OptionBool(150));
  EXPECT_DOUBLE_EQ(OptionDouble(151), 0.0031);
  EXPECT_DOUBLE_EQ(OptionDouble(152), 45.0);

  // Links 2 and 4 set off the same rule.
  To(Source(2)).SetInt(kUser, 1, VALUE_ATTR_VALUE);
  EXPECT_TRUE(OptionBool(147));
  To(Source(4)).SetDouble(kUser, 30.0, VALUE_ATTR_VALUE);
  EXPECT_DOUBLE_EQ(OptionDouble(149), 30.0);
  EXPECT_DOUBLE_EQ(OptionDouble(152), 30.0);
}

TEST_F(DependencyCheckerTest, StageLengthsAndPairCountsFollowOneValue)
{
  To(Source(5)).SetDouble(kUser, 0.02, VALUE_ATTR_VALUE);
  for (int option : { 208, 212, 216, 220 })
    EXPECT_DOUBLE_EQ(OptionDouble(option), 0.02) << option;
  To(Source(6)).SetInt(kUser, 7, VALUE_ATTR_VALUE);
  EXPECT_EQ(OptionInt(227), 7);
  EXPECT_EQ(OptionInt(231), 7);
}

TEST_F(DependencyCheckerTest, SwitchesExcludeEachOther)
{
  ToOption(15).SetBool(kUser, true, VALUE_ATTR_VALUE);
  EXPECT_TRUE(OptionBool(15));
  ToOption(17).SetBool(kUser, true, VALUE_ATTR_VALUE);
  EXPECT_FALSE(OptionBool(15));
  EXPECT_TRUE(OptionBool(17));
  EXPECT_FALSE(OptionBool(18));
  ToOption(18).SetBool(kUser, true, VALUE_ATTR_VALUE);
  EXPECT_FALSE(OptionBool(17));
  EXPECT_TRUE(OptionBool(18));

  // Switching one off changes nothing else.
  ToOption(18).SetBool(kUser, false, VALUE_ATTR_VALUE);
  EXPECT_FALSE(OptionBool(15));
  EXPECT_FALSE(OptionBool(17));
  EXPECT_FALSE(OptionBool(18));

  // Two switched on in one transaction: option 17 wins.
  {
    LValueTransaction transaction(kUser);
    ToOption(15).SetBool(kUser, true, VALUE_ATTR_VALUE);
    ToOption(17).SetBool(kUser, true, VALUE_ATTR_VALUE);
  }
  EXPECT_FALSE(OptionBool(15));
  EXPECT_TRUE(OptionBool(17));
  EXPECT_FALSE(OptionBool(18));
}

TEST_F(DependencyCheckerTest, ForeignSourcesSetOffNothing)
{
  LMsgSourceID stranger;
  LValueMsg context(kUser);
  LValueNotifyMsg notice(VALUE_NOTIFY_CHANGED, Source(1), context);
  notice.m_source = &stranger;
  EXPECT_TRUE(m_checker.Receive(notice));
  notice.m_source = nullptr;
  EXPECT_TRUE(m_checker.Receive(notice));
  EXPECT_EQ(OptionDouble(141), 0.003);
  EXPECT_EQ(OptionDouble(142), 0.0031);

  // Anything but a value notice is refused.
  LValueMsg other(kUser);
  EXPECT_FALSE(m_checker.Receive(other));
}
