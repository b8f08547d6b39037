#pragma once
// The C runtime's time-zone offset.

// Offset of local standard time from UTC in seconds, positive west of Greenwich (New York is
// 18000, Berlin -3600), as the runtime's time-zone setting gives it (TZ or the system's zone).
// Daylight saving is not included. Read afresh on every call.
long runtime_timezone_seconds();
