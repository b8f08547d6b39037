#pragma once
// The main menu's template (menu 128, AppMenu.cpp): File, Edit, View with its "Info Select"
// sub-menu, Play, Special and Help, with every command of the program.

#include "platform/ui/core/UiResources.h"

const UiMenuTemplate& app_main_menu();
