/*
 * Connects the fog page's switch, edits and spins to their parameters. DoDataExchange joins the
 * member controls to the template's windows by id, and OnInitDialog attaches them to value paths,
 * after which the page itself takes no part in an edit.
 */
#include "beamscape/params/window/LBeamscapeParamFogDialog.h"

#include "beamscape/params/window/BeamscapeParamResources.h"

// The same parameter as the switch of the same name on the OpenGL page.
const BeamscapeBoundControl LBeamscapeParamFogDialog::kCheckbox = { IDC_FOG_3D, "o_fog_3d" };

const BeamscapeBoundControl LBeamscapeParamFogDialog::kEdits[kEditCount] = {
  { IDC_FOG_STRUCTURE, "o_fog_structure" },
  { IDC_FOG_CLOUD_MIX, "o_fog_cloud_mix" },
  { IDC_FOG_SPEED, "o_fog_speed" },
  { IDC_FOG_DIR, "o_fog_dir" },
  { IDC_FOG_DIR2, "o_fog_dir2" },
  { IDC_FOG_ROT, "o_fog_rot" },
};

// Names the same parameters as kEdits, row by row, so an edit and its spin work on one value.
const BeamscapeBoundControl LBeamscapeParamFogDialog::kSpins[kEditCount] = {
  { IDC_FOG_STRUCTURE_SPIN, "o_fog_structure" },
  { IDC_FOG_CLOUD_MIX_SPIN, "o_fog_cloud_mix" },
  { IDC_FOG_SPEED_SPIN, "o_fog_speed" },
  { IDC_FOG_DIR_SPIN, "o_fog_dir" },
  { IDC_FOG_DIR2_SPIN, "o_fog_dir2" },
  { IDC_FOG_ROT_SPIN, "o_fog_rot" },
};

LBeamscapeParamFogDialog::LBeamscapeParamFogDialog() : LDialog(0, nullptr) { RegisterBeamscapeParamResources(); }

LBeamscapeParamFogDialog::~LBeamscapeParamFogDialog() = default;

void LBeamscapeParamFogDialog::DoDataExchange(CDataExchange* dx)
{
  LDialog::DoDataExchange(dx);
  DDX_Control(dx, int(kCheckbox.id), m_checkbox);
  beamscape_exchange_controls(dx, m_edits, kEdits);
  beamscape_exchange_controls(dx, m_spins, kSpins);
}

BOOL LBeamscapeParamFogDialog::OnInitDialog()
{
  LDialog::OnInitDialog();
  // The tables already hold whole parameter names, so nothing goes in front of them; the
  // background pages pass their own prefix here.
  const XAString<char> none;
  m_checkbox.Attach(beamscape_bound_path(none, kCheckbox.name).CStr(), nullptr);
  beamscape_attach_controls(m_edits, kEdits, none);
  beamscape_attach_controls(m_spins, kSpins, none);
  return TRUE;
}
