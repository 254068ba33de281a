// Art: the drawing of every picture the package names. Each family of names
// (blocks, balls, digit strips, skinned HUD buttons, flags …) has one drawer;
// the name decides the drawer and its parameters (kind, size, skin, frame).
#pragma once

#include <cairo.h>

#include <string>

namespace artgen {

// Draws the picture for `path` on a cleared surface of width × height.
// False when no drawer knows the name, so a new manifest line without art is
// caught at build time rather than shipped blank.
bool drawPicture(cairo_t* cr, const std::string& path, int width, int height);

}  // namespace artgen
