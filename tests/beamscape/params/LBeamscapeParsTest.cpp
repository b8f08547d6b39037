/*
 * Checks the plain record LBeamscapePars against the global parameter handlers and the table of
 * parameter rows. A typical test changes fields of a default-built record, pushes it with
 * SendToHandlers under a block mask, then reads a second record back or looks at the live values
 * by name. CopyFrom, Equals, Merge and the text form take the same kind of mask, so one table of
 * masks covers copying, comparing and sending. The handlers outlive a test: the fixture puts the
 * built-in values and defaults back before and after it, and expectations such as 1.4 for
 * o_fog_mul rest on that.
 */
#include "beamscape/params/LBeamscapePars.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/NativeNames.h"
#include "tests/beamscape/params/ParamsTestSupport.h"
#include "values/messages/LValueTransaction.h"

namespace {

using LBeamscapeParsTest = ParamsTest;

// One representative parameter of each block, changed in a copy: which of them a mask reaches
// shows which blocks it selects. Block A is represented by both of its runs.
struct BlockProbe {
  // True where the field of that block holds the value set by ChangedInEveryBlock, false where it
  // does not.
  bool a1, a2, b, c, d;
};

LBeamscapePars ChangedInEveryBlock()
{
  // The five values must differ from the defaults (o_bg2_intensity is 1 by default, o_fakt 0), or
  // a block would look taken over when nothing was copied.
  LBeamscapePars p;
  p.o_graphics_force = 0;  // A, first run
  p.o_sim_freqf = 7.0f;    // A, second run
  p.o_beam_profile = true; // B
  p.o_bg2_intensity = 3.0f; // C
  p.o_fakt = 5.0f;         // D
  return p;
}

BlockProbe TakenOver(const LBeamscapePars& p)
{
  // Exact comparison of floats works here because 7, 3 and 5 have exact float forms and are
  // copied, not computed.
  return { p.o_graphics_force == 0, p.o_sim_freqf == 7.0f, p.o_beam_profile, p.o_bg2_intensity == 3.0f, p.o_fakt == 5.0f };
}

} // namespace

TEST_F(LBeamscapeParsTest, DefaultsEqualTheHandlers)
{
  const LBeamscapePars built;
  LBeamscapePars read;
  // Moved away from its default 29.12 so that a read which leaves the field alone is noticed.
  read.o_fog_rot = 1.0f;
  read.ReadFromHandlers();
  EXPECT_TRUE(read.Equals(built, kBeamscapeMaskAll));
  // Doubles are held as the nearest float; the file names are empty.
  EXPECT_EQ(built.o_fog_cloud_mix, 0.3f);
  EXPECT_EQ(built.o_fog_rot, 29.12f);
  EXPECT_EQ(built.o_beam_detect_epsilon, 0.0002f);
  EXPECT_EQ(built.o_fog_cloud_coverage, 115);
  EXPECT_TRUE(built.o_enhanced_lines);
  EXPECT_FALSE(built.o_force_generic_opengl);
  for (int n = 0; n < LBeamscapePars::kBackgroundCount; ++n)
    EXPECT_EQ(built.Backgrounds().fileName[n]->Length(), 0);
  // Every field against its row, exactly.
  for (int i = 0; i < kBeamscapeParamCount; ++i) {
    const LBeamscapeParamRow& row = BeamscapeParamRows[i];
    // The kind decides which of the row's member pointers may be followed, so a new kind needs its
    // own case here.
    switch (row.kind) {
    case BeamscapeParamKind::Int:
      EXPECT_EQ(built.*row.intField, int32_t(row.defaultValue)) << row.name;
      break;
    case BeamscapeParamKind::Bool:
      EXPECT_EQ(built.*row.boolField, row.defaultValue != 0) << row.name;
      break;
    case BeamscapeParamKind::Double:
      // The row's default is narrowed to float just as the record holds it, so both sides round
      // alike and can be compared exactly.
      EXPECT_EQ(built.*row.floatField, float(row.defaultValue)) << row.name;
      EXPECT_EQ(read.*row.floatField, float(row.defaultValue)) << row.name;
      break;
    case BeamscapeParamKind::Text:
      EXPECT_EQ((built.*row.textField).Length(), 0) << row.name;
      break;
    }
  }
}

// The record carries a table of pointers to its own fields. Copying or assigning must leave the
// target's table pointing at the target; pointers taken over from the source would make edits of
// one record land in the other.
TEST_F(LBeamscapeParsTest, BackgroundTablePointsIntoItsOwnRecord)
{
  LBeamscapePars source;
  source.o_bg2_filename = "stage.bmp";
  const LBeamscapePars copy(source);
  LBeamscapePars assigned;
  assigned = source;
  // The casts give the three list elements one type, const LBeamscapePars*, which the braced list
  // needs in a range-for; &copy has it already.
  for (const LBeamscapePars* p : { static_cast<const LBeamscapePars*>(&source), &copy, static_cast<const LBeamscapePars*>(&assigned) }) {
    for (int n = 0; n < LBeamscapePars::kBackgroundCount; ++n) {
      // Entry 4 * attribute + background.
      EXPECT_EQ(p->BackgroundEntry(0 + n), p->Backgrounds().bg[n]);
      EXPECT_EQ(p->BackgroundEntry(8 + n), p->Backgrounds().fileName[n]);
      EXPECT_EQ(p->BackgroundEntry(12 + n), p->Backgrounds().intensity[n]);
      EXPECT_EQ(p->BackgroundEntry(28 + n), p->Backgrounds().posY[n]);
    }
    // The loop compares two ways into the table, which could agree on a wrong field. These lines
    // tie entries to named fields: 8 + 2 = 4 * 2 + 2 is attribute 2, the file name, of background
    // 2.
    EXPECT_EQ(p->BackgroundEntry(8 + 2), &p->o_bg2_filename);
    EXPECT_EQ(p->BackgroundEntry(12 + 2), &p->o_bg2_intensity);
    EXPECT_EQ(p->BackgroundEntry(4 + 3), &p->o_bg3_load);
    EXPECT_EQ(p->BackgroundEntry(24 + 1), &p->o_bg1_pos_x);
    // Eight attributes of four backgrounds give entries 0 to 31, so 32 is the first number past
    // the end and yields null.
    EXPECT_EQ(p->BackgroundEntry(32), nullptr);
  }
  // Changing the copy's intensity of background 2 through entry 14 leaves the source alone.
  *static_cast<float*>(const_cast<LBeamscapePars&>(copy).BackgroundEntry(14)) = 4.5f;
  EXPECT_EQ(copy.o_bg2_intensity, 4.5f);
  EXPECT_EQ(source.o_bg2_intensity, 1.0f);
  // File names are shared, not duplicated.
  EXPECT_EQ(copy.o_bg2_filename.CStr(), source.o_bg2_filename.CStr());
}

TEST_F(LBeamscapeParsTest, MasksSelectBlocks)
{
  // Read from the rows: 0x1 selects A and C, 0x2 selects B and D, 0x10 selects A, 0x20 selects B,
  // C and D, and D drops out where 0x10000 is set. So 0x10022 joins B, D with B, C, D and loses D,
  // which leaves B and C.
  const struct {
    uint32_t mask;
    BlockProbe selected;
  } cases[] = {
    { 0xFFFF, { true, true, true, true, true } },
    { 0xFFFFFFFF, { true, true, true, true, false } },
    { 0x0, { false, false, false, false, false } },
    { 0x1, { true, true, false, true, false } },
    { 0x2, { false, false, true, false, true } },
    { 0x10, { true, true, false, false, false } },
    { 0x20, { false, false, true, true, true } },
    { 0x10022, { false, false, true, true, false } },
    { 0x30022, { false, false, true, true, false } },
    { 0x30000, { false, false, false, false, false } },
  };
  const LBeamscapePars changed = ChangedInEveryBlock();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
    // A fresh record for each mask, so what TakenOver finds can come only from this CopyFrom.
    LBeamscapePars p;
    p.CopyFrom(changed, c.mask);
    const BlockProbe got = TakenOver(p);
    EXPECT_EQ(got.a1, c.selected.a1);
    EXPECT_EQ(got.a2, c.selected.a2);
    EXPECT_EQ(got.b, c.selected.b);
    EXPECT_EQ(got.c, c.selected.c);
    EXPECT_EQ(got.d, c.selected.d);
    // a2 can be left out because both runs of A agree in every row above.
    const bool anySelected = c.selected.a1 || c.selected.b || c.selected.c || c.selected.d;
    // A default record differs from the changed one just in the probe fields, so the two are equal
    // under a mask exactly when it selects no block.
    EXPECT_EQ(LBeamscapePars().Equals(changed, c.mask), !anySelected);
    // Send: only the selected blocks reach the handlers.
    changed.SendToHandlers(c.mask);
    // The handlers held the built-in values before the send, so they must now match p, which is
    // the defaults plus the selected blocks.
    LBeamscapePars read;
    read.ReadFromHandlers();
    EXPECT_TRUE(read.Equals(p, kBeamscapeMaskAll));
    // Puts the built-in values back, or the blocks sent for this mask would still be there for the
    // next one.
    LBeamscapePars().SendToHandlers(kBeamscapeMaskAll);
  }
}

TEST_F(LBeamscapeParsTest, EqualsByKind)
{
  LBeamscapePars a;
  LBeamscapePars b;
  EXPECT_TRUE(a.Equals(a, kBeamscapeMaskAll));
  a.o_line_width = 1.0f;
  // Floats compare with a tolerance. Just above 1 they lie about 1.2e-7 apart, so this value is 4
  // steps away and still equal, while 1.00001 below is about 84 steps away and is not.
  b.o_line_width = 1.0000005f;
  EXPECT_TRUE(a.Equals(b, kBeamscapeMaskAll));
  b.o_line_width = 1.00001f;
  EXPECT_FALSE(a.Equals(b, kBeamscapeMaskAll));
  b.o_line_width = 1.0f;
  // File names compare with regard to case.
  a.o_bg0_filename = "Sky.png";
  b.o_bg0_filename = "sky.png";
  EXPECT_FALSE(a.Equals(b, kBeamscapeMaskAll));
  b.o_bg0_filename = "Sky.png";
  EXPECT_TRUE(a.Equals(b, kBeamscapeMaskAll));
  // This field lies outside the parameter file mask, so the records differ under the full mask and
  // agree under the narrower one.
  b.o_sim_pic_ld2000 = true;
  EXPECT_FALSE(a.Equals(b, kBeamscapeMaskAll));
  EXPECT_TRUE(a.Equals(b, kBeamscapeMaskParameterFile));
}

TEST_F(LBeamscapeParsTest, MergeKeepsLocalChanges)
{
  // A three-way merge: a selected field follows incoming as long as current still equals old. All
  // three records start equal, so each assignment below is one side's change.
  LBeamscapePars old;
  LBeamscapePars incoming;
  LBeamscapePars current;
  // Unchanged since old: follows incoming.
  incoming.o_fog_dir = 10.0f;
  incoming.o_bg1_filename = "new.png";
  // Changed locally: stays, even where incoming differs too.
  current.o_fog_dir2 = 1.0f;
  incoming.o_fog_dir2 = 2.0f;
  // Changed on the local side alone; incoming still has the old value, which must not undo the
  // change.
  current.o_beam_detect_repeat = 5;
  // Outside the mask: untouched.
  incoming.o_fakt = 9.0f;
  current.Merge(old, incoming, kBeamscapeMaskParameterFile);
  EXPECT_EQ(current.o_fog_dir, 10.0f);
  EXPECT_EQ(Str(current.o_bg1_filename), "new.png");
  EXPECT_EQ(current.o_fog_dir2, 1.0f);
  EXPECT_EQ(current.o_beam_detect_repeat, 5);
  EXPECT_EQ(current.o_fakt, 0.0f);
  // Mask 0 changes nothing.
  LBeamscapePars untouched;
  untouched.Merge(old, incoming, 0);
  EXPECT_TRUE(untouched.Equals(LBeamscapePars(), kBeamscapeMaskAll));
}

TEST_F(LBeamscapeParsTest, SendClampsQuietlyAndKeepsGoing)
{
  LBeamscapePars p;
  p.o_graphics_force = 7;      // int above its range
  p.o_fog_dir = -1000.0f;      // double below its range
  p.o_sim_pic_speed = 0.0f;    // below the minimum 0.001
  p.o_fog_cloud_coverage = 200; // in range
  p.o_bg3_filename = "last.jpg";
  // Created before the send so that it hears the notices of that send.
  NoticeCounter notices;
  p.SendToHandlers(kBeamscapeMaskAll);
  // One committed notice for the whole record shows that its fields travel in a single
  // transaction. None discarded shows that clamping does not fail it.
  EXPECT_EQ(notices.committed, 1);
  EXPECT_EQ(notices.discarded, 0);
  EXPECT_EQ(LiveValue("o_graphics_force")->GetInt(VALUE_ATTR_VALUE), 2);
  EXPECT_EQ(LiveValue("o_fog_dir")->GetDouble(VALUE_ATTR_VALUE), -360.0);
  EXPECT_DOUBLE_EQ(LiveValue("o_sim_pic_speed")->GetDouble(VALUE_ATTR_VALUE), 0.001);
  EXPECT_EQ(LiveValue("o_fog_cloud_coverage")->GetInt(VALUE_ATTR_VALUE), 200);
  // This name is sent although fields set out of range were in the same record, so a clamped value
  // does not stop the rest.
  EXPECT_EQ(Str(LiveValue("o_bg3_filename")->GetText(VALUE_ATTR_VALUE)), "last.jpg");
}

// The pictures' paths pass their values whole: letters the DSP character set lacks, carried
// letters and more than 255 of them. A parameter file keeps each Windows-1252 letter as it is
// and a carried one as '?'.
TEST_F(LBeamscapeParsTest, PicturePathsPassTheirValuesWhole)
{
  // Seven letters, then 50 times a slash and five letters, then the 8 of "/sky.png" make 315, well
  // over 255.
  std::string deep = "/home/u";
  for (int i = 0; i < 50; ++i)
    deep += "/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE"; // /Видео: 306 letters in all
  const std::string paths[4] = {
    fs_ansi_from_utf8("/home/u/\xC5\xA0koda/sky.png"),     // Škoda
    fs_ansi_from_utf8("/home/u/\xC5\x92uvre/sky.png"),     // Œuvre
    fs_ansi_from_utf8("/home/u/gala\xE2\x80\x93" "1.png"), // gala–1
    fs_ansi_from_utf8((deep + "/sky.png").c_str()),
  };
  LBeamscapePars p;
  for (int n = 0; n < 4; ++n)
    *p.Backgrounds().fileName[n] = paths[n].c_str();
  p.SendToHandlers(kBeamscapeMaskAll);
  LBeamscapePars back;
  // Read into a fresh record, so the paths compared below have gone through the handlers and back.
  back.ReadFromHandlers();
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(Str(*back.Backgrounds().fileName[n]), paths[n]) << n;

  XAString<char> file;
  ASSERT_TRUE(back.ToText(file, kBeamscapeMaskParameterFile));
  const std::string stored = Str(file);
  // 8A, 8C and 96 are the Windows-1252 codes of the three special letters. The last literal is
  // split because a hex escape takes in every hex digit that follows, and the 1 would become part
  // of it.
  for (const char* name : { "/home/u/\x8Akoda/sky.png", "/home/u/\x8Cuvre/sky.png", "/home/u/gala\x96" "1.png" })
    EXPECT_NE(stored.find(name), std::string::npos) << name;
  // Windows-1252 has no Cyrillic, so each of the five letters becomes one '?' while the slashes
  // stay.
  std::string deepStored = "/home/u";
  for (int i = 0; i < 50; ++i)
    deepStored += "/?????";
  EXPECT_NE(stored.find(deepStored + "/sky.png"), std::string::npos);
}

TEST_F(LBeamscapeParsTest, FloatRoundTripLeavesNoChangedMark)
{
  register_beamscape_parameters(nullptr);
  LBeamscapePars p;
  p.ReadFromHandlers();
  EXPECT_EQ(p.o_fog_cloud_mix, 0.3f);
  p.SendToHandlers(kBeamscapeMaskAll);
  const LValue* mix = LiveValue("o_fog_cloud_mix");
  // double(0.3f) is about 0.30000001192, not 0.3. The value must still count as its default, or
  // reading and sending back an untouched record would mark it as changed.
  EXPECT_EQ(mix->GetDouble(VALUE_ATTR_VALUE), double(0.3f));
  EXPECT_TRUE(mix->MarksChanges());
  EXPECT_TRUE(mix->IsDefault(VALUE_ATTR_VALUE));
}

TEST_F(LBeamscapeParsTest, EditValuesInsideATransaction)
{
  LBeamscapePars before;
  before.ReadFromHandlers();
  LBeamscapePars pending;
  // Inside a transaction this read returns the pending values, as the 2.0 below shows, while
  // ReadFromHandlers returns the committed ones. With no transaction open the two agree.
  pending.ReadDefaultsFromHandlers();
  EXPECT_TRUE(pending.Equals(before, kBeamscapeMaskAll));
  {
    // Keeps the send below from committing on its own; the commit comes when this object goes out
    // of scope at the closing brace.
    LValueTransaction transaction(kBeamscapeChangeFlags);
    LBeamscapePars p;
    p.o_fog_mul = 2.0f;
    p.o_draw_text = true;
    p.SendToHandlers(kBeamscapeMaskAll);
    LBeamscapePars committed;
    committed.ReadFromHandlers();
    pending.ReadDefaultsFromHandlers();
    EXPECT_EQ(committed.o_fog_mul, 1.4f);
    EXPECT_EQ(pending.o_fog_mul, 2.0f);
    EXPECT_TRUE(pending.o_draw_text);
  }
  LBeamscapePars after;
  after.ReadFromHandlers();
  EXPECT_EQ(after.o_fog_mul, 2.0f);
}

TEST_F(LBeamscapeParsTest, SetAsDefaultsReachesEveryBlock)
{
  LBeamscapePars p;
  p.o_graphics_intensity = 2.0f; // A
  p.o_no_blending = true;        // B
  p.o_bg0_filename = "x.bmp";    // C
  p.o_sim_o = 8;                 // D
  // Writes the default attribute of the handlers and the record behind BeamscapeDefaultPars, not
  // the values. Both are global, so later tests depend on the fixture setting the built-in
  // defaults again.
  p.SetAsDefaults();
  EXPECT_TRUE(BeamscapeDefaultPars().Equals(p, kBeamscapeMaskAll));
  EXPECT_EQ(LiveValue("o_graphics_intensity")->GetDouble(VALUE_ATTR_DEFAULT), 2.0);
  EXPECT_EQ(LiveValue("o_no_blending")->GetInt(VALUE_ATTR_DEFAULT), 1);
  EXPECT_EQ(Str(LiveValue("o_bg0_filename")->GetText(VALUE_ATTR_DEFAULT)), "x.bmp");
  EXPECT_EQ(LiveValue("o_sim_o")->GetInt(VALUE_ATTR_DEFAULT), 8);
  // The values themselves stay.
  EXPECT_EQ(LiveValue("o_sim_o")->GetInt(VALUE_ATTR_VALUE), 4);
}
