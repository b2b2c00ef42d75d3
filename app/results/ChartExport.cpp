#include "app/results/ChartExport.h"

#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace tarnwick {

void paintChart(QChart &chart, QPainter &painter, const QRectF &target) {
    painter.setRenderHint(QPainter::Antialiasing);
    chart.scene()->render(&painter, target, chart.sceneBoundingRect(), Qt::KeepAspectRatio);
}

QString exportView(QChart &chart, const ShownTable &table, ExportFormat format,
                   const QString &fileName) {
    const QSizeF size = chart.size();
    switch (format) {
    case ExportFormat::png: {
        // Twice the screen's pixels, sharp enough for a slide.
        QImage image((size * 2).toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintChart(chart, painter, QRectF(QPointF(0, 0), size * 2));
        painter.end();
        if (!image.save(fileName, "PNG"))
            return "the image could not be written";
        return {};
    }
    case ExportFormat::svg: {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), size));
        svg.setTitle(chart.title());
        QPainter painter;
        if (!painter.begin(&svg))
            return "the drawing could not be written";
        paintChart(chart, painter, QRectF(QPointF(0, 0), size));
        painter.end();
        return QFile(fileName).size() > 0 ? QString() : "the drawing could not be written";
    }
    case ExportFormat::pdf: {
        QPdfWriter pdf(fileName);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(chart.title());
        QPainter painter;
        if (!painter.begin(&pdf))
            return "the document could not be written";
        paintChart(chart, painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
        painter.end();
        return QFile(fileName).size() > 0 ? QString() : "the document could not be written";
    }
    case ExportFormat::csv: {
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
