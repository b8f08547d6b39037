#pragma once
// The application's resources in the resource table: the main menu and the icon (128), the skin
// of the playback bar (bitmap 140), the About box (dialog 148) with its bitmaps 149 and 150, and
// the Custom Resolution dialog (151). Registered once per process, before the first window; any
// thread.

void register_app_resources();
