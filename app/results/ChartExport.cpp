/*
 * Writes a plot as a PNG, SVG or PDF picture, or the table that goes with it as CSV. Pictures take
 * their size from the plot widget, so they keep the proportions seen on screen. Whatever the
 * format, an empty result means success and any other text is the reason for the failure.
 */
#include "app/results/ChartExport.h"

#include <qcustomplot.h>

#include <QFile>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

namespace tarnwick {
namespace {

// Only the first line of the first text element counts; a plot without one gives an empty title.
QString titleOf(QCustomPlot &plot) {
    for (int i = 0; i < plot.plotLayout()->elementCount(); ++i)
        if (auto *title = qobject_cast<QCPTextElement *>(plot.plotLayout()->elementAt(i)))
            return title->text().section('\n', 0, 0);
    return {};
}

} // namespace

QString exportView(QCustomPlot &plot, const ShownTable &table, ExportFormat format,
                   const QString &fileName, int pngDpi) {
    const int width = plot.width();
    const int height = plot.height();
    switch (format) {
    case ExportFormat::png:
        // At 300 dpi the scale is 300 / 96 = 3.125, so a plot 800 pixels wide becomes 2500 pixels
        // wide and still prints at 8.33 inches.
        if (!plot.savePng(fileName, width, height, pngDpi / screenDpi, -1, pngDpi))
            return "the image could not be written";
        return {};
    case ExportFormat::svg: {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setResolution(static_cast<int>(screenDpi));
        svg.setTitle(titleOf(plot));
        QCPPainter painter;
        if (!painter.begin(&svg))
            return "the drawing could not be written";
        plot.toPainter(&painter, width, height);
        painter.end();
        // The generator completes the file when the painter ends, so the size is checked after
        // that; an empty or absent file counts as a failure.
        return QFile(fileName).size() > 0 ? QString() : "the drawing could not be written";
    }
    case ExportFormat::pdf:
        // One point of the page for each pixel of the figure: vector, text kept as text.
        if (!plot.savePdf(fileName, width, height, QCP::epNoCosmetic, "Tarnwick", titleOf(plot)))
            return "the document could not be written";
        return {};
    case ExportFormat::csv: {
        // QSaveFile writes to a temporary file and replaces the target on commit. A failed write
        // surfaces there and leaves an existing file as it was.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write(csvText(table).toUtf8());
        if (!file.commit())
            return file.errorString();
        return {};
    }
    }
    return {};
}

} // namespace tarnwick
