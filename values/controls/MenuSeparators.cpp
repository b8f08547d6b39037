#include "values/controls/MenuSeparators.h"

#include "platform/ui/framework/CMenu.h"

void RemoveRedundantMenuSeparators(CMenu* menu)
{
  if (!menu)
    return;
  int n = int(menu->GetMenuItemCount());
  auto isSeparator = [menu](int position) { return menu->GetMenuItemID(position) == 0; };
  for (int i = 0; i < n;) {
    if (isSeparator(i) && (i == 0 || i == n - 1 || isSeparator(i - 1) || isSeparator(i + 1))) {
      if (!menu->RemoveMenu(UINT(i), MF_BYPOSITION))
        break; // the menu refused: stop rather than loop
      n = int(menu->GetMenuItemCount());
      continue; // look at position i once more
    }
    ++i;
  }
}
