#include "beamscape/params/BeamscapeRegistration.h"

#include "beamscape/params/BeamscapeParamTable.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "beamscape/params/LBeamscapePars.h"
#include "system/defines/StrFunctions.h"
#include "values/messages/LValueModifyMsgToReceiver.h"
#include "values/messages/LValueTransaction.h"

namespace {

constexpr const char* kBeamscapeNode = "Beamscape";
constexpr const char* kNamePrefix = "o_";
constexpr int kNamePrefixLength = 2;

} // namespace

XAString<char> beamscape_value_path(const XAString<char>& name)
{
  if (name.IsEmpty())
    return XAString<char>(kBeamscapeNode);
  XAString<char> rest = name;
  // Compared with case over the first two characters, blanks filling a shorter name.
  if (!name.Sub(0, kNamePrefixLength).PadRight(kNamePrefixLength).NotEqualChars(kNamePrefix))
    rest = name.Sub(kNamePrefixLength, name.Length());
  return XAString<char>(kBeamscapeNode) + "." + rest.Replace("_", ".");
}

void register_beamscape_parameters(LMsgRegistryNode* node)
{
  if (BeamscapeParsRegistered)
    return;
  // A handler whose registration fails is simply not found by path; the record operations still
  // reach it directly.
  for (int i = 0; i < kBeamscapeParamCount; ++i)
    beamscape_param_handler(i)->Register(beamscape_value_path(beamscape_param_key(i)).CStr(), node);
  {
    // Bound controls mark every parameter while it differs from its default.
    LValueTransaction transaction(kBeamscapeChangeFlags);
    for (int i = 0; i < kBeamscapeParamCount; ++i) {
      LValueModifyMsgToReceiver to(beamscape_param_handler(i)->AsReceiver());
      to.SetBool(kBeamscapeChangeFlags, true, VALUE_ATTR_MARK_CHANGED);
    }
  }
  BeamscapeParsRegistered = true;
  if (!BeamscapeSettingsPath().IsEmpty()) {
    LBeamscapePars pars;
    pars.LoadOpenGlRegistry();
    pars.SendToHandlers(kBeamscapeMaskAll);
  }
}

void set_beamscape_settings_path(XAString<char> path)
{
  if (str_equal_nocase(path.CStr(), BeamscapeSettingsPath().CStr()))
    return;
  BeamscapeSettingsPath() = path;
  // Before the registration the path is only stored: the registration loads the group itself.
  if (BeamscapeParsRegistered && !BeamscapeSettingsPath().IsEmpty()) {
    LBeamscapePars pars;
    pars.LoadOpenGlRegistry();
    pars.SendToHandlers(kBeamscapeMaskAll);
  }
}
