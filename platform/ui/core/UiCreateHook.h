#pragma once
// A hook called once for the next window the calling thread creates, after its handle exists
// and before it receives any message (the framework attaches its window object there).

#include "platform/ui/core/WinUser.h"

using UiCreateHook = void (*)(HWND hwnd, void* context);
// Sets the hook for the next CreateWindowExA of this thread; null clears it.
void ui_set_create_hook(UiCreateHook hook, void* context);
