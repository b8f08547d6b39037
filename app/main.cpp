// nzqcreator: the application object (AppGlobals.cpp) runs the program.

#include "platform/ui/framework/CWinApp.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
