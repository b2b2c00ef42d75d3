#pragma once

#include "app/results/ResultCharts.h"

#include <QString>

class QChart;
class QPainter;
class QRectF;
class QSize;

namespace tarnwick {

enum class ExportFormat { png, svg, pdf, csv };

// Draws the chart, which must be in a scene, into the target rectangle.
// Every export of a picture goes through here.
void paintChart(QChart &chart, QPainter &painter, const QRectF &target);

// Writes the view to the file; returns the reason when it fails, else empty.
QString exportView(QChart &chart, const ShownTable &table, ExportFormat format,
                   const QString &fileName);

} // namespace tarnwick
