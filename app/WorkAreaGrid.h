// The drawing grid of the work area as the 2D view shows it: a rectangular
// grid (lines, or points for the dotted kind, at the x and y spacings from the
// page's lower-left corner) or a radial grid (rays at the angle step and rings
// at the ring spacing about the page's origin), inside the page box.
#pragma once

#include "platform/core/WinTypes.h"

class CDC;
class CLooker;
class CWorkArea;

namespace korvel {

// Grid lines closer than this many pixels are not drawn: the grid would only
// fill the view (and the work would grow without bound as the view zooms out).
inline constexpr double kMinGridPixels = 4.0;

// Draws the grid when the work area's grid switch is on; nothing for spacings
// or an angle that are not positive and finite, or that would fall closer than
// kMinGridPixels on the screen.
void DrawWorkAreaGrid(CDC* dc, const CLooker& looker, const CWorkArea& area, COLORREF colour);

}  // namespace korvel
