#pragma once
// LGlobalOverridesForControlsDefault: the colours of the controls derived from the system
// colours. Two roles are tinted: the page header background (6, greener) and the background of
// a value that differs from its default (14, yellow). Roles outside 0 to 14 are white.

#include "values/controls/LGlobalOverridesForControlsInterface.h"

// The colour roles.
enum class ControlColorRole : int {
  Text = 0,             // button, check-box and spin glyph and text
  Face = 1,             // control faces and backgrounds
  Highlight = 2,        // light edge of raised frames, embossed disabled glyphs
  Shadow = 3,           // dark edge of raised frames, disabled glyphs and text
  Light = 4,            // inner light edge of the check box
  DarkShadow = 5,       // inner dark edge of the check box
  HeaderFace = 6,       // page header background
  HeaderText = 7,       // page header text and sign
  HeaderTopLeft = 8,    // page header top-left line
  HeaderOutline = 9,    // page header outline
  Unused = 10,          // drawn by no control
  ValueText = 11,       // text of a plainly shown value
  ValueBack = 12,       // background of a plainly shown value
  ChangedText = 13,     // text of a value changed from its default
  ChangedBack = 14,     // background of a value changed from its default
};

class LGlobalOverridesForControlsDefault : public LGlobalOverridesForControlsInterface {
public:
  // Tint(role, BaseColor(role)).
  COLORREF GetColor(int role) override;
  // Role 6: red and blue x 90 %, green x 110 %; role 14: red x 110 %, green x 90 %, blue x 50 %;
  // each truncated and limited to 255. Other roles unchanged.
  virtual COLORREF Tint(int role, COLORREF color);
  // The system colour of the role; white outside 0 to 14.
  virtual COLORREF BaseColor(int role);
};
