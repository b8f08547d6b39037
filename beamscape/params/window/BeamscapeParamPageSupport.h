#pragma once
// What the parameter pages share: the tables that tie a control id to the parameter it shows,
// and the two steps every page runs over them when its window is made: attaching the control
// objects to the template's controls, and binding each to its parameter's value path.

#include <cstddef>
#include <cstdint>

#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/framework/CDataExchange.h"
#include "system/defines/XAString.h"

// A control and its parameter's name (a suffix behind the page's prefix on background pages).
struct BeamscapeBoundControl {
  UINT id;
  const char* name;
};

// A drag pad over two parameters, with its mode (0 independent axes, 1 linked sizes).
struct BeamscapeBoundPad {
  UINT id;
  const char* xName;
  const char* yName;
  int32_t mode;
};

template <typename Control, std::size_t N>
void beamscape_exchange_controls(CDataExchange* dx, Control (&controls)[N], const BeamscapeBoundControl (&table)[N])
{
  for (std::size_t i = 0; i < N; ++i)
    DDX_Control(dx, int(table[i].id), controls[i]);
}

template <typename Control, std::size_t N>
void beamscape_exchange_controls(CDataExchange* dx, Control (&controls)[N], const BeamscapeBoundPad (&table)[N])
{
  for (std::size_t i = 0; i < N; ++i)
    DDX_Control(dx, int(table[i].id), controls[i]);
}

// The value path of prefix + name.
inline XAString<char> beamscape_bound_path(const XAString<char>& prefix, const char* name)
{
  return beamscape_value_path(prefix + name);
}

// Binds every control to its parameter below the registry root; each shows its value at once.
template <typename Control, std::size_t N>
void beamscape_attach_controls(Control (&controls)[N], const BeamscapeBoundControl (&table)[N], const XAString<char>& prefix)
{
  for (std::size_t i = 0; i < N; ++i)
    controls[i].Attach(beamscape_bound_path(prefix, table[i].name).CStr(), nullptr);
}

template <typename Pad, std::size_t N>
void beamscape_attach_pads(Pad (&pads)[N], const BeamscapeBoundPad (&table)[N], const XAString<char>& prefix)
{
  for (std::size_t i = 0; i < N; ++i)
    pads[i].AttachWithMode(table[i].mode, beamscape_bound_path(prefix, table[i].xName).CStr(),
      beamscape_bound_path(prefix, table[i].yName).CStr(), nullptr);
}
