#pragma once
// Keeps the GL driver's libraries (loaded by SDL2's video and GL) mapped until the process
// ends, so that the leak checker can name them at exit; tests/platform/gl/lsan.supp then
// suppresses what the driver keeps for its life, and nothing else.

#include <cstring>

#include <dlfcn.h>
#include <link.h>

inline void pin_driver_libraries()
{
  dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && *name && (std::strstr(name, "_dri.so") || std::strstr(name, "mesa") || std::strstr(name, "glapi") ||
                           std::strstr(name, "LLVM") || std::strstr(name, "gallium")))
      dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
  }, nullptr);
}
