/*
 * Ties the controls of one background page to the parameters of the background its index selects.
 * Static tables pair control ids with name suffixes, and SetIndex builds the prefix put before
 * them. DoDataExchange connects the member controls to the template's windows by id, and
 * OnInitDialog attaches the same controls to the paths made of prefix and suffix.
 */
#include "beamscape/params/window/LBeamscapeParamBgBitmapDialog.h"

#include <cstdio>

#include "beamscape/params/window/BeamscapeParamResources.h"

// Suffixes behind the page's prefix.
const BeamscapeBoundControl LBeamscapeParamBgBitmapDialog::kCheckbox = { IDC_BG_ON, "" };
const BeamscapeBoundControl LBeamscapeParamBgBitmapDialog::kButton = { IDC_BG_LOAD, "load" };

const BeamscapeBoundControl LBeamscapeParamBgBitmapDialog::kEdits[kEditCount] = {
  { IDC_BG_FILENAME, "filename" },
  { IDC_BG_INTENSITY, "intensity" },
  { IDC_BG_SIZE_X, "size_x" },
  { IDC_BG_SIZE_Y, "size_y" },
  { IDC_BG_POS_X, "pos_x" },
  { IDC_BG_POS_Y, "pos_y" },
};

// The file name has no spin, so row 0 here belongs to row 1 of kEdits.
const BeamscapeBoundControl LBeamscapeParamBgBitmapDialog::kSpins[kSpinCount] = {
  { IDC_BG_INTENSITY_SPIN, "intensity" },
  { IDC_BG_SIZE_X_SPIN, "size_x" },
  { IDC_BG_SIZE_Y_SPIN, "size_y" },
  { IDC_BG_POS_X_SPIN, "pos_x" },
  { IDC_BG_POS_Y_SPIN, "pos_y" },
};

const BeamscapeBoundPad LBeamscapeParamBgBitmapDialog::kPads[kPadCount] = {
  { IDC_BG_SIZE_XY, "size_x", "size_y", 1 },
  { IDC_BG_POS_XY, "pos_x", "pos_y", 0 },
};

LBeamscapeParamBgBitmapDialog::LBeamscapeParamBgBitmapDialog() : LDialog(0, nullptr)
{
  RegisterBeamscapeParamResources();
  // Fills the prefix too: m_index starts at 0 by itself, but m_prefix would stay empty.
  SetIndex(0);
}

LBeamscapeParamBgBitmapDialog::~LBeamscapeParamBgBitmapDialog() { m_prefix = XAString<char>(); }

// OnInitDialog builds the paths from the prefix, so a call after it leaves the controls on their
// old ones. Index 2 gives "o_bg2_", and with the suffix "size_x" the name "o_bg2_size_x".
void LBeamscapeParamBgBitmapDialog::SetIndex(int32_t index)
{
  m_index = index;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "o_bg%d_", int(index));
  m_prefix = prefix;
}

void LBeamscapeParamBgBitmapDialog::DoDataExchange(CDataExchange* dx)
{
  LDialog::DoDataExchange(dx);
  DDX_Control(dx, int(kCheckbox.id), m_checkbox);
  DDX_Control(dx, int(kButton.id), m_button);
  beamscape_exchange_controls(dx, m_edits, kEdits);
  beamscape_exchange_controls(dx, m_spins, kSpins);
  beamscape_exchange_controls(dx, m_pads, kPads);
}

BOOL LBeamscapeParamBgBitmapDialog::OnInitDialog()
{
  LDialog::OnInitDialog();
  m_checkbox.Attach(beamscape_bound_path(m_prefix, kCheckbox.name).CStr(), nullptr);
  m_button.Attach(beamscape_bound_path(m_prefix, kButton.name).CStr(), nullptr);
  beamscape_attach_controls(m_edits, kEdits, m_prefix);
  beamscape_attach_controls(m_spins, kSpins, m_prefix);
  beamscape_attach_pads(m_pads, kPads, m_prefix);
  return TRUE;
}
