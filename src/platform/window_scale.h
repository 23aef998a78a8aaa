// How large the window shows the 640×480 screen: every screen pixel as a
// square of a whole number of desktop pixels, the largest that fits.
#pragma once

// The largest whole scale at which the screen fits into a desktop area of
// the given size; at least 1, so a desktop smaller than the screen still
// gets a window (the window system then shows part of it or shrinks it).
int windowScale(int desktopWidth, int desktopHeight);
