/*
 * Tests the option record LCvtPars and the global option handlers, mainly against the table
 * CvtOptionRows, which gives the kind, group and default of each option number. The helpers reach
 * an option through its row or the record's typed accessors, so loops can cover all numbers
 * without a list of names. The SetDefaults tests first overwrite the record with sentinels, then
 * look at which options changed and to what. The handler test compares the global values with a
 * freshly built record, so it leans on the constructor writing the defaults of mode 0, which has a
 * test of its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "convert/ConvertGlobals.h"
#include "convert/LCvtPars.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

// A sentinel must differ from every value SetDefaults can write to an option of its kind, or
// HoldsSentinel would take a restored option for an untouched one. The flag sentinel is 238,
// neither 0 nor 1, and -123.5 has an exact binary form, so comparing it with == is reliable.
constexpr std::uint8_t kFlagSentinel = 0xEE;
constexpr std::int32_t kIntSentinel = -12345;
constexpr double kDoubleSentinel = -123.5;
const char* const kTextSentinel = "sentinel";

// The index is not checked, so n must lie in 0 to kCvtOptionCount - 1.
const LCvtOptionRow& Row(int n) { return CvtOptionRows[std::size_t(n)]; }

// Finds the kind of each option by asking the accessors in turn, since each returns null for an
// option of another kind. The table is not consulted. What is neither flag, int nor double is
// taken as text and dereferenced without a check, so a new kind needs its own branch here and in
// HoldsSentinel.
void FillWithSentinels(LCvtPars& pars)
{
  for (int n = 0; n < kCvtOptionCount; ++n) {
    if (std::uint8_t* f = pars.FlagAt(n))
      *f = kFlagSentinel;
    else if (std::int32_t* i = pars.IntAt(n))
      *i = kIntSentinel;
    else if (double* d = pars.DoubleAt(n))
      *d = kDoubleSentinel;
    else
      *pars.TextAt(n) = kTextSentinel;
  }
}

// Probes the kinds in the same order as FillWithSentinels, so each option is compared with the
// sentinel that was written to it.
bool HoldsSentinel(const LCvtPars& pars, int n)
{
  if (const std::uint8_t* f = pars.FlagAt(n))
    return *f == kFlagSentinel;
  if (const std::int32_t* i = pars.IntAt(n))
    return *i == kIntSentinel;
  if (const double* d = pars.DoubleAt(n))
    return *d == kDoubleSentinel;
  return *pars.TextAt(n) == kTextSentinel;
}

// Whether option n holds its default of mode 0.
bool HoldsDefault(const LCvtPars& pars, int n)
{
  // The kind comes from the row here, and the accessor's result is dereferenced unchecked, so the
  // record and the table must agree on the kind of n. The numeric kinds share the row's
  // defaultValue, cast to the stored type for flags and ints; text has its own field.
  const LCvtOptionRow& row = Row(n);
  switch (row.kind) {
  case CvtOptionKind::Flag:
    return *pars.FlagAt(n) == std::uint8_t(row.defaultValue);
  case CvtOptionKind::Int:
    return *pars.IntAt(n) == std::int32_t(row.defaultValue);
  case CvtOptionKind::Double:
    return *pars.DoubleAt(n) == row.defaultValue;
  case CvtOptionKind::Text:
    return *pars.TextAt(n) == row.text;
  }
  // Reached only when the row's kind is none of the four above; false then makes the caller's
  // expectation fail.
  return false;
}

// Both ends are included: Range(12, 23) holds 12 numbers. If first is greater than last the set is
// empty.
std::set<int> Range(int first, int last)
{
  std::set<int> s;
  for (int n = first; n <= last; ++n)
    s.insert(n);
  return s;
}

// Compares the whole group value rather than testing bits, so OfGroup(0x1) leaves out the options
// of group 0x10001.
std::set<int> OfGroup(std::uint32_t group)
{
  std::set<int> s;
  for (int n = 0; n < kCvtOptionCount; ++n)
    if (Row(n).group == group)
      s.insert(n);
  return s;
}

// Takes a by value, so the caller's set stays as it was and can serve in several cases.
std::set<int> Union(std::set<int> a, const std::set<int>& b)
{
  a.insert(b.begin(), b.end());
  return a;
}

} // namespace

TEST(LCvtPars, KindsAndGroups)
{
  std::map<CvtOptionKind, int> kinds;
  std::map<std::uint32_t, int> groups;
  for (int n = 0; n < kCvtOptionCount; ++n) {
    ++kinds[Row(n).kind];
    ++groups[Row(n).group];
  }
  // The four kinds add up to 160 + 76 + 110 + 10 = 356 options, and so do the six groups below:
  // 190 + 12 + 49 + 49 + 11 + 45.
  EXPECT_EQ(kinds[CvtOptionKind::Flag], 160);
  EXPECT_EQ(kinds[CvtOptionKind::Int], 76);
  EXPECT_EQ(kinds[CvtOptionKind::Double], 110);
  EXPECT_EQ(kinds[CvtOptionKind::Text], 10);
  const std::map<std::uint32_t, int> expected = { { 0x1, 190 },     { 0x10, 12 },     { 0x1000, 49 },
                                                  { 0x10001, 49 }, { 0x20010, 11 }, { 0x21000, 45 } };
  // Comparing whole maps also fails on a group that is not in the expected list.
  EXPECT_EQ(groups, expected);
  // With the count of 10 checked above, these ten numbers are all the text options there are.
  for (int n : { 318, 333, 334, 336, 337, 338, 345, 347, 354, 355 })
    EXPECT_EQ(Row(n).kind, CvtOptionKind::Text) << n;
}

TEST(LCvtPars, NewRecordHoldsEveryDefaultOfMode0)
{
  const auto pars = std::make_unique<LCvtPars>();
  for (int n = 0; n < kCvtOptionCount; ++n)
    EXPECT_TRUE(HoldsDefault(*pars, n)) << n;
  // A few defaults read straight from the record.
  EXPECT_EQ(pars->GetDouble(14), 300.0);
  EXPECT_EQ(pars->GetDouble(25), 1e-6);
  EXPECT_EQ(pars->GetInt(84), 32);
  EXPECT_EQ(pars->GetInt(96), -1);
  EXPECT_EQ(pars->GetDouble(143), 0.02);
  EXPECT_EQ(pars->GetInt(249), 6000);
  EXPECT_EQ(pars->GetInt(293), 20);
  EXPECT_EQ(pars->GetInt(294), 5);
  EXPECT_EQ(pars->GetInt(303), 600);
  EXPECT_EQ(pars->GetInt(353), 4000);
  EXPECT_EQ(pars->GetDouble(342), 0.02);
  EXPECT_EQ(pars->AutoSaveFolder(), "C:\\AutoSave\\morVask");
  EXPECT_EQ(pars->OutputName(), "morVask");
  EXPECT_TRUE(pars->GetText(318).IsEmpty());
  // The named options.
  EXPECT_EQ(pars->DataLimit(), 0);
  EXPECT_EQ(pars->PictureLimit(), 0);
  EXPECT_EQ(pars->ColorWhite(), 0);
  EXPECT_EQ(pars->ColorThreshold(), 1);
  EXPECT_EQ(pars->ColorThresholdLevel(), 32);
  EXPECT_TRUE(pars->GetFlag(83));
  EXPECT_EQ(pars->ColorLookupMode() + pars->ColorByHue() + pars->ColorApply() + pars->ColorUsePalette256() + pars->ColorUseThirdPalette(), 0);
  // Access by the wrong kind finds nothing.
  EXPECT_EQ(pars->IntAt(81), nullptr);
  EXPECT_EQ(pars->FlagAt(84), nullptr);
  // Numbers outside the table give null as well: -1 lies before the first option and 356 is one
  // past the last, 355.
  EXPECT_EQ(pars->DoubleAt(-1), nullptr);
  EXPECT_EQ(pars->TextAt(356), nullptr);
}

// SetDefaults over a record full of sentinels restores exactly the options of the selected
// groups.
TEST(LCvtPars, SetDefaultsByMask)
{
  const std::set<int> group1 = OfGroup(0x1);
  const std::set<int> group10001 = OfGroup(0x10001);
  const std::set<int> group1000 = OfGroup(0x1000);
  const std::set<int> group21000 = OfGroup(0x21000);
  struct Case {
    std::uint32_t mask;
    std::set<int> restored;
  };
  // The low bits of a mask select groups; a high bit set in the mask leaves out the groups that
  // carry it. Mask 0x1 restores groups 0x1 and 0x10001, 190 + 49 = 239 options, while 0x10001
  // restores only the 190 of group 0x1. A high bit alone selects nothing, and 0xFFFF has no high
  // bit, so it reaches every option.
  const Case cases[] = {
    { 0x0, {} },
    { 0x10000, {} },
    { 0x20000, {} },
    { 0x100, {} }, // no group bit
    { 0x1, Union(group1, group10001) },
    { 0x10001, group1 },
    { 0x20010, Range(12, 23) },
    { 0x10, Union(Range(0, 10), Range(12, 23)) },
    { 0x21000, group1000 },
    { 0x1000, Union(group1000, group21000) },
    { 0xFFFF, Range(0, kCvtOptionCount - 1) },
  };
  for (const Case& c : cases) {
    const auto pars = std::make_unique<LCvtPars>();
    // The constructor has already written the defaults, so without the sentinels an option that
    // SetDefaults skipped would look restored.
    FillWithSentinels(*pars);
    pars->SetDefaults(c.mask, 0);
    std::set<int> restored;
    for (int n = 0; n < kCvtOptionCount; ++n) {
      if (HoldsSentinel(*pars, n))
        continue;
      restored.insert(n);
      EXPECT_TRUE(HoldsDefault(*pars, n)) << std::hex << c.mask << std::dec << " option " << n;
    }
    // Set equality catches both an option that was missed and one that was written although its
    // group was not selected.
    EXPECT_EQ(restored, c.restored) << std::hex << c.mask;
  }
  EXPECT_EQ(Union(group1, group10001).size(), 239u);
  EXPECT_EQ(group1.size(), 190u);

  // Group 0x21000 holds every text option; mask 0x1000 writes their defaults.
  const auto pars = std::make_unique<LCvtPars>();
  FillWithSentinels(*pars);
  pars->SetDefaults(0x21000, 0);
  // Bit 0x20000 in the first mask leaves group 0x21000 out, so the text still holds its sentinel;
  // the next call drops that bit and reaches it.
  EXPECT_EQ(pars->AutoSaveFolder(), kTextSentinel);
  pars->SetDefaults(0x1000, 0);
  EXPECT_EQ(pars->AutoSaveFolder(), "C:\\AutoSave\\morVask");
  EXPECT_EQ(pars->OutputName(), "morVask");
  EXPECT_TRUE(pars->GetText(355).IsEmpty());
}

TEST(LCvtPars, SetDefaultsModes)
{
  struct Case {
    std::uint32_t mask;
    std::int32_t mode;
    std::int32_t expected[6]; // options 293 to 298
  };
  // Only mode 1 gives the second set of values; modes 0, 2 and -1 all give the first. The mode
  // matters only when the mask selects these options: 0x1 does, whereas 0x10 and 0x0 leave the
  // sentinels in place even with mode 1.
  const Case cases[] = {
    { 0xFFFF, 1, { 20, 2, 3, 4, 2, 3 } },
    { 0x1, 1, { 20, 2, 3, 4, 2, 3 } },
    { 0xFFFF, 2, { 20, 5, 0, 6, 0, 0 } },
    { 0xFFFF, 0, { 20, 5, 0, 6, 0, 0 } },
    { 0xFFFF, -1, { 20, 5, 0, 6, 0, 0 } },
    { 0x10, 1, { kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel } },
    { 0x0, 1, { kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel, kIntSentinel } },
  };
  for (const Case& c : cases) {
    const auto pars = std::make_unique<LCvtPars>();
    FillWithSentinels(*pars);
    pars->SetDefaults(c.mask, c.mode);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(pars->GetInt(293 + i), c.expected[i]) << std::hex << c.mask << std::dec << " mode " << c.mode << " option " << 293 + i;
    // Mode changes nothing else.
    if (c.mask == 0xFFFF) {
      // Done for the full mask only, because under a narrower one the unselected options hold
      // sentinels and HoldsDefault would fail. Options 293 to 298 are skipped as mode 1 gives most
      // of them values other than their row's default.
      for (int n = 0; n < kCvtOptionCount; ++n) {
        if (n < 293 || n > 298) {
          EXPECT_TRUE(HoldsDefault(*pars, n)) << n;
        }
      }
    }
  }
}

// Compares addresses, not values: each table entry must be the very field that the numbered
// accessor returns, so that a write through one is seen through the other.
TEST(LCvtPars, PointerTablesPointIntoTheRecord)
{
  const auto pars = std::make_unique<LCvtPars>();
  // The numbers run in blocks of four, one block per pair from 224 and one per stage from 206. The
  // angle of stage 2, for example, is 207 + 2 * 4 = 215.
  const int pairScale[2] = { 224, 228 }, pairLength[2] = { 225, 229 }, pairSpan[2] = { 226, 230 }, pairCount[2] = { 227, 231 };
  const int stageSwitch[4] = { 206, 210, 214, 218 }, stageAngle[4] = { 207, 211, 215, 219 };
  const int stageLength[4] = { 208, 212, 216, 220 }, stageCount[4] = { 209, 213, 217, 221 };
  auto check = [&] {
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(pars->PairScale(p), pars->DoubleAt(pairScale[p]));
      EXPECT_EQ(pars->PairLength(p), pars->DoubleAt(pairLength[p]));
      EXPECT_EQ(pars->PairSpan(p), pars->DoubleAt(pairSpan[p]));
      EXPECT_EQ(pars->PairCount(p), pars->IntAt(pairCount[p]));
    }
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(pars->StageSwitch(s), pars->FlagAt(stageSwitch[s]));
      EXPECT_EQ(pars->StageAngle(s), pars->DoubleAt(stageAngle[s]));
      EXPECT_EQ(pars->StageLength(s), pars->DoubleAt(stageLength[s]));
      EXPECT_EQ(pars->StageCount(s), pars->IntAt(stageCount[s]));
    }
  };
  check();
  // The four stages' defaults through the table: (on, 140, 0.015, 4) ... (off, 155, 0.015, 1).
  const int switches[4] = { 1, 1, 1, 0 };
  const double angles[4] = { 140.0, 145.0, 150.0, 155.0 };
  const int counts[4] = { 4, 3, 2, 1 };
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(*pars->StageSwitch(s), switches[s]);
    EXPECT_EQ(*pars->StageAngle(s), angles[s]);
    EXPECT_EQ(*pars->StageLength(s), 0.015);
    EXPECT_EQ(*pars->StageCount(s), counts[s]);
  }
  EXPECT_EQ(*pars->PairScale(1), 10.0);
  EXPECT_EQ(*pars->PairCount(0), 4);
  FillWithSentinels(*pars);
  pars->SetDefaults(0xFFFF, 1);
  // Checked again because SetDefaults must write the values in place and leave the table pointers
  // on the same fields.
  check();
}

// Each global option value carries the default SetDefaults writes with mode 0, and the range,
// step and digits of its row.
TEST(LCvtOptionValues, HandlersCarryTheTable)
{
  const auto pars = std::make_unique<LCvtPars>();
  for (int n = 0; n < kCvtOptionCount; ++n) {
    LValueHandler* handler = cvt_option_handler(n);
    ASSERT_NE(handler, nullptr) << n;
    const LValue* value = handler->GetValue();
    EXPECT_TRUE(value->IsEnabled()) << n;
    EXPECT_FALSE(value->MarksChanges()) << n;
    switch (Row(n).kind) {
    case CvtOptionKind::Flag:
    // Flags and ints share the value type LValueInt, so a flag is widened to 32 bits before it is
    // compared.
    case CvtOptionKind::Int: {
      const auto* typed = dynamic_cast<LValueHandlerT<LValueInt>*>(handler);
      ASSERT_NE(typed, nullptr) << n;
      const std::int32_t expected = Row(n).kind == CvtOptionKind::Flag ? std::int32_t(pars->GetFlag(n)) : pars->GetInt(n);
      EXPECT_EQ(typed->Value().Value(), expected) << n;
      EXPECT_EQ(typed->Value().Default(), expected) << n;
      break;
    }
    case CvtOptionKind::Double: {
      const auto* typed = dynamic_cast<LValueHandlerT<LValueDoubleFmt1>*>(handler);
      ASSERT_NE(typed, nullptr) << n;
      EXPECT_EQ(typed->Value().Value(), pars->GetDouble(n)) << n;
      break;
    }
    case CvtOptionKind::Text: {
      const auto* typed = dynamic_cast<LValueHandlerT<LValueString>*>(handler);
      ASSERT_NE(typed, nullptr) << n;
      EXPECT_EQ(value->GetText(VALUE_ATTR_VALUE), pars->GetText(n)) << n;
      EXPECT_EQ(typed->Value().MaxLength(), 255) << n;
      break;
    }
    }
  }

  // Each call returns a copy of the typed value. The cast is not checked, so n must be of the
  // matching kind; the loop above has asserted that for every option, and a failed assertion would
  // have ended the test before this point.
  auto intValue = [](int n) { return dynamic_cast<LValueHandlerT<LValueInt>*>(cvt_option_handler(n))->Value(); };
  auto doubleValue = [](int n) { return dynamic_cast<LValueHandlerT<LValueDoubleFmt1>*>(cvt_option_handler(n))->Value(); };
  constexpr double kUnit = 65536.0; // steps are kept per step-count unit
  // Flags: 0 to 1 in steps of 0.1.
  EXPECT_EQ(intValue(82).Min(), 0);
  EXPECT_EQ(intValue(82).Max(), 1);
  // A step of 0.1 is kept as 0.1 / 65536, about 1.53e-6, so it is scaled back before comparing.
  // The division and multiplication may round, hence the comparison with a tolerance of a few
  // units in the last place, which also suits steps as small as 1e-10.
  EXPECT_DOUBLE_EQ(intValue(82).StepPerUnit() * kUnit, 0.1);
  // The unusual rows.
  for (int n : { 96, 98, 100 }) {
    EXPECT_EQ(intValue(n).Value(), -1) << n;
    EXPECT_EQ(intValue(n).Min(), -1) << n;
  }
  EXPECT_EQ(intValue(96).Max(), 10000);
  EXPECT_EQ(intValue(100).Max(), 1000);
  EXPECT_EQ(doubleValue(14).Min(), 1e-6);
  EXPECT_EQ(doubleValue(14).IntWidth(), 4);
  for (int n : { 35, 36, 37 }) {
    EXPECT_EQ(doubleValue(n).Min(), -1e+99) << n;
    EXPECT_EQ(doubleValue(n).Max(), 1e+99) << n;
    EXPECT_EQ(doubleValue(n).Decimals(), 6) << n;
  }
  EXPECT_DOUBLE_EQ(intValue(303).StepPerUnit() * kUnit, 2.0);
  EXPECT_EQ(intValue(303).Value(), 600);
  for (int n : { 249, 250 }) {
    EXPECT_DOUBLE_EQ(intValue(n).StepPerUnit() * kUnit, 1.0) << n;
    EXPECT_EQ(intValue(n).Max(), 60000) << n;
  }
  EXPECT_DOUBLE_EQ(doubleValue(30).StepPerUnit() * kUnit, 1e-10);
  EXPECT_EQ(doubleValue(30).Decimals(), 9);
  EXPECT_EQ(doubleValue(65).Min(), -9999.99);
  EXPECT_EQ(intValue(232).Min(), 1);
  EXPECT_EQ(doubleValue(291).Max(), 2.0);
  EXPECT_EQ(doubleValue(291).Length(), 0);
}
