/*
 * Holds the position, caption and tab index of each main-window control in one constant table, and
 * converts its twips to pixels. MainForm walks the table to create the widgets and again to set
 * their tab order, then finds them by the names given here. A name changed in a row therefore has
 * to change in MainForm::bindControls too.
 */
#include "app/FormLayout.h"

#include "model/InputFields.h"

#include <array>

namespace tarnwick {

// Adds half a pixel before the integer division, so the result is the nearest pixel: 22 twips give
// 29 / 15 = 1, while 23 give 30 / 15 = 2. Division truncates toward zero, so this rounding holds
// for lengths of zero or more.
int twipsToPixels(int twips) {
    return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

// Each number is rounded by itself, so the right edge is the rounded left plus the rounded width.
// With multiples of 15 nothing is lost: 240, 480, 1335, 285 become 16, 32, 89, 19.
QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

QRect twipsRect(const ControlSpec &entry) {
    return twipsRect(entry.left, entry.top, entry.width, entry.height);
}

namespace {

using enum ControlKind;

// Row order decides stacking and the last column decides tabbing, independently of each other.
// Label13 runs to 360 + 1935 = 2295 twips while txtmostprob starts at 2160, so the field has to
// come later to cover the label's last 9 pixels.
constexpr auto controls = std::to_array<ControlSpec>({
    {"Label7", label, "Input", 720, 120, 735, 375, 12},
    {"corralradius", textField, "", 240, 480, 1335, 285, 2},
    {"Label1", label, factsOf(InputField::corralradius).caption, 1680, 480, 1455, 255, 7},
    {"diffcoef", textField, "", 240, 840, 1335, 285, 3},
    {"Label2", label, factsOf(InputField::diffcoef).caption, 1680, 840, 2895, 255, 8},
    {"conc", textField, "", 240, 1200, 1335, 285, 4},
    {"Label4", label, factsOf(InputField::conc).caption, 1680, 1200, 3375, 255, 9},
    {"refillflux", textField, "", 240, 1560, 1335, 285, 5},
    {"Label5", label, factsOf(InputField::refillflux).caption, 1680, 1560, 2535, 255, 10},
    {"tinc", textField, "", 240, 1920, 1335, 285, 6},
    {"Label6", label, factsOf(InputField::tinc).caption, 1680, 1920, 2655, 255, 11},
    {"tmax", textField, "", 240, 2280, 1335, 285, 13},
    {"Label8", label, factsOf(InputField::tmax).caption, 1680, 2280, 2175, 255, 14},
    {"xtaldensity", textField, "", 240, 2640, 1335, 285, 15},
    {"Label9", label, factsOf(InputField::xtaldensity).caption, 1680, 2640, 3135, 255, 16},
    {"Label3", label, "Save 1 of every", 240, 3120, 1215, 255, 18},
    {"savetheta", textField, "", 1560, 3120, 495, 285, 20},
    {"Label11", label, factsOf(InputField::savetheta).caption, 2160, 3120, 975, 255, 22},
    {"Label10", label, "Save 1 of every", 240, 3480, 1335, 255, 19},
    {"savetime", textField, "", 1560, 3480, 495, 285, 21},
    {"Label12", label, factsOf(InputField::savetime).caption, 2160, 3480, 1095, 255, 23},
    {"Calculate", pushButton, "Calculate", 600, 4080, 1455, 375, 0},
    {"AbortCalculation", pushButton, "Abort", 2280, 4080, 1575, 375, 17},
    {"cmdPrint", pushButton, "Print", 4080, 4080, 1455, 375, 35},
    {"Quit", pushButton, "Quit", 2280, 4560, 1575, 375, 1},
    {"lblProg", label, "Calculation Progress:", 240, 5280, 1575, 255, 24},
    {"Picture1", drawingArea, "", 1800, 5160, 2895, 495, 25},
    {"lblpct", label, "0%", 4800, 5280, 375, 255, 26},
    {"Shape2", frame, "", 240, 5880, 5775, 615, noTabIndex},
    {"Label13", label, "Largest aggregate area occurs at x =", 360, 6000, 1935, 375, 32},
    {"txtmostprob", textField, "", 2160, 6000, 975, 375, 27},
    {"Label14", label, "Unweighted Area =", 3360, 6000, 1455, 375, 33},
    {"txtmarea", textField, "", 4800, 6000, 1095, 375, 28},
    {"Shape1", frame, "", 240, 6720, 5775, 615, noTabIndex},
    {"lblmost", label, "Most probable annulus for nuclueation occurs at x =", 360, 6840, 2055, 375,
     29},
    {"txtm2prob", textField, "", 2400, 6840, 735, 375, 30},
    {"Label15", label, "Weighted Area =", 3480, 6840, 1335, 375, 34},
    {"txtm2area", textField, "", 4800, 6840, 1095, 375, 31},
});

} // namespace

// The span views a table with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const ControlSpec> mainFormControls() {
    return controls;
}

} // namespace tarnwick
