#pragma once

#include "app/results/ResultCharts.h"

#include <QString>

class QCustomPlot;

namespace tarnwick {

enum class ExportFormat { png, svg, pdf, csv, tiff };

// The figure's size for print: its size on screen at 96 pixels per inch.
inline constexpr double screenDpi = 96;

// A figure as a journal takes it: its size, its text, its resolution.
struct FigureSettings {
    double widthMm = 0;  // 0: the figure's size on screen
    double heightMm = 0; // 0: the width times the figure's aspect on screen
    double fontPt = 0;   // 0: the screen's 9 to 11 pt
    QString fontFamily;  // empty: the window's
    bool titles = true;  // the title and the run's caption drawn in
    int dpi = 300;       // PNG and TIFF

    bool onScreenSize() const { return widthMm <= 0; }
};

// Widths of a journal's columns, mm.
struct ColumnWidth {
    const char *name;
    double mm;
};
inline constexpr ColumnWidth columnWidths[] = {
    {"single column", 85},
    {"1.5 columns", 120},
    {"two columns", 175},
};

// Writes the figure to the file; returns the reason when it fails, else
// empty. On screen size a PDF page has a point for each pixel of the figure
// and an SVG the figure's pixels at 96 dpi; at a print size both are that
// size in millimetres with the text in true points. PNG and TIFF (LZW) have
// the figure's size at settings.dpi. Vector output draws images losslessly
// and names the generic family of its fonts; the same figure gives the same
// bytes apart from the PDF's date. A CSV is the table alone, the run it
// shows described in the file aboutFileName names beside it.
QString exportView(QCustomPlot &plot, const ShownTable &table, ExportFormat format,
                   const QString &fileName, const FigureSettings &settings);

} // namespace tarnwick
