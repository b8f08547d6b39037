/*
 * Joins the switches and action buttons of the OpenGL page to their parameters, first to the
 * template's windows by id and then to value paths by name. The class has no command handlers: a
 * click takes effect through the attached value alone.
 */
#include "beamscape/params/window/LBeamscapeParamOpenGlDialog.h"

#include "beamscape/params/window/BeamscapeParamResources.h"

const BeamscapeBoundControl LBeamscapeParamOpenGlDialog::kCheckboxes[kCheckboxCount] = {
  { IDC_OPENGL_FORCE_GENERIC, "o_force_generic_opengl" },
  { IDC_OPENGL_ENHANCED_LINES, "o_enhanced_lines" },
  { IDC_OPENGL_ENHANCED_BEAMS, "o_enhanced_lines_beam" },
  { IDC_OPENGL_BEAM_PROFILE, "o_beam_profile" },
  { IDC_OPENGL_POLYGON_SMOOTH, "o_polygon_smooth" },
  // The same parameter as the switch of the same name on the fog page.
  { IDC_OPENGL_FOG_3D, "o_fog_3d" },
};

// Buttons are bound by name just as the switches are; whoever watches these names carries out the
// action, so renaming one here alone would cut it off.
const BeamscapeBoundControl LBeamscapeParamOpenGlDialog::kButtons[kButtonCount] = {
  { IDC_OPENGL_LOAD_DEFAULTS, "o_opengl_default" },
  { IDC_OPENGL_SAVE_AS_DEFAULT, "o_opengl_save_as_default" },
  { IDC_OPENGL_RESET, "o_opengl_reset" },
};

LBeamscapeParamOpenGlDialog::LBeamscapeParamOpenGlDialog() : LDialog(0, nullptr) { RegisterBeamscapeParamResources(); }

LBeamscapeParamOpenGlDialog::~LBeamscapeParamOpenGlDialog() = default;

void LBeamscapeParamOpenGlDialog::DoDataExchange(CDataExchange* dx)
{
  LDialog::DoDataExchange(dx);
  beamscape_exchange_controls(dx, m_checkboxes, kCheckboxes);
  beamscape_exchange_controls(dx, m_buttons, kButtons);
}

BOOL LBeamscapeParamOpenGlDialog::OnInitDialog()
{
  LDialog::OnInitDialog();
  // Empty because both tables hold whole parameter names.
  const XAString<char> none;
  beamscape_attach_controls(m_checkboxes, kCheckboxes, none);
  beamscape_attach_controls(m_buttons, kButtons, none);
  return TRUE;
}
