#pragma once
// Clean-up of a menu whose items were removed: leading and trailing separators go, and every
// run of separators shrinks to one. UI thread only.

class CMenu;

// Nothing for a null menu. Sub-menu items count as ordinary items.
void RemoveRedundantMenuSeparators(CMenu* menu);
