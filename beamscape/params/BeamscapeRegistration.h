#pragma once
// The value paths of the visualisation parameters and their one-time registration in the message
// registry, and the settings path below which the registry group "OpenGL" lies.
//
// Every parameter path begins with "Beamscape.", so all 132 handlers hang below the one node
// "Beamscape": blocks A to C under their names without "o_" and with '_' turned into '.', block D
// under the text of its id. UI thread only; the globals have no lock.

#include "system/defines/XAString.h"

class LMsgRegistryNode;

// Set once the registration has run; never cleared.
extern bool BeamscapeParsRegistered;
// The settings path of the visualisation, a key path relative to the per-user settings; empty
// until set_beamscape_settings_path. Built on first use with the other globals of the parameters
// (BeamscapeGlobals.cpp).
XAString<char>& BeamscapeSettingsPath();

// "Beamscape" for an empty name; else "Beamscape." and the name without a leading "o_" (with
// case), every '_' turned into '.'.
XAString<char> beamscape_value_path(const XAString<char>& name);

// Registers the 132 handlers below the node (null: the registry root), switches their changed
// marks on in one transaction and, with a settings path, loads the OpenGL switches of the
// registry group into them. Only the first call does anything.
void register_beamscape_parameters(LMsgRegistryNode* node);

// Stores a path that differs (without regard to case) from the current one. After the
// registration a new non-empty path returns every parameter to its built-in default, except the
// six OpenGL switches, which take the new path's registry group as far as it can be read.
void set_beamscape_settings_path(XAString<char> path);
