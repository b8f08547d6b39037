#pragma once
// The desktop's text scale. Dialog fonts (and with them dialog units), fonts made by point size,
// menus, scroll bars, check boxes, tool bars, message boxes, the frame's bar and the overlay
// text are drawn this many times their size at 96 dpi. The real backend sets it from the
// desktop at start-up; the headless backend keeps 1, so that tests see the same pixels wherever
// they run. At 1 every size is exactly the unscaled one.

// What the desktop says about its scale, as text (null or empty: not set).
struct UiScaleSources {
  const char* gdkScale { nullptr };      // GDK_SCALE
  const char* gdkDpiScale { nullptr };   // GDK_DPI_SCALE
  const char* qtScaleFactor { nullptr }; // QT_SCALE_FACTOR
  const char* xResources { nullptr };    // the X server's resource database (RESOURCE_MANAGER)
};

// The scale the sources give, between 0.5 and 4; 1 when they give nothing usable.
double ui_scale_from(const UiScaleSources& sources);

double ui_text_scale();
// Sets the scale (clamped as above); fonts and sizes made afterwards follow it.
void ui_set_text_scale(double scale);
// A size in pixels at 96 dpi in pixels at the current scale; exact at 1.
int ui_scale(int pixels);
// One pixel of a figure drawn for 96 dpi, at the current scale: the side of the square it
// becomes, at least 1.
int ui_scale_unit();
