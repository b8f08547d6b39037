#pragma once
// The application's resources in the resource table: the About box (dialog 148) and its two
// bitmaps 149 and 150. Registered once per process, before the first window; any thread.

void register_app_resources();
