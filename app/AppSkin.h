#pragma once
// The application's artwork drawn in code: the skin of the compact playback bar (bitmap 140) and
// the program's icon (icon 128). Pixels are blue, green, red, alpha; rows top-down.

#include <cstdint>

// The skin, kSkinWidth x kSkinHeight (AppResourceIds.h), opaque: the bar's left, middle and
// right pieces at 216..416 x 328..360 with the empty seek track in them, the filled track row at
// 294, 304 (112 x 20), and the buttons in the row at y 664, each as four images stacked downwards
// 4 pixels apart (normal, hover, pressed, disabled): Mute at x 28, Sound On at 52, Stop at 196,
// Play at 340, Pause at 364 (20 x 20 each) and the seek thumb at 566 (7 x 20). The rest is a
// plain dark ground.
void draw_app_skin(std::uint32_t* pixels);

// The icon, size x size with alpha: a glowing "N" of three beams in a dark disc.
void draw_app_icon(std::uint32_t* pixels, int size);
