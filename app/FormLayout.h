#pragma once

// The fixed layout of the main window: one table of every control, measured
// in twips from the top-left corner of the client area.

#include <QRect>

#include <span>

namespace tarnwick {

enum class ControlKind {
    label,     // static text wrapping at word boundaries
    textField, // single-line editable text
    pushButton,
    frame,       // thin solid outline, transparent inside
    drawingArea, // bordered area the program draws in
};

struct ControlSpec {
    const char *name;
    ControlKind kind;
    const char *caption;
    int left;     // twips
    int top;      // twips
    int width;    // twips
    int height;   // twips
    int tabIndex; // noTabIndex for the frames
};

inline constexpr int noTabIndex = -1;

// 1440 twips to the inch at 96 dots per inch.
inline constexpr int twipsPerPixel = 15;

int twipsToPixels(int twips);
QRect twipsRect(int left, int top, int width, int height);
QRect twipsRect(const ControlSpec &entry);

// The client area below the menu bar, and where it opens on the screen.
inline constexpr int clientWidthTwips = 6090;
inline constexpr int clientHeightTwips = 7500;
inline constexpr int clientLeftTwips = 1305;
inline constexpr int clientTopTwips = 1845;

// Every control of the main window, from top to bottom; later rows lie on top
// of earlier ones where boxes overlap.
std::span<const ControlSpec> mainFormControls();

} // namespace tarnwick
