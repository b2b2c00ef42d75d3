#include "app/ScreenFit.h"

#include <algorithm>

namespace tarnwick {

QRect keptOnScreen(const QRect &window, const QRect &available) {
    if (available.isEmpty())
        return window; // no screen to speak of: keep the fixed place
    QRect placed = window;
    // Never past the area's top or left edge: on a screen smaller than the
    // window its menu bar stays in reach.
    const int left = std::min(window.left(), available.left() + available.width() - window.width());
    const int top = std::min(window.top(), available.top() + available.height() - window.height());
    placed.moveTo(std::max(left, available.left()), std::max(top, available.top()));
    return placed;
}

} // namespace tarnwick
