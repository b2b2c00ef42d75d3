#pragma once

#include "app/results/ResultCharts.h"

#include <QString>

class QCustomPlot;
class QPainter;
class QRectF;

namespace tarnwick {

enum class ExportFormat { png, svg, pdf, csv };

// The figure's size for print: its size on screen at 96 pixels per inch.
inline constexpr double screenDpi = 96;

// Writes the view to the file; returns the reason when it fails, else empty.
// PDF and SVG pages are the figure's size in points; a PNG has the figure's
// size at pngDpi dots per inch.
QString exportView(QCustomPlot &plot, const ShownTable &table, ExportFormat format,
                   const QString &fileName, int pngDpi = 300);

} // namespace tarnwick
