/*
 * Checks the parameter table on two levels: chosen rows against literal values, and the whole
 * table for unique ids, unique paths and counts. From a row's index the tests derive its key, its
 * value path and its handler, then look the same handler up again by path, so table, naming and
 * registry must agree. The lookups need the parameters to be registered, which the fixture does
 * before each test; that registration is shared by the whole process. The display checks build
 * their own values from table rows and leave the live handlers alone.
 */
#include "beamscape/params/BeamscapeParamTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "platform/fs/FileApi.h"
#include "tests/beamscape/params/ParamsTestSupport.h"
#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

// One expected table row. All numeric columns are doubles so that one struct serves every kind: a
// Bool default is 0 or 1, and the Int columns are cast back to int before they are compared with
// the live value.
struct RowCase {
  // Counts from 1, so the row sits at index number - 1; number 73 is BeamscapeParamRows[72]. A
  // number below 1 or above kBeamscapeParamCount would index outside the table.
  int number;
  const char* name;
  const char* path; // after "Beamscape."
  uint32_t id;
  BeamscapeParamKind kind;
  double defaultValue;
  double min;
  double max;
  // For one whole count; the live value holds it divided by VALUE_STEP_ONE.
  double step;
  // Compared for Double rows only, as is decimals; the entries of the other kinds are 0 and go
  // unchecked.
  int intDigits;
  int decimals;
};

// A sample of the table: every kind, every block and both runs of block A, the rows the table
// singles out, and the places where the ids do not rise with the order.
const RowCase kRowCases[] = {
  { 1, "o_graphics_force", "graphics.force", 0x1100, BeamscapeParamKind::Int, 2, 0, 2, 0.01, 0, 0 },
  { 2, "o_graphics_intensity", "graphics.intensity", 0x1110, BeamscapeParamKind::Double, 1, 0, 9, 0.001, 1, 4 },
  { 14, "o_beam_detect_repeat", "beam.detect.repeat", 0x1320, BeamscapeParamKind::Int, 0, -100, 100, 0.01, 0, 0 },
  { 19, "o_fog_cloud_mix", "fog.cloud.mix", 0x3010, BeamscapeParamKind::Double, 0.3, 0, 1, 0.001, 1, 4 },
  { 20, "o_fog_speed", "fog.speed", 0x3020, BeamscapeParamKind::Double, 0.05, -1000000, 1000000, 0.0001, 3, 4 },
  { 23, "o_fog_rot", "fog.rot", 0x3050, BeamscapeParamKind::Double, 29.12, -360, 360, 0.1, 3, 4 },
  { 24, "o_force_generic_opengl", "force.generic.opengl", 0x4000, BeamscapeParamKind::Bool, 0, 0, 1, 0.1, 0, 0 },
  { 29, "o_enhanced_lines_beam", "enhanced.lines.beam", 0x4050, BeamscapeParamKind::Bool, 0, 0, 1, 0.1, 0, 0 },
  { 35, "o_draw_plane", "draw.plane", 0x5010, BeamscapeParamKind::Bool, 0, 0, 1, 0.1, 0, 0 },
  { 36, "o_simulate", "simulate", 0x6000, BeamscapeParamKind::Bool, 1, 0, 1, 0.1, 0, 0 },
  { 40, "o_sim_color_delayf", "sim.color.delayf", 0x6120, BeamscapeParamKind::Double, 0.85, 0, 4, 0.0005, 2, 4 },
  { 41, "o_bg0", "bg0", 0x7100, BeamscapeParamKind::Int, 2, 0, 2, 0.01, 0, 0 },
  { 43, "o_bg0_filename", "bg0.filename", 0x7120, BeamscapeParamKind::Text, 0, 0, kMaxPathLetters, 0, 0, 0 },
  { 47, "o_bg0_pos_x", "bg0.pos.x", 0x7160, BeamscapeParamKind::Double, 0, -20, 20, 0.001, 1, 4 },
  { 67, "o_bg3_filename", "bg3.filename", 0x7420, BeamscapeParamKind::Text, 0, 0, kMaxPathLetters, 0, 0, 0 },
  { 72, "o_bg3_pos_y", "bg3.pos.y", 0x7470, BeamscapeParamKind::Double, 0, -20, 20, 0.001, 1, 4 },
  { 73, "o_graphics_passes", "0x10010", 0x10010, BeamscapeParamKind::Int, 1, 1, 10, 0.01, 0, 0 },
  { 83, "o_draw_text", "0x9007", 0x9007, BeamscapeParamKind::Bool, 0, 0, 1, 0.1, 0, 0 },
  { 88, "o_sim_pic_speed", "0x11110", 0x11110, BeamscapeParamKind::Double, 1, 0.001, 10, 0.001, 3, 4 },
  { 92, "o_sim_o", "0x11260", 0x11260, BeamscapeParamKind::Int, 4, 1, 16, 0.01, 0, 0 },
  { 97, "o_fog_cloud_coverage", "0x91205", 0x91205, BeamscapeParamKind::Int, 115, 0, 255, 0.01, 0, 0 },
  { 104, "o_fog_base_freqs", "0x91208", 0x91208, BeamscapeParamKind::Int, 3, 0, 8, 0.01, 0, 0 },
  { 108, "o_beam_detect_epsilon", "0x91250", 0x91250, BeamscapeParamKind::Double, 0.0002, 0, 1, 0.000001, 1, 4 },
  { 110, "o_scanner_pos_z", "0x2002", 0x2002, BeamscapeParamKind::Double, 0, -1000000, 1000000, 0.0001, 3, 4 },
  { 111, "o_scanner_dot_size", "0x2003", 0x2003, BeamscapeParamKind::Double, 4, 0, 1000, 0.001, 2, 3 },
  { 120, "o_point_smooth", "0x10099", 0x10099, BeamscapeParamKind::Bool, 1, 0, 1, 0.1, 0, 0 },
  { 121, "o_line_smooth", "0x10098", 0x10098, BeamscapeParamKind::Bool, 1, 0, 1, 0.1, 0, 0 },
  { 131, "o_fog_oversample", "0x10310", 0x10310, BeamscapeParamKind::Int, 1, 1, 16, 0.01, 0, 0 },
  { 132, "o_fog_acos", "0x20010", 0x20010, BeamscapeParamKind::Bool, 0, 0, 1, 0.1, 0, 0 },
};

class BeamscapeParamTable : public ParamsTest {
protected:
  void SetUp() override
  {
    // The base fixture is set up first, then the parameters are registered. Only the first
    // registration in a process has an effect, so repeating the call for each test is harmless.
    // Doing it here rather than in a static initializer also keeps the process unregistered until
    // one of these tests runs, which the fresh-process test depends on.
    ParamsTest::SetUp();
    register_beamscape_parameters(nullptr);
  }
};

} // namespace

TEST_F(BeamscapeParamTable, SampleRowsAsListed)
{
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.name);
    const LBeamscapeParamRow& row = BeamscapeParamRows[c.number - 1];
    EXPECT_EQ(row.number, c.number);
    EXPECT_STREQ(row.name, c.name);
    EXPECT_EQ(row.id, c.id);
    EXPECT_EQ(row.kind, c.kind);
    // Exact comparison works here because both sides are doubles written as literals; nothing has
    // passed through a float yet.
    EXPECT_EQ(row.defaultValue, c.defaultValue);
    EXPECT_EQ(row.min, c.min);
    EXPECT_EQ(row.max, c.max);
    EXPECT_EQ(row.step, c.step);
    if (c.kind == BeamscapeParamKind::Double) {
      EXPECT_EQ(row.intDigits, c.intDigits);
      EXPECT_EQ(row.decimals, c.decimals);
    }
    // The handler is found at its path, and the value it holds is built from the row.
    const std::string path = std::string("Beamscape.") + c.path;
    EXPECT_EQ(Str(beamscape_value_path(beamscape_param_key(c.number - 1))), path);
    LValueHandler* handler = beamscape_param_handler(c.number - 1);
    // Compares pointers: the path has to lead to this very handler, not to another one with equal
    // contents.
    EXPECT_EQ(HandlerAt(path.c_str()), handler);
    const LValue* value = handler->GetValue();
    if (c.kind == BeamscapeParamKind::Text) {
      EXPECT_EQ(value->GetText(VALUE_ATTR_VALUE).Length(), 0);
      EXPECT_EQ(value->GetText(VALUE_ATTR_DEFAULT).Length(), 0);
      EXPECT_EQ(value->GetInt(VALUE_ATTR_MAX), kMaxPathLetters) << "a picture's path takes what the file layer takes";
      continue;
    }
    if (c.kind == BeamscapeParamKind::Double) {
      // The fixture sends the record's floats, so value and default hold the float widened.
      EXPECT_FLOAT_EQ(float(value->GetDouble(VALUE_ATTR_VALUE)), float(c.defaultValue));
      EXPECT_FLOAT_EQ(float(value->GetDouble(VALUE_ATTR_DEFAULT)), float(c.defaultValue));
      // The limits come from the row without a detour through the record's floats, so they must
      // match exactly. A default such as 0.3 does not: widened from float it is about 0.30000001,
      // hence the float comparison above.
      EXPECT_EQ(value->GetDouble(VALUE_ATTR_MIN), c.min);
      EXPECT_EQ(value->GetDouble(VALUE_ATTR_MAX), c.max);
    } else {
      EXPECT_EQ(value->GetInt(VALUE_ATTR_VALUE), int(c.defaultValue));
      EXPECT_EQ(value->GetInt(VALUE_ATTR_DEFAULT), int(c.defaultValue));
      EXPECT_EQ(value->GetInt(VALUE_ATTR_MIN), int(c.min));
      EXPECT_EQ(value->GetInt(VALUE_ATTR_MAX), int(c.max));
    }
    // Steps are kept per 16.16 count unit; the fine step is a hundredth of the step.
    EXPECT_DOUBLE_EQ(value->GetDouble(VALUE_ATTR_STEP), c.step / VALUE_STEP_ONE);
    // For a row step of 0.01 the fine step is 0.0001 divided by VALUE_STEP_ONE.
    EXPECT_DOUBLE_EQ(value->GetDouble(VALUE_ATTR_FINE_STEP), c.step / VALUE_STEP_ONE / 100.0);
    if (c.kind == BeamscapeParamKind::Double) {
      const auto* fmt = dynamic_cast<const LValueDoubleFmt1*>(value);
      // Ends the whole test on failure, because the next lines dereference the pointer; the rows
      // after this one then go unchecked.
      ASSERT_NE(fmt, nullptr);
      EXPECT_EQ(fmt->IntWidth(), c.intDigits);
      EXPECT_EQ(fmt->Decimals(), c.decimals);
      EXPECT_EQ(fmt->Length(), 0);
    } else {
      // Bool rows have no value class of their own here: they must pass the same LValueInt cast as
      // Int rows.
      EXPECT_NE(dynamic_cast<const LValueInt*>(value), nullptr);
    }
  }
}

TEST_F(BeamscapeParamTable, CountsBlocksAndKinds)
{
  // Both arrays are indexed by the enumerator's integer value, so a new kind of 5 or above, or a
  // new block of 4 or above, needs a larger array.
  int kinds[5] = {};
  int blocks[4] = {};
  std::set<uint32_t> ids;
  std::set<std::string> foldedPaths;
  for (int i = 0; i < kBeamscapeParamCount; ++i) {
    const LBeamscapeParamRow& row = BeamscapeParamRows[i];
    EXPECT_EQ(row.number, i + 1);
    ++kinds[int(row.kind)];
    ++blocks[int(beamscape_param_run(i).block)];
    // insert() reports false in second when the id is already in the set.
    EXPECT_TRUE(ids.insert(row.id).second) << "id twice: " << row.name;
    // No two paths differ only in case.
    std::string path = Str(beamscape_value_path(beamscape_param_key(i)));
    // Path lookup ignores case, so two paths that differ only in case would compete for one node.
    // The cast matters because std::tolower is undefined for negative char values.
    for (char& ch : path)
      ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(foldedPaths.insert(path).second) << path;
    // Every default lies in its range.
    if (row.kind != BeamscapeParamKind::Text) {
      // Both ends are allowed: o_graphics_force defaults to its maximum 2, o_graphics_passes to
      // its minimum 1.
      EXPECT_GE(row.defaultValue, row.min) << row.name;
      EXPECT_LE(row.defaultValue, row.max) << row.name;
    }
  }
  EXPECT_EQ(kinds[int(BeamscapeParamKind::Bool)], 44);
  EXPECT_EQ(kinds[int(BeamscapeParamKind::Int)], 15);
  EXPECT_EQ(kinds[int(BeamscapeParamKind::Double)], 69);
  EXPECT_EQ(kinds[int(BeamscapeParamKind::Text)], 4);
  // Rows 1 to 23 and 36 to 40 give 23 + 5 = 28. B is rows 24 to 35, C rows 41 to 72 and D rows 73
  // to 132. The four block counts and the four kind counts each add up to 132, so a new row
  // changes one number in both groups.
  EXPECT_EQ(blocks[int(BeamscapeParamBlock::A)], 28);
  EXPECT_EQ(blocks[int(BeamscapeParamBlock::B)], 12);
  EXPECT_EQ(blocks[int(BeamscapeParamBlock::C)], 32);
  EXPECT_EQ(blocks[int(BeamscapeParamBlock::D)], 60);
}

// A leading "o_" is dropped, the remaining underscores become dots, and the result follows
// "Beamscape.". The prefix must match exactly: "O_fog" keeps its capital letter, and a lone "o" is
// kept whole. Only the empty name yields the root without a dot, while "o_" leaves the dot with
// nothing after it.
TEST_F(BeamscapeParamTable, ValuePaths)
{
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
    { "", "Beamscape" },
    { "o_graphics_force", "Beamscape.graphics.force" },
    { "o_bg0_size_x", "Beamscape.bg0.size.x" },
    { "O_fog", "Beamscape.O.fog" },
    { "o", "Beamscape.o" },
    { "o_", "Beamscape." },
    { "x_y_z", "Beamscape.x.y.z" },
  };
  for (const auto& c : cases)
    EXPECT_EQ(Str(beamscape_value_path(c.name)), c.path) << '"' << c.name << '"';
}

TEST_F(BeamscapeParamTable, PathLookUps)
{
  // Without regard to case.
  EXPECT_EQ(HandlerAt("BEAMSCAPE.Fog.Speed"), beamscape_param_handler(IndexOf("o_fog_speed")));
  // Block D is found under its ids only.
  EXPECT_EQ(HandlerAt("Beamscape.0x10010"), beamscape_param_handler(IndexOf("o_graphics_passes")));
  EXPECT_EQ(HandlerAt("Beamscape.0x20010"), beamscape_param_handler(IndexOf("o_fog_acos")));
  // The dotted form of a block D name must find nothing, since such a row is registered under its
  // id alone.
  EXPECT_EQ(HandlerAt("Beamscape.graphics.passes"), nullptr);
  // A node may carry a handler and children at once.
  EXPECT_EQ(HandlerAt("Beamscape.bg2"), beamscape_param_handler(IndexOf("o_bg2")));
  // Together with the line above this shows that a lookup neither stops at a parent that has a
  // handler nor runs on into its children.
  EXPECT_EQ(HandlerAt("Beamscape.bg2.intensity"), beamscape_param_handler(IndexOf("o_bg2_intensity")));
  EXPECT_EQ(HandlerAt("Beamscape.enhanced.lines"), beamscape_param_handler(IndexOf("o_enhanced_lines")));
  EXPECT_EQ(HandlerAt("Beamscape.enhanced.lines.beam"), beamscape_param_handler(IndexOf("o_enhanced_lines_beam")));
}

// The texts fit a fixed budget of intDigits + decimals digits, with decimals as the upper limit
// after the point. For o_scanner_dot_size that is 2 + 3 = 5: 1000 uses four, leaving one decimal,
// "1000.0". For o_fog_speed the budget is 7, but 0.05 still shows only four decimals, and the
// unused integer places are not padded.
TEST_F(BeamscapeParamTable, DisplayFormatOfDoubleRows)
{
  const struct {
    const char* name;
    double value;
    const char* text;
  } cases[] = {
    { "o_line_width", 2.0, "2.0000" },
    { "o_line_width", 12.5, "12.500" },
    { "o_scanner_dot_size", 1000.0, "1000.0" },
    { "o_fog_speed", 0.05, "0.0500" },
  };
  for (const auto& c : cases) {
    const LBeamscapeParamRow& row = BeamscapeParamRows[IndexOf(c.name)];
    const LValueDoubleFmt1 value(c.value, row.min, row.max, row.step, 0.0, row.intDigits, row.decimals, 0);
    EXPECT_EQ(Str(value.GetText(VALUE_ATTR_VALUE)), c.text) << c.name;
  }
  const LBeamscapeParamRow& speed = BeamscapeParamRows[IndexOf("o_fog_speed")];
  const LValueDoubleFmt1 million(1000000.0, speed.min, speed.max, speed.step, 0.0, speed.intDigits, speed.decimals, 0);
  // 1000000 has seven integer digits, which uses up the whole 3 + 4 budget, so neither decimals
  // nor a point may appear.
  EXPECT_EQ(Str(million.GetText(VALUE_ATTR_VALUE)).find('.'), std::string::npos) << Str(million.GetText(VALUE_ATTR_VALUE));
}
