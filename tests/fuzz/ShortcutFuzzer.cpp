// The shortcut (.lnk) reader.

#include "platform/shell/ShellLink.h"
#include "tests/fuzz/FuzzTarget.h"

// Parses the whole input, no control byte first; the target is read only on success.
NZQ_FUZZ_TARGET(shortcut)
{
  ShellLink link;
  if (link.Parse(data, size))
    (void)link.LocalTarget().size();
  return 0;
}
