/*
 * Holds the tables that say which control of the main page edits which parameter, and the two
 * steps that apply them. DoDataExchange uses the ids to join the member arrays to the template's
 * windows; OnInitDialog uses the names to attach the same arrays to the values. Several controls
 * may share one value: a size or position has an edit, a spin and one axis of a pad.
 */
#include "beamscape/params/window/LBeamscapeParamMainDialog.h"

#include "beamscape/params/window/BeamscapeParamResources.h"

// kCheckboxCount sizes both this table and m_checkboxes, so a new switch needs a row here and a
// higher count.
const BeamscapeBoundControl LBeamscapeParamMainDialog::kCheckboxes[kCheckboxCount] = {
  { IDC_MAIN_GRAPHICS, "o_graphics_force" },
  { IDC_MAIN_SIMULATE, "o_simulate" },
  { IDC_MAIN_FOG, "o_fog_force" },
  { IDC_MAIN_BEAM_DETECT, "o_beam_detect_force" },
  { IDC_MAIN_BEAM_TABLE, "o_beam_tab_force" },
};

// A name can occur in three tables: "o_graphics_size_x" stands here, in kSpins and in kPads, and a
// change of it must reach all three.
const BeamscapeBoundControl LBeamscapeParamMainDialog::kEdits[kEditCount] = {
  { IDC_MAIN_LINE_WIDTH, "o_line_width" },
  { IDC_MAIN_GRAPHICS_INTENSITY, "o_graphics_intensity" },
  { IDC_MAIN_GRAPHICS_SIZE_X, "o_graphics_size_x" },
  { IDC_MAIN_GRAPHICS_SIZE_Y, "o_graphics_size_y" },
  { IDC_MAIN_GRAPHICS_POS_X, "o_graphics_pos_x" },
  { IDC_MAIN_GRAPHICS_POS_Y, "o_graphics_pos_y" },
  { IDC_MAIN_FOG_INTENSITY, "o_fog_intensity" },
  { IDC_MAIN_FOG_MIN_INT, "o_fog_min_int" },
  // The scanner position sits under the fog switch.
  { IDC_MAIN_SCANNER_POS_X, "o_scanner_pos_x" },
  { IDC_MAIN_SCANNER_POS_Y, "o_scanner_pos_y" },
  { IDC_MAIN_BEAM_DETECT_INTENSITY, "o_beam_detect_intensity" },
  { IDC_MAIN_BEAM_DETECT_REPEAT, "o_beam_detect_repeat" },
  { IDC_MAIN_BEAM_TABLE_INTENSITY, "o_beam_tab_intensity" },
};

const BeamscapeBoundControl LBeamscapeParamMainDialog::kSpins[kEditCount] = {
  { IDC_MAIN_LINE_WIDTH_SPIN, "o_line_width" },
  { IDC_MAIN_GRAPHICS_INTENSITY_SPIN, "o_graphics_intensity" },
  { IDC_MAIN_GRAPHICS_SIZE_X_SPIN, "o_graphics_size_x" },
  { IDC_MAIN_GRAPHICS_SIZE_Y_SPIN, "o_graphics_size_y" },
  { IDC_MAIN_GRAPHICS_POS_X_SPIN, "o_graphics_pos_x" },
  { IDC_MAIN_GRAPHICS_POS_Y_SPIN, "o_graphics_pos_y" },
  { IDC_MAIN_FOG_INTENSITY_SPIN, "o_fog_intensity" },
  { IDC_MAIN_FOG_MIN_INT_SPIN, "o_fog_min_int" },
  { IDC_MAIN_SCANNER_POS_X_SPIN, "o_scanner_pos_x" },
  { IDC_MAIN_SCANNER_POS_Y_SPIN, "o_scanner_pos_y" },
  { IDC_MAIN_BEAM_DETECT_INTENSITY_SPIN, "o_beam_detect_intensity" },
  { IDC_MAIN_BEAM_DETECT_REPEAT_SPIN, "o_beam_detect_repeat" },
  { IDC_MAIN_BEAM_TABLE_INTENSITY_SPIN, "o_beam_tab_intensity" },
};

// Sizes keep their ratio while dragged; positions move each axis on its own.
const BeamscapeBoundPad LBeamscapeParamMainDialog::kPads[kPadCount] = {
  { IDC_MAIN_GRAPHICS_SIZE_XY, "o_graphics_size_x", "o_graphics_size_y", 1 },
  { IDC_MAIN_GRAPHICS_POS_XY, "o_graphics_pos_x", "o_graphics_pos_y", 0 },
  { IDC_MAIN_SCANNER_POS_XY, "o_scanner_pos_x", "o_scanner_pos_y", 0 },
};

LBeamscapeParamMainDialog::LBeamscapeParamMainDialog() : LDialog(0, nullptr) { RegisterBeamscapeParamResources(); }

// The controls go with the members, in reverse order; LDialog then destroys the window.
LBeamscapeParamMainDialog::~LBeamscapeParamMainDialog() = default;

// Each member array goes with its own table, here and again in OnInitDialog. kEdits and kSpins
// have the same type and length, so mixing them up would still compile and join the controls to
// the wrong windows.
void LBeamscapeParamMainDialog::DoDataExchange(CDataExchange* dx)
{
  LDialog::DoDataExchange(dx);
  beamscape_exchange_controls(dx, m_checkboxes, kCheckboxes);
  beamscape_exchange_controls(dx, m_edits, kEdits);
  beamscape_exchange_controls(dx, m_spins, kSpins);
  beamscape_exchange_controls(dx, m_pads, kPads);
}

BOOL LBeamscapeParamMainDialog::OnInitDialog()
{
  LDialog::OnInitDialog();
  const XAString<char> none;
  beamscape_attach_controls(m_checkboxes, kCheckboxes, none);
  beamscape_attach_controls(m_edits, kEdits, none);
  beamscape_attach_controls(m_spins, kSpins, none);
  // A pad needs two paths, one for each axis, hence a function of its own.
  beamscape_attach_pads(m_pads, kPads, none);
  // TRUE lets Windows give the first focus to a control of the page.
  return TRUE;
}
