#include "beamscape/params/LBeamscapePars.h"

#include <cfloat>
#include <cstring>

#include "beamscape/params/BeamscapeParamTable.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "platform/base/CodePage1252.h"
#include "system/archive/LArchiveBase.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/LRegistryKey.h"
#include "system/modules/SysUtilities.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueTransaction.h"
#include "values/values/LValue.h"

namespace {

using Row = LBeamscapeParamRow;

// Version header of the parameter archive: this is version 0, readable by version 0 and later.
constexpr int kArchiveVersion = 0;
constexpr int kArchiveOldestReadable = 0;
// The record type that ends the list, followed by four 32-bit zeros.
constexpr int kArchiveEndType = 0;
constexpr int kArchiveTrailingWords = 4;
// First reservation of the text form; it grows as needed.
constexpr int kTextReserve = 65536;

// The registry group and its values.
constexpr const char* kOpenGlGroup = "OpenGL";
constexpr const char* kRegForceGeneric = "ForceGeneric";
constexpr const char* kRegEnhancedLines = "EnhancedLines";
constexpr const char* kRegBeamProfile = "BeamProfile";
constexpr const char* kRegPolygonSmooth = "PolygonSmooth";
constexpr const char* kRegFog3d = "Fog3d";
constexpr const char* kRegEnhancedLinesBeam = "EnhancedLinesBeam";

// Calls f(index, row) for every row of the blocks the mask selects, in table order. The test is
// made per run, with the run's own group word, so both runs of block A go together.
template <typename F> void ForEachSelected(uint32_t mask, F&& f)
{
  for (const LBeamscapeParamRun& run : BeamscapeParamRuns) {
    if (!beamscape_block_selected(mask, run.groupWord))
      continue;
    for (int32_t number = run.first; number <= run.last; ++number)
      f(number - 1, BeamscapeParamRows[number - 1]);
  }
}

// The nearest float. A double beyond the float range (an archive may carry any double) becomes
// the largest float of its sign rather than an undefined conversion; the handler's range then
// clamps it like any other value.
float ToFloat(double value)
{
  if (value > double(FLT_MAX))
    return FLT_MAX;
  if (value < -double(FLT_MAX))
    return -FLT_MAX;
  return float(value);
}

// Byte for byte, with case; zero bytes included.
bool TextEqual(const XAString<char>& a, const XAString<char>& b)
{
  return a.Length() == b.Length() && (a.Length() <= 0 || std::memcmp(a.CStr(), b.CStr(), std::size_t(a.Length())) == 0);
}

bool FieldEqual(const LBeamscapePars& a, const LBeamscapePars& b, const Row& row)
{
  switch (row.kind) {
  case BeamscapeParamKind::Int:
    return a.*row.intField == b.*row.intField;
  case BeamscapeParamKind::Bool:
    return a.*row.boolField == b.*row.boolField;
  case BeamscapeParamKind::Double:
    return double_nearly_equal(double(a.*row.floatField), double(b.*row.floatField));
  case BeamscapeParamKind::Text:
    return TextEqual(a.*row.textField, b.*row.textField);
  }
  return true;
}

// Strings are shared, not duplicated.
void CopyField(LBeamscapePars& to, const LBeamscapePars& from, const Row& row)
{
  switch (row.kind) {
  case BeamscapeParamKind::Int:
    to.*row.intField = from.*row.intField;
    break;
  case BeamscapeParamKind::Bool:
    to.*row.boolField = from.*row.boolField;
    break;
  case BeamscapeParamKind::Double:
    to.*row.floatField = from.*row.floatField;
    break;
  case BeamscapeParamKind::Text:
    (to.*row.textField).Assign(from.*row.textField);
    break;
  }
}

// The group's key below the per-user settings: the settings path and "OpenGL", a backslash
// between them unless the path ends in a separator already. Registry keys separate by
// backslash only, so a '/' inside the path stays part of a name.
XAString<char> OpenGlGroupKey()
{
  const XAString<char>& path = BeamscapeSettingsPath();
  if (path.IsEmpty())
    return XAString<char>(kOpenGlGroup);
  const char last = path.CStr()[path.Length() - 1];
  if (last == '\\' || last == '/')
    return path + kOpenGlGroup;
  return path + "\\" + kOpenGlGroup;
}

} // namespace

LBeamscapePars::LBeamscapePars()
{
  InitBackgroundTable();
  SetDefaults();
}

LBeamscapePars::LBeamscapePars(const LBeamscapePars& other)
{
  InitBackgroundTable();
  CopyFrom(other, kBeamscapeMaskAll);
}

LBeamscapePars& LBeamscapePars::operator=(const LBeamscapePars& other)
{
  CopyFrom(other, kBeamscapeMaskAll);
  return *this;
}

LBeamscapePars::~LBeamscapePars()
{
  o_bg3_filename.Clear();
  o_bg2_filename.Clear();
  o_bg1_filename.Clear();
  o_bg0_filename.Clear();
}

void LBeamscapePars::InitBackgroundTable()
{
  m_backgrounds = BackgroundTable {
    { &o_bg0, &o_bg1, &o_bg2, &o_bg3 },
    { &o_bg0_load, &o_bg1_load, &o_bg2_load, &o_bg3_load },
    { &o_bg0_filename, &o_bg1_filename, &o_bg2_filename, &o_bg3_filename },
    { &o_bg0_intensity, &o_bg1_intensity, &o_bg2_intensity, &o_bg3_intensity },
    { &o_bg0_size_x, &o_bg1_size_x, &o_bg2_size_x, &o_bg3_size_x },
    { &o_bg0_size_y, &o_bg1_size_y, &o_bg2_size_y, &o_bg3_size_y },
    { &o_bg0_pos_x, &o_bg1_pos_x, &o_bg2_pos_x, &o_bg3_pos_x },
    { &o_bg0_pos_y, &o_bg1_pos_y, &o_bg2_pos_y, &o_bg3_pos_y },
  };
}

void* LBeamscapePars::BackgroundEntry(int index) const
{
  if (index < 0 || index >= 8 * kBackgroundCount)
    return nullptr;
  const int n = index % kBackgroundCount;
  switch (index / kBackgroundCount) {
  case 0:
    return m_backgrounds.bg[n];
  case 1:
    return m_backgrounds.load[n];
  case 2:
    return m_backgrounds.fileName[n];
  case 3:
    return m_backgrounds.intensity[n];
  case 4:
    return m_backgrounds.sizeX[n];
  case 5:
    return m_backgrounds.sizeY[n];
  case 6:
    return m_backgrounds.posX[n];
  default:
    return m_backgrounds.posY[n];
  }
}

void LBeamscapePars::SetDefaults()
{
  for (const Row& row : BeamscapeParamRows) {
    switch (row.kind) {
    case BeamscapeParamKind::Int:
      this->*row.intField = int32_t(row.defaultValue);
      break;
    case BeamscapeParamKind::Bool:
      this->*row.boolField = row.defaultValue != 0.0;
      break;
    case BeamscapeParamKind::Double:
      this->*row.floatField = float(row.defaultValue);
      break;
    case BeamscapeParamKind::Text:
      (this->*row.textField).Clear();
      break;
    }
  }
}

void LBeamscapePars::ReadHandlers(bool edit)
{
  for (int i = 0; i < kBeamscapeParamCount; ++i) {
    const Row& row = BeamscapeParamRows[i];
    const LValueHandler* handler = beamscape_param_handler(i);
    if (!handler)
      continue;
    const LValue* value = edit ? handler->GetEdit() : handler->GetValue();
    switch (row.kind) {
    case BeamscapeParamKind::Int:
      this->*row.intField = value->GetInt(VALUE_ATTR_VALUE);
      break;
    case BeamscapeParamKind::Bool:
      this->*row.boolField = value->GetInt(VALUE_ATTR_VALUE) != 0;
      break;
    case BeamscapeParamKind::Double:
      this->*row.floatField = ToFloat(value->GetDouble(VALUE_ATTR_VALUE));
      break;
    case BeamscapeParamKind::Text:
      this->*row.textField = value->GetText(VALUE_ATTR_VALUE);
      break;
    }
  }
}

void LBeamscapePars::ReadFromHandlers() { ReadHandlers(false); }

void LBeamscapePars::ReadDefaultsFromHandlers() { ReadHandlers(true); }

void LBeamscapePars::SendAttribute(uint32_t mask, int32_t attribute) const
{
  // One transaction for the whole push: the notices go out once, when it closes.
  LValueTransaction transaction(kBeamscapeChangeFlags);
  ForEachSelected(mask, [&](int index, const Row& row) {
    LValueHandler* handler = beamscape_param_handler(index);
    if (!handler)
      return;
    // Straight to the handler object, so that it works before the registration too. A refusal
    // does not stop the other sends; the results are not needed.
    LValueModifyMsgToReceiver to(handler->AsReceiver());
    switch (row.kind) {
    case BeamscapeParamKind::Int:
      to.SetInt(kBeamscapeChangeFlags, this->*row.intField, attribute);
      break;
    case BeamscapeParamKind::Bool:
      to.SetInt(kBeamscapeChangeFlags, (this->*row.boolField) ? 1 : 0, attribute);
      break;
    case BeamscapeParamKind::Double:
      to.SetDouble(kBeamscapeChangeFlags, double(this->*row.floatField), attribute);
      break;
    case BeamscapeParamKind::Text:
      to.SetText(kBeamscapeChangeFlags, this->*row.textField, attribute);
      break;
    }
  });
}

void LBeamscapePars::SendToHandlers(uint32_t mask) const { SendAttribute(mask, VALUE_ATTR_VALUE); }

void LBeamscapePars::SetAsDefaults() const
{
  BeamscapeDefaultPars().CopyFrom(*this, kBeamscapeMaskAll);
  SendAttribute(kBeamscapeMaskAll, VALUE_ATTR_DEFAULT);
}

bool LBeamscapePars::Equals(const LBeamscapePars& other, uint32_t mask) const
{
  if (&other == this)
    return true;
  bool equal = true;
  ForEachSelected(mask, [&](int, const Row& row) {
    if (equal && !FieldEqual(*this, other, row))
      equal = false;
  });
  return equal;
}

void LBeamscapePars::CopyFrom(const LBeamscapePars& other, uint32_t mask)
{
  if (&other == this)
    return;
  ForEachSelected(mask, [&](int, const Row& row) { CopyField(*this, other, row); });
}

void LBeamscapePars::Merge(const LBeamscapePars& old, const LBeamscapePars& incoming, uint32_t mask)
{
  ForEachSelected(mask, [&](int, const Row& row) {
    if (FieldEqual(*this, old, row))
      CopyField(*this, incoming, row);
  });
}

void LBeamscapePars::Write(LArchiveBase& archive, uint32_t mask) const
{
  archive.WriteVersion(kArchiveVersion, kArchiveOldestReadable);
  ForEachSelected(mask, [&](int, const Row& row) {
    archive.WriteCount(int(row.kind));
    archive.WriteInt32(int32_t(row.id));
    switch (row.kind) {
    case BeamscapeParamKind::Bool:
      archive.WriteBool((this->*row.boolField) ? 1 : 0);
      break;
    case BeamscapeParamKind::Int:
      archive.WriteInt32(this->*row.intField);
      break;
    case BeamscapeParamKind::Double:
      archive.WriteDouble(double(this->*row.floatField));
      break;
    case BeamscapeParamKind::Text:
      // Parameter and show files keep plain Windows-1252: a carried letter of a picture's
      // name is stored as '?', which finds the picture again when no sibling fits as well.
      archive.WriteString(XAString<char>(cp1252_plain((this->*row.textField).CStr()).c_str()));
      break;
    }
  });
  archive.WriteCount(kArchiveEndType);
  for (int i = 0; i < kArchiveTrailingWords; ++i)
    archive.WriteInt32(0);
}

void LBeamscapePars::Read(LArchiveBase& archive, bool resetFirst)
{
  if (resetFirst)
    SetDefaults();
  // The second version pair: an enclosing format (the parameter file) reads the first. A
  // refused header is recorded in the archive and ends the loop below at once.
  archive.ReadVersion2(kArchiveVersion, kArchiveOldestReadable);
  // Every pass consumes at least the five bytes of type and id or records an error, so the
  // loop ends with the data.
  while (!archive.IsError()) {
    const int type = archive.ReadCount();
    if (type == kArchiveEndType)
      break;
    const uint32_t id = uint32_t(archive.ReadInt32());
    bool boolValue = false;
    int32_t intValue = 0;
    double doubleValue = 0.0;
    XAString<char> textValue;
    switch (type) {
    case int(BeamscapeParamKind::Bool):
      boolValue = archive.ReadBool();
      break;
    case int(BeamscapeParamKind::Int):
      intValue = archive.ReadInt32();
      break;
    case int(BeamscapeParamKind::Double):
      doubleValue = archive.ReadDouble();
      break;
    case int(BeamscapeParamKind::Text):
      // The archive checks the stored length against the data before it allocates.
      archive.ReadString(textValue, LArchiveBase::kAnyLength);
      break;
    default:
      archive.Error().SetError("Format error!");
      break;
    }
    if (!archive.IsError())
      SetById(id, boolValue, intValue, doubleValue, textValue);
  }
  for (int i = 0; i < kArchiveTrailingWords; ++i)
    archive.ReadInt32();
  if (archive.IsError())
    SetDefaults();
}

bool LBeamscapePars::SetById(uint32_t id, bool boolValue, int32_t intValue, double doubleValue, const XAString<char>& textValue)
{
  const Row* row = beamscape_param_row_by_id(id);
  if (!row)
    return false;
  switch (row->kind) {
  case BeamscapeParamKind::Bool:
    this->*row->boolField = boolValue;
    break;
  case BeamscapeParamKind::Int:
    this->*row->intField = intValue;
    break;
  case BeamscapeParamKind::Double:
    this->*row->floatField = ToFloat(doubleValue);
    break;
  case BeamscapeParamKind::Text:
    (this->*row->textField).Assign(textValue);
    break;
  }
  return true;
}

bool LBeamscapePars::ToText(XAString<char>& out, uint32_t mask) const
{
  out.Clear();
  LArchiveXString<XAString<char>> archive;
  if (!archive.OpenWrite(kTextReserve))
    return false;
  Write(archive, mask);
  if (archive.IsError())
    return false;
  XAString<char> text = archive.GetString();
  if (archive.IsError())
    return false;
  out = std::move(text);
  return !out.IsEmpty();
}

bool LBeamscapePars::FromText(const XAString<char>& text, uint32_t mask)
{
  if (text.IsEmpty())
    return false;
  // Read into a copy, so that a text that fails leaves this record as it was.
  LBeamscapePars read(*this);
  LArchiveXString<XAString<char>> archive(text, -1);
  read.Read(archive, false);
  if (archive.IsError())
    return false;
  CopyFrom(read, mask);
  return true;
}

bool LBeamscapePars::ReadOpenGlRegistry()
{
  if (BeamscapeSettingsPath().IsEmpty())
    return false;
  LRegistryKey key(OpenGlGroupKey().CStr(), false);
  // Each value goes straight into its field: what was read before a missing value stays read.
  if (!key.ReadBool(kRegForceGeneric, o_force_generic_opengl) || !key.ReadBool(kRegEnhancedLines, o_enhanced_lines)
    || !key.ReadBool(kRegBeamProfile, o_beam_profile) || !key.ReadBool(kRegPolygonSmooth, o_polygon_smooth)
    || !key.ReadBool(kRegFog3d, o_fog_3d))
    return false;
  // Added later than the others: a group without it is still a complete one.
  if (!key.ReadBool(kRegEnhancedLinesBeam, o_enhanced_lines_beam))
    o_enhanced_lines_beam = false;
  return true;
}

bool LBeamscapePars::WriteOpenGlRegistry() const
{
  if (BeamscapeSettingsPath().IsEmpty())
    return false;
  LRegistryKey key(OpenGlGroupKey().CStr(), true);
  return key.WriteBool(kRegForceGeneric, o_force_generic_opengl) && key.WriteBool(kRegEnhancedLines, o_enhanced_lines)
    && key.WriteBool(kRegEnhancedLinesBeam, o_enhanced_lines_beam) && key.WriteBool(kRegBeamProfile, o_beam_profile)
    && key.WriteBool(kRegPolygonSmooth, o_polygon_smooth) && key.WriteBool(kRegFog3d, o_fog_3d);
}
