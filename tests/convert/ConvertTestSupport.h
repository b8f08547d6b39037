#pragma once
// What the test program's main saw of the conversion globals before any test ran.

struct ConvertStartupSnapshot {
  bool constructed { false };
  bool cachesEmpty { false };
  bool paletteBuilt { false };
  bool globalParsAtDefaults { false };
  bool checkerActive { false };
  int optionHandlers { 0 };
  int emptySharedBlocks { 0 };
};

extern ConvertStartupSnapshot StartupSnapshot;
