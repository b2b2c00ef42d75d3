#pragma once

#include <QRect>

namespace tarnwick {

// Where a window opens so that all of it lies on the screen's available area:
// its own place when it fits there, otherwise moved up and to the left just
// far enough, and to the area's top or left edge along a side on which the
// window is larger than the area (the top-left corner on a smaller screen).
QRect keptOnScreen(const QRect &window, const QRect &available);

} // namespace tarnwick
