#pragma once
// LDspDllBase: the common base of the DSP command client's classes (LOBDspDll, LDspDllClient,
// LDspDllConnection). It carries nothing; it only marks the family.

class LDspDllBase {};
