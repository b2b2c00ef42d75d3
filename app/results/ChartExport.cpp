/*
 * Turns a plot, or the table behind it, into a file of the chosen format and reports the outcome
 * as text, an empty string meaning success. exportView picks the writer. The SVG, PNG and TIFF
 * writers build the document in memory and hand the bytes to writeBytes, which puts them in place
 * as a whole. A PDF goes to its file first, is read back once the painter has ended, gets
 * repeatable identifiers and is written again. Both vector formats share paintVector, which also
 * ends the painter.
 */
#include "app/results/ChartExport.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageWriter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

namespace tarnwick {
namespace {

// Takes the first text element of the top-level layout. Its "wholeText" property, where set, goes
// before the text drawn, and just the first line is returned, so a caption below the title stays
// out of the document's metadata.
QString titleOf(QCustomPlot &plot) {
    for (int i = 0; i < plot.plotLayout()->elementCount(); ++i)
        if (auto *title = qobject_cast<QCPTextElement *>(plot.plotLayout()->elementAt(i))) {
            const QVariant whole = title->property("wholeText");
            return (whole.isValid() ? whole.toString() : title->text()).section('\n', 0, 0);
        }
    return {};
}

// Vector output: no cosmetic pens, no cached pixmaps, images kept lossless.
void paintVector(QCustomPlot &plot, QCPPainter &painter, QSize size) {
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    plot.toPainter(&painter, size.width(), size.height());
    // Ending the painter completes the document: writePdf reads the file back and writeSvg uses
    // the bytes right after this call.
    painter.end();
}

QString writeBytes(const QString &fileName, const QByteArray &bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false and leaves the file at fileName as it was.
    file.write(bytes);
    if (!file.commit())
        return file.errorString();
    return {};
}

// Qt names each document with a random identifier; one made from the
// document without its dates instead makes the same figure the same file.
QByteArray steadyIdentifiers(const QByteArray &pdf) {
    static const QRegularExpression uuid(
        "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    static const QRegularExpression dates(
        "D:[0-9]{14}[^)]*|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[^<]*");
    // Latin-1 maps each byte to one character and back, so the compressed streams in the document
    // come through the conversion unchanged.
    QString text = QString::fromLatin1(pdf);
    QString content = text;
    content.remove(uuid);
    content.remove(dates);
    const QString hash =
        QCryptographicHash::hash(content.toLatin1(), QCryptographicHash::Sha256).toHex();
    // The first 32 hex digits are grouped 8-4-4-4-12, which gives 36 characters, as long as the
    // identifier replaced. A different length would shift the byte offsets in the PDF's
    // cross-reference table.
    const QString steady = hash.left(8) + "-" + hash.mid(8, 4) + "-" + hash.mid(12, 4) + "-" +
                           hash.mid(16, 4) + "-" + hash.mid(20, 12);
    text.replace(uuid, steady);
    return text.toLatin1();
}

QString writePdf(QCustomPlot &plot, const QString &fileName, const FigureSettings &settings) {
    QPdfWriter pdf(fileName);
    pdf.setCreator("Tarnwick");
    pdf.setTitle(titleOf(plot));
    pdf.setResolution(static_cast<int>(screenDpi));
    const QSize pixels = plot.size();
    // At a print size the page is that size and the plot's pixels already match it at 96 dpi, so
    // no scaling is needed; heightMm must be filled in by then, as exportFigure does. On screen
    // size an 800 pixel wide plot gets an 800 pt page, about 1067 units at 96 dpi, and setWindow
    // below maps the 800 pixels onto it.
    const QPageSize page =
        settings.onScreenSize()
            ? QPageSize(QSizeF(pixels), QPageSize::Point, QString(), QPageSize::ExactMatch)
            : QPageSize(QSizeF(settings.widthMm, settings.heightMm), QPageSize::Millimeter,
                        QString(), QPageSize::ExactMatch);
    pdf.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF()));
    QCPPainter painter;
    if (!painter.begin(&pdf))
        return "the document could not be written";
    // On screen size a point for each pixel, as the figure looks on screen.
    if (settings.onScreenSize())
        painter.setWindow(QRect(QPoint(), pixels));
    paintVector(plot, painter, pixels);
    QFile written(fileName);
    if (!written.open(QIODevice::ReadOnly))
        return "the document could not be written";
    const QByteArray bytes = steadyIdentifiers(written.readAll());
    written.close();
    return writeBytes(fileName, bytes);
}

// Qt writes the family a font was asked for ("Sans Serif"); CSS readers
// need a generic family after it.
QByteArray genericFamilies(QByteArray svg) {
    static const QRegularExpression family("font-family=\"([^\"]*)\"");
    QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : family.globalMatch(text)) {
        out += text.mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        const QString lower = name.toLower();
        // "Sans Serif" contains "serif" too, hence the second test. "Noto Serif" becomes 'Noto
        // Serif', serif, and "DejaVu Sans Mono" becomes monospace, because mono is tested first
        // below. A name that is itself generic is written without quotes, since CSS takes a quoted
        // word as the name of a real font.
        const bool serif = lower.contains("serif") && !lower.contains("sans");
        const bool mono = lower.contains("mono") || lower.contains("courier");
        const QString generic = mono ? "monospace" : serif ? "serif" : "sans-serif";
        if (lower == "sans serif" || lower == "sans-serif" || lower == "serif" ||
            lower == "monospace")
            out += "font-family=\"" + generic + "\"";
        else
            out += "font-family=\"'" + name + "', " + generic + "\"";
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out.toUtf8();
}

QString writeSvg(QCustomPlot &plot, const QString &fileName) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(plot.size());
        svg.setViewBox(QRect(QPoint(), plot.size()));
        svg.setResolution(static_cast<int>(screenDpi));
        svg.setTitle(titleOf(plot));
        svg.setDescription("Tarnwick");
        QCPPainter painter;
        if (!painter.begin(&svg))
            return "the drawing could not be written";
        paintVector(plot, painter, plot.size());
    }
    if (bytes.isEmpty())
        return "the drawing could not be written";
    return writeBytes(fileName, genericFamilies(bytes));
}

QString writeRaster(QCustomPlot &plot, const QString &fileName, int dpi, bool tiff) {
    // The plot is drawn larger rather than an image enlarged: at 300 dpi the scale is 300 / 96 =
    // 3.125, so 800 pixels become 2500. The density stored with the image, 11811 dots per metre,
    // lets a reader recover the intended print size.
    QImage image = plot.toPixmap(plot.width(), plot.height(), dpi / screenDpi).toImage();
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, tiff ? "tiff" : "png");
    if (tiff) {
        // TIFF support comes from a Qt plugin, so it is tested first in order to tell the user
        // what to install.
        if (!QImageWriter::supportedImageFormats().contains("tiff"))
            return "this installation cannot write TIFF images (install Qt's image format "
                   "plugins, Debian package qt6-image-formats-plugins)";
        writer.setCompression(1); // LZW
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(image))
        return "the image could not be written";
    return writeBytes(fileName, bytes);
}

} // namespace

QString exportView(QCustomPlot &plot, const ShownTable &table, ExportFormat format,
                   const QString &fileName, const FigureSettings &settings) {
    switch (format) {
    case ExportFormat::png:
    case ExportFormat::tiff:
        return writeRaster(plot, fileName, settings.dpi, format == ExportFormat::tiff);
    case ExportFormat::svg:
        return writeSvg(plot, fileName);
    case ExportFormat::pdf:
        return writePdf(plot, fileName, settings);
    case ExportFormat::csv:
        // The run's description beside the table, so that the table itself
        // is read by any CSV reader without options.
        if (QString failure = writeBytes(fileName, csvText(table).toUtf8()); !failure.isEmpty())
            return failure;
        // The description is written after the table has succeeded, and a table without comments
        // gets no second file.
        return table.comments.isEmpty()
                   ? QString()
                   : writeBytes(aboutFileName(fileName), aboutText(table).toUtf8());
    }
    return {};
}

} // namespace tarnwick
