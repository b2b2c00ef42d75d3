/*
 * Holds the rules for numbers, titles, fonts and series looks in the result figures. figureNumber
 * formats through std::to_chars, which ignores the locale, and chooses plain or power-of-ten form
 * by the value's size. ticksThatFit weighs an axis's length against its tick font, and
 * FigureTicker lowers its tick count by the answer. fitTitle wraps from a copy of the text stored
 * on the title element, so it can run again after every change of width.
 */
#include "app/results/FigureText.h"

#include "app/results/ResultCharts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <system_error>

namespace tarnwick {
namespace {

const QChar minusSign(0x2212);

QString superscript(int exponent) {
    // A table is needed because the superscripts 1, 2 and 3 lie apart from the others in Unicode.
    // An exponent of -12 gives ⁻¹².
    static const char16_t digits[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                      0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    QString s = exponent < 0 ? QString(QChar(0x207B)) : QString();
    for (const QChar c : QString::number(std::abs(exponent)))
        s += QChar(digits[c.digitValue()]);
    return s;
}

QString withMinus(std::string s) {
    QString text = QString::fromStdString(s);
    if (text.startsWith('-'))
        text[0] = minusSign;
    return text;
}

} // namespace

QString figureNumber(double value, int digits) {
    // Handled first because the scientific branch below searches for an 'e', which "inf" and "nan"
    // do not have.
    if (!std::isfinite(value))
        return std::isnan(value) ? QString("NaN") : value > 0 ? "∞" : QString(minusSign) + "∞";
    if (value == 0)
        return "0"; // no signed zero in a figure
    char buffer[64];
    const double size = std::abs(value);
    // With the default six digits 12345.678 becomes 12345.7. The lower bound is also the smallest
    // size that the general format writes without an exponent.
    if (size >= 1e-4 && size < 1e5) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::general, digits);
        return withMinus(std::string(buffer, end.ptr));
    }
    // Scientific precision counts the digits after the point, hence one less. 250000 comes out as
    // "2.50000e+05", is cut to "2.5" and ends as 2.5×10⁵.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific, digits - 1);
    const std::string s(buffer, end.ptr);
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    int exponent = 0;
    const char *first = s.data() + e + 1;
    // std::from_chars accepts a minus sign but no plus, so the plus is stepped over.
    if (*first == '+')
        ++first;
    std::from_chars(first, s.data() + s.size(), exponent);
    return withMinus(mantissa) + "×10" + superscript(exponent);
}

int ticksThatFit(const QCPAxis &axis) {
    const QFontMetricsF metrics(axis.tickLabelFont());
    const bool across = axis.orientation() == Qt::Horizontal;
    const double length = across ? axis.axisRect()->width() : axis.axisRect()->height();
    // Such a short length means the axis has no useful layout yet. The large answer leaves
    // FigureTicker at the count it was given, since it takes the smaller of the two.
    if (length < 20)
        return 100;
    // A label of five figures and a gap across, two lines' height up.
    const double room =
        across ? metrics.horizontalAdvance("00000") + metrics.height() : 2.2 * metrics.height();
    // An upright axis of 300 pixels with a font 15 high needs 33 per label and gets 9 ticks.
    return std::max(2, static_cast<int>(length / room));
}

// The title's lines broken at spaces to fit the figure's width, from the
// whole text kept with it, rather than clipped at both ends.
void fitTitle(QCustomPlot &plot) {
    auto *title = plot.findChild<QCPTextElement *>("title");
    if (title == nullptr || plot.width() <= 0)
        return;
    // Stored at the first call, when the text is still unbroken. A later setText on the same
    // element would be undone from this copy; a new title needs a new element, as each redraw
    // makes.
    if (!title->property("wholeText").isValid())
        title->setProperty("wholeText", title->text());
    const QFontMetricsF metrics(title->font());
    const double room = plot.width() - 16.0;
    QStringList lines;
    for (const QString &line : title->property("wholeText").toString().split('\n')) {
        QString current;
        for (const QString &word : line.split(' ')) {
            const QString longer = current.isEmpty() ? word : current + ' ' + word;
            // A single word wider than the room stays whole on its own line, because a break needs
            // something already on the current line.
            if (!current.isEmpty() && metrics.horizontalAdvance(longer) > room) {
                lines << current;
                current = word;
            } else {
                current = longer;
            }
        }
        lines << current;
    }
    title->setText(lines.join('\n'));
}

SeriesStyle seriesStyle(int i) {
    // The lightest, orange and sky blue, come last.
    static const QColor colours[] = {{0, 114, 178}, {213, 94, 0},  {0, 158, 115}, {204, 121, 167},
                                     {0, 0, 0},     {230, 159, 0}, {86, 180, 233}};
    static const QCPScatterStyle::ScatterShape markers[] = {
        QCPScatterStyle::ssCircle,           QCPScatterStyle::ssSquare, QCPScatterStyle::ssTriangle,
        QCPScatterStyle::ssDiamond,          QCPScatterStyle::ssCross,  QCPScatterStyle::ssPlus,
        QCPScatterStyle::ssTriangleInverted, QCPScatterStyle::ssStar};
    static const Qt::PenStyle dashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                          Qt::DashDotLine};
    // A negative index counts as 0. The lists have 7, 8 and 4 entries, so series 7 has the first
    // colour again but another marker and dash, and a full combination returns after 56.
    const auto at = static_cast<std::size_t>(std::max(0, i));
    return {colours[at % std::size(colours)], markers[at % std::size(markers)],
            dashes[at % std::size(dashes)]};
}

QFont figureFont(const ViewOptions &options, TextRole role) {
    QFont font;
    if (!options.fontFamily.isEmpty())
        font.setFamily(options.fontFamily);
    // A print size of 8 pt gives an 8 pt text and a 9.6 pt title.
    if (options.fontPt > 0)
        font.setPointSizeF(role == TextRole::title ? options.fontPt * 1.2 : options.fontPt);
    else
        font.setPointSize(role == TextRole::tick ? 9 : role == TextRole::label ? 10 : 11);
    font.setBold(role == TextRole::title);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace tarnwick
