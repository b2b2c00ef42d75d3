/*
 * Reads the summary table of a study folder and draws it. readStudy checks the table's shape and
 * finds which parameters vary; drawStudy relies on both to draw one result as a line over one
 * parameter or as a colour map over two, and drawStudyRuns compares the final areas of chosen runs
 * from their own AreaFiles. Both figures start from studyFigure, which clears the plot, so a
 * redraw keeps nothing of the last one. Each also returns the numbers it drew as a table.
 */
#include "app/results/StudyTable.h"

#include "app/results/FigureText.h"
#include "app/results/ResultCharts.h"
#include "common/Conversions.h"
#include "model/InputFields.h"
#include "output/DataFileReader.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <set>

namespace tarnwick {
namespace {

// The order here decides the axes: the first of these that varies becomes swept[0], drawn along x,
// and the next swept[1], drawn along y. A study of tinc and conc has conc along x, wherever the
// columns stand in the summary.
const char *const parameters[] = {"corralradius", "diffcoef",    "conc",      "refillflux", "tinc",
                                  "tmax",         "xtaldensity", "savetheta", "savetime"};

// The table keeps its fields as text, and they become numbers only when drawn.
double numberOf(const QString &text) {
    return toNumber(text.trimmed().toStdString());
}

} // namespace

// The ProfileFile comes first and the AreaFile second; drawStudyRuns takes the second by its
// position. The paths are returned whether or not the files exist.
QStringList StudyTable::runFiles(std::size_t row) const {
    const QString name = rows[row][column("run")];
    QDir run(QDir(folder).filePath(name));
    // A study of more than 10,000 runs keeps a thousand run folders to a
    // folder: run k in part-NNNN, NNNN = k / 1000.
    if (!run.exists() && column("index") >= 0) {
        // Index 12345 gives 12345 / 1000 = 12, padded to four digits: part-0012 and then the run's
        // name.
        const qulonglong index = rows[row][column("index")].toULongLong();
        run.setPath(QDir(folder).filePath(
            QString("part-%1/%2").arg(index / 1000, 4, 10, QChar('0')).arg(name)));
    }
    return {run.filePath("profile.dat"), run.filePath("area.dat")};
}

// An input field gets its quantity and unit, a result column its label, and a column known as
// neither its own name, so there is always something to print.
QString quantityName(const QString &column) {
    static const std::pair<const char *, const char *> symbols[] = {{"corralradius", "R"},
                                                                    {"diffcoef", "D"}};
    if (const InputFieldFacts *facts = findInputField(column.toStdString())) {
        QString name = facts->quantity;
        for (const auto &[field, symbol] : symbols)
            if (column == field)
                name += QString(" ") + symbol;
        QString unit = QString(facts->unit);
        // Units are stored in plain characters: nm^2*s would read nm² s.
        unit.replace("^2", "²").replace("*", " ");
        return unit.isEmpty() ? name : name + " (" + unit + ")";
    }
    for (const StudyResult &r : studyResults)
        if (column == r.column || column == r.textColumn)
            return QString::fromUtf8(r.label);
    return column;
}

// Cuts at the last bracket, where quantityName puts the unit, so that a title can name the
// quantity alone.
QString quantityOf(const QString &column) {
    const QString name = quantityName(column);
    return name.contains(" (") ? name.left(name.lastIndexOf(" (")) : name;
}

// On failure the result is empty and error holds a sentence for the user; on success error is left
// as it was.
std::optional<StudyTable> readStudy(const QString &folder, QString &error) {
    QFile file(QDir(folder).filePath("summary.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "\"" + file.fileName() + "\" could not be opened: " + file.errorString() +
                ". Choose a folder that tarnwick-run wrote a study into.";
        return std::nullopt;
    }
    StudyTable study;
    study.folder = folder;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        error = "\"" + file.fileName() + "\" is empty.";
        return std::nullopt;
    }
    study.columns = lines[0].trimmed().split('\t');
    // The drawing code uses these columns without checking for them again. The index column is not
    // required, and runFiles does without it.
    for (const char *name : {"run", "status", "txtmarea", "txtm2area", "txtmostprob", "txtm2prob"})
        if (study.column(name) < 0) {
            error = "\"" + file.fileName() + "\", line 1: expected the column \"" + name +
                    "\" of a study summary.";
            return std::nullopt;
        }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split('\t');
        // Every row kept has as many fields as there are columns, so an index from column() that
        // is not negative is valid in each row.
        if (fields.size() != study.columns.size()) {
            error = "\"" + file.fileName() + "\", line " + QString::number(i + 1) + ": expected " +
                    QString::number(study.columns.size()) + " fields, found " +
                    QString::number(fields.size()) + ".";
            return std::nullopt;
        }
        // Takes off a carriage return at the line's end. Trimming the whole line before the split
        // would also drop trailing tabs, and a row with empty last fields would fail the count
        // above.
        fields.last() = fields.last().trimmed();
        study.rows.push_back(std::move(fields));
    }
    for (const char *name : parameters) {
        const int c = study.column(name);
        if (c < 0)
            continue;
        // Values are told apart as text, so 1 and 1.0 would count as two. A parameter with one
        // value throughout is not swept, and a study without rows has none swept.
        std::set<QString> values;
        for (const QStringList &row : study.rows)
            values.insert(row[c]);
        if (values.size() > 1)
            study.swept << name;
    }
    return study;
}

namespace {

// An empty figure of the study: its title over the study's folder name, and
// one axis rectangle below it.
QCPAxisRect *studyFigure(QCustomPlot &plot, const QString &title, const StudyTable &study,
                         const ViewOptions &options) {
    // Plottables and items go before the layout, because they are tied to axes that the layout
    // takes with it.
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    plot.setLocale(QLocale::c());
    plot.setFont(figureFont(options, TextRole::tick));
    auto *heading =
        new QCPTextElement(&plot, title + "\nthe runs in " + QDir(study.folder).dirName(),
                           figureFont(options, TextRole::title));
    // drawStudyRuns finds the heading by this name to add a hint to it.
    heading->setObjectName("title");
    plot.plotLayout()->addElement(0, 0, heading);
    auto *rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(1, 0, rect);
    for (QCPAxis *axis : {rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)}) {
        auto *ticker = new FigureTicker<QCPAxisTicker>;
        ticker->setAxis(axis);
        axis->setTicker(QSharedPointer<QCPAxisTicker>(ticker));
        axis->setLabelFont(figureFont(options, TextRole::label));
        axis->setTickLabelFont(figureFont(options, TextRole::tick));
        axis->grid()->setVisible(options.grid);
    }
    return rect;
}

// Said in the figure when every run drawn has the same result: no scale
// is made up for it.
void constantNote(QCustomPlot &plot, QCPAxisRect *rect, const QString &label, double value,
                  const ViewOptions &options) {
    auto *note = new QCPItemText(&plot);
    note->setObjectName("constantNote");
    note->setClipAxisRect(rect);
    // Placed by fractions of the axis rectangle, halfway across and a tenth of the way down, so
    // the note stays put whatever the axis ranges are.
    note->position->setType(QCPItemPosition::ptAxisRectRatio);
    note->position->setAxisRect(rect);
    note->position->setCoords(0.5, 0.1);
    note->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label is taken to end in its unit in brackets: "area (nm²)" is split into "area" and
    // "nm²", and the value goes between them.
    note->setText("the same for every run: " + label.section(" (", 0, 0) + " = " +
                  figureNumber(value) + " " + label.section(" (", 1).chopped(1));
    note->setFont(figureFont(options, TextRole::label));
    note->setBrush(QColor(255, 255, 255, 220));
    note->setPadding(QMargins(4, 2, 4, 2));
}

// Finds the row's number from its address, so row must refer to an element of study.rows and not
// to a copy. A row past the end of the missing list counts as present.
bool isMissing(const StudyTable &study, const QStringList &row) {
    const auto at = static_cast<std::size_t>(&row - study.rows.data());
    return at < study.missing.size() && study.missing[at];
}

// A grey × where a run whose folder is gone would be, one series for all.
QCPGraph *missingMark(QCustomPlot &plot, QCPAxis *x, QCPAxis *y) {
    // Made at the first missing run and found by name for later ones, so a study with all its
    // folders gets no such series.
    if (auto *marks = qobject_cast<QCPGraph *>(plottableNamed(plot, "missingRuns")))
        return marks;
    auto *marks = new QCPGraph(x, y);
    marks->setObjectName("missingRuns");
    marks->setName("run folder missing");
    marks->setLineStyle(QCPGraph::lsNone);
    marks->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCross, QPen(Qt::darkGray, 2), Qt::NoBrush, 12));
    return marks;
}

// The least and greatest of the results drawn, the last column of the table.
std::pair<double, double> resultRange(const ShownTable &table) {
    // Starting from the infinities leaves low above high for an empty table, so it cannot pass for
    // a constant result. A NaN changes neither bound, since comparisons with it are false.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const std::vector<double> &row : table.rows) {
        low = std::min(low, row.back());
        high = std::max(high, row.back());
    }
    return {low, high};
}

} // namespace

ShownTable drawStudy(QCustomPlot &plot, const StudyTable &study, int result,
                     const ViewOptions &options) {
    const StudyResult &shown = studyResults[result];
    QString title = QString("Study: ") + shown.label;
    if (!study.swept.isEmpty())
        title += " by " + quantityOf(study.swept[0]) +
                 (study.swept.size() > 1 ? " and " + quantityOf(study.swept[1]) : QString());
    QCPAxisRect *rect = studyFigure(plot, title, study, options);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    ShownTable table;
    // Nothing varies, so there is no axis to draw along: only the title stays, and the table is
    // empty. Past this point the study has at least two rows, which makes rows.front() below
    // valid.
    if (study.swept.isEmpty()) {
        rect->setVisible(false);
        return table;
    }
    const int status = study.column("status");
    const int value = study.column(shown);
    const int p1 = study.column(study.swept[0]);
    // With more swept parameters, the runs at the first value of the others.
    auto atFirstOfOthers = [&](const QStringList &row) {
        // Starts after the parameters that have an axis, so with one or two swept the answer is
        // always true. With a third, only runs whose text for it equals that of the study's first
        // row are drawn; that value need not be the smallest.
        for (qsizetype s = study.swept.size() > 1 ? 2 : 1; s < study.swept.size(); ++s) {
            const int c = study.column(study.swept[s]);
            if (row[c] != study.rows.front()[c])
                return false;
        }
        return true;
    };
    if (study.swept.size() == 1) {
        x->setLabel(quantityName(study.swept[0]));
        y->setLabel(shown.label);
        auto *line = new QCPGraph(x, y);
        line->setObjectName("studyLine");
        line->setName(shown.label);
        line->setPen(QPen(QColor(33, 110, 180), 1.6));
        line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
        table.columns << study.swept[0] << study.columns[value];
        for (const QStringList &row : study.rows) {
            if (row[status] != "completed" || !atFirstOfOthers(row))
                continue;
            // A missing run is marked at its place but left out of the line, and so out of the
            // table and the constant check.
            if (isMissing(study, row)) {
                missingMark(plot, x, y)->addData(numberOf(row[p1]), numberOf(row[value]));
                continue;
            }
            line->addData(numberOf(row[p1]), numberOf(row[value]));
            table.rows.push_back({numberOf(row[p1]), numberOf(row[value])});
        }
        line->rescaleAxes();
        // Widens the range about its middle so that the end points are not cut by the frame: 0 to
        // 100 becomes -5 to 105 along x.
        x->scaleRange(1.1);
        y->scaleRange(1.15);
        if (const auto [low, high] = resultRange(table); !table.rows.empty() && low == high) {
            // A single value gives no range of its own. A result of 20 is shown from about 18 to
            // 22, and the 1e-9 keeps the range open when the result is 0.
            y->setRange(low - 0.1 * std::abs(low) - 1e-9, high + 0.1 * std::abs(high) + 1e-9);
            constantNote(plot, rect, shown.label, low, options);
        }
        return table;
    }
    // Two parameters: a cell for each pair of values, labelled with the values.
    const int p2 = study.column(study.swept[1]);
    // Sorted by number, each value has its place as its cell index: 5, 10 and 50 become 0, 1 and
    // 2, evenly spaced whatever the gaps. Every run is counted, so a value whose runs all failed
    // still has its row or column of empty cells.
    std::map<double, QString> xs;
    std::map<double, QString> ys;
    for (const QStringList &row : study.rows) {
        xs.emplace(numberOf(row[p1]), row[p1]);
        ys.emplace(numberOf(row[p2]), row[p2]);
    }
    // v must be one of the keys. It is here, as the callers parse the same fields that filled the
    // maps.
    auto indexOf = [](const std::map<double, QString> &values, double v) {
        return static_cast<int>(std::distance(values.begin(), values.find(v)));
    };
    auto ticker = [](const std::map<double, QString> &values) {
        QSharedPointer<QCPAxisTickerText> t(new QCPAxisTickerText);
        int i = 0;
        for (const auto &[number, text] : values)
            t->addTick(i++, figureNumber(number));
        return t;
    };
    x->setLabel(quantityName(study.swept[0]));
    y->setLabel(quantityName(study.swept[1]));
    x->setTicker(ticker(xs));
    y->setTicker(ticker(ys));
    auto *map = new QCPColorMap(x, y);
    map->setObjectName("studyMap");
    map->setName(shown.label);
    map->data()->setSize(static_cast<int>(xs.size()), static_cast<int>(ys.size()));
    // The range runs between the centres of the outer cells, so with size - 1 as its end each cell
    // is centred on its whole number, where its tick is.
    map->data()->setRange(QCPRange(0, static_cast<double>(xs.size()) - 1),
                          QCPRange(0, static_cast<double>(ys.size()) - 1));
    // Comes after setSize, which allocates the cells. Cells that no completed run fills stay NaN
    // and are drawn transparent, so they cannot be taken for a result of 0.
    map->data()->fill(std::numeric_limits<double>::quiet_NaN());
    table.columns << study.swept[0] << study.swept[1] << study.columns[value];
    for (const QStringList &row : study.rows) {
        if (row[status] != "completed" || !atFirstOfOthers(row))
            continue;
        const double a = numberOf(row[p1]);
        const double b = numberOf(row[p2]);
        if (isMissing(study, row)) {
            missingMark(plot, x, y)->addData(indexOf(xs, a), indexOf(ys, b));
            continue;
        }
        // If two runs share a pair of values, the later one sets the cell's colour, while the
        // table lists both.
        map->data()->setCell(indexOf(xs, a), indexOf(ys, b), numberOf(row[value]));
        table.rows.push_back({a, b, numberOf(row[value])});
    }
    auto *scale = new QCPColorScale(&plot);
    scale->setObjectName("studyScale");
    plot.plotLayout()->addElement(1, 1, scale);
    scale->setLabel(shown.label);
    // Joined to the scale before the gradient and data range are set, so that the two share them
    // from here on.
    map->setColorScale(scale);
    QCPColorGradient gradient;
    gradient.clearColorStops();
    // Nine evenly spaced stops sample offsetColour from 0 to 1, and the gradient blends between
    // them; i = 2 sets the colour at 0.25.
    for (int i = 0; i <= 8; ++i)
        gradient.setColorStopAt(i / 8.0, offsetColour(i / 8.0));
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    scale->setGradient(gradient);
    // Each cell keeps one flat colour; blending would show values between runs that were never
    // calculated.
    map->setInterpolate(false);
    // With true the map goes through its cells again for the least and greatest value, rather than
    // relying on bounds kept since the NaN fill.
    map->rescaleDataRange(true);
    // Half a cell more on each side shows the outer cells whole: three values run from -0.5 to
    // 2.5.
    x->setRange(-0.5, static_cast<double>(xs.size()) - 0.5);
    y->setRange(-0.5, static_cast<double>(ys.size()) - 0.5);
    auto *group = new QCPMarginGroup(&plot);
    // A shared margin group keeps the colour scale level with the axes at top and bottom, whatever
    // room the labels need.
    rect->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    scale->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    scale->axis()->setTicker(QSharedPointer<QCPAxisTicker>(new FigureTicker<QCPAxisTicker>));
    scale->axis()->setLabelFont(figureFont(options, TextRole::label));
    scale->axis()->setTickLabelFont(figureFont(options, TextRole::tick));
    if (const auto [low, high] = resultRange(table); !table.rows.empty() && low == high) {
        // One colour for one value, on a scale of that value alone.
        map->setDataRange(QCPRange(low - 0.5, high + 0.5));
        scale->setVisible(false);
        // take() leaves an empty cell in the layout, and simplify() closes it so that the axes get
        // the width.
        plot.plotLayout()->take(scale);
        plot.plotLayout()->simplify();
        constantNote(plot, rect, shown.label, low, options);
    }
    return table;
}

// The entries of rows are indices into study.rows and must lie within it; their order sets the
// order of the legend and the styles.
ShownTable drawStudyRuns(QCustomPlot &plot, const StudyTable &study,
                         const std::vector<std::size_t> &rows, const ViewOptions &options) {
    QCPAxisRect *rect =
        studyFigure(plot, "Final area by offset of the runs chosen", study, options);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    x->setLabel("offset x of the nucleation point (nm)");
    y->setLabel("final area (nm²)");
    auto *legend = new QCPLegend;
    legend->setFont(figureFont(options, TextRole::tick));
    plot.plotLayout()->addElement(2, 0, legend);
    // Fills across before going down, four entries to a row: six runs make a row of four and a row
    // of two.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(4);
    legend->setBorderPen(Qt::NoPen);
    // With almost no stretch the legend's row gets little more than the height it needs, and the
    // axes take the rest.
    plot.plotLayout()->setRowStretchFactor(2, 0.001);
    ShownTable table{{"run", "xoffset (nm)", "final area (nm^2)"}, {}, {}};
    if (rows.empty()) {
        // Nothing to compare yet: what to do rather than empty axes.
        rect->setVisible(false);
        legend->setVisible(false);
        if (auto *title = plot.findChild<QCPTextElement *>("title"))
            title->setText(title->text() + "\nSelect runs in the table (Ctrl or Shift and a "
                                           "click) to compare their final areas.");
        return table;
    }
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        const std::size_t row = rows[static_cast<std::size_t>(i)];
        const DataFileRead<AreaData> read = readAreaFile(study.runFiles(row)[1].toStdString());
        // A run whose AreaFile cannot be read or holds no time is left out. Styles go by the place
        // in the selection, so the other runs keep theirs.
        if (!read.data || read.data->times.empty())
            continue;
        const AreaData &area = *read.data;
        auto *line = new QCPGraph(x, y);
        const QString name = study.rows[row][study.column("run")];
        line->setObjectName(name);
        line->setName(name);
        // Told apart by colour, marker and dash, each alone enough.
        const SeriesStyle style = seriesStyle(i);
        line->setPen(QPen(style.colour, 1.6, style.dash));
        line->setScatterStyle(QCPScatterStyle(style.marker, style.colour, 6));
        const std::size_t last = area.times.size() - 1;
        for (std::size_t o = 0; o < area.xoffsets.size(); ++o) {
            line->addData(area.xoffsets[o], area.areaAt(last, o));
            // The table holds numbers only, so the run column has the row's index, and the comment
            // added below ties that index to the run's name.
            table.rows.push_back({static_cast<double>(row), static_cast<double>(area.xoffsets[o]),
                                  area.areaAt(last, o)});
        }
        // The legend is named here because the plot's own one went with the layout that
        // studyFigure cleared.
        line->addToLegend(legend);
        table.comments << "run " + QString::number(row) + ": " + name;
    }
    plot.rescaleAxes();
    // Areas are compared from zero. Scaling about the lower end then adds room at the top only: a
    // greatest area of 200 gives 0 to 220.
    y->setRangeLower(0);
    y->scaleRange(1.1, y->range().lower);
    return table;
}

} // namespace tarnwick
