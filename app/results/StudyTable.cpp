#include "app/results/StudyTable.h"

#include "app/results/ResultCharts.h"
#include "common/Conversions.h"
#include "output/DataFileReader.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <set>

namespace tarnwick {
namespace {

const char *const parameters[] = {"corralradius", "diffcoef",    "conc",      "refillflux", "tinc",
                                  "tmax",         "xtaldensity", "savetheta", "savetime"};

double numberOf(const QString &text) {
    return toNumber(text.trimmed().toStdString());
}

} // namespace

QStringList StudyTable::runFiles(std::size_t row) const {
    const QDir run(QDir(folder).filePath(rows[row][column("run")]));
    return {run.filePath("profile.dat"), run.filePath("area.dat")};
}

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
    for (const char *name : {"run", "status", "txtmarea", "txtm2area", "txtmostprob", "txtm2prob"})
        if (study.column(name) < 0) {
            error = "\"" + file.fileName() + "\", line 1: expected the column \"" + name +
                    "\" of a study summary.";
            return std::nullopt;
        }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split('\t');
        if (fields.size() != study.columns.size()) {
            error = "\"" + file.fileName() + "\", line " + QString::number(i + 1) + ": expected " +
                    QString::number(study.columns.size()) + " fields, found " +
                    QString::number(fields.size()) + ".";
            return std::nullopt;
        }
        fields.last() = fields.last().trimmed();
        study.rows.push_back(std::move(fields));
    }
    for (const char *name : parameters) {
        const int c = study.column(name);
        if (c < 0)
            continue;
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
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    plot.setLocale(QLocale::c());
    auto *heading = new QCPTextElement(&plot, title + "\nstudy " + QDir(study.folder).dirName(),
                                       QFont(plot.font().family(), 11, QFont::Bold));
    heading->setObjectName("title");
    plot.plotLayout()->addElement(0, 0, heading);
    auto *rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(1, 0, rect);
    for (QCPAxis *axis : {rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)}) {
        axis->setNumberFormat("gbd");
        axis->grid()->setVisible(options.grid);
    }
    return rect;
}

} // namespace

ShownTable drawStudy(QCustomPlot &plot, const StudyTable &study, int result,
                     const ViewOptions &options) {
    const StudyResult &shown = studyResults[result];
    QString title = QString("Study: ") + shown.label;
    if (!study.swept.isEmpty())
        title += " by " + study.swept.mid(0, 2).join(" and ");
    QCPAxisRect *rect = studyFigure(plot, title, study, options);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    ShownTable table;
    if (study.swept.isEmpty()) {
        rect->setVisible(false);
        return table;
    }
    const int status = study.column("status");
    const int value = study.column(shown);
    const int p1 = study.column(study.swept[0]);
    // With more swept parameters, the runs at the first value of the others.
    auto atFirstOfOthers = [&](const QStringList &row) {
        for (qsizetype s = study.swept.size() > 1 ? 2 : 1; s < study.swept.size(); ++s) {
            const int c = study.column(study.swept[s]);
            if (row[c] != study.rows.front()[c])
                return false;
        }
        return true;
    };
    if (study.swept.size() == 1) {
        x->setLabel(study.swept[0]);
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
            line->addData(numberOf(row[p1]), numberOf(row[value]));
            table.rows.push_back({numberOf(row[p1]), numberOf(row[value])});
        }
        line->rescaleAxes();
        x->scaleRange(1.1);
        y->scaleRange(1.15);
        return table;
    }
    // Two parameters: a cell for each pair of values, labelled with the values.
    const int p2 = study.column(study.swept[1]);
    std::map<double, QString> xs;
    std::map<double, QString> ys;
    for (const QStringList &row : study.rows) {
        xs.emplace(numberOf(row[p1]), row[p1]);
        ys.emplace(numberOf(row[p2]), row[p2]);
    }
    auto indexOf = [](const std::map<double, QString> &values, double v) {
        return static_cast<int>(std::distance(values.begin(), values.find(v)));
    };
    auto ticker = [](const std::map<double, QString> &values) {
        QSharedPointer<QCPAxisTickerText> t(new QCPAxisTickerText);
        int i = 0;
        for (const auto &[number, text] : values)
            t->addTick(i++, text.trimmed());
        return t;
    };
    x->setLabel(study.swept[0]);
    y->setLabel(study.swept[1]);
    x->setTicker(ticker(xs));
    y->setTicker(ticker(ys));
    auto *map = new QCPColorMap(x, y);
    map->setObjectName("studyMap");
    map->setName(shown.label);
    map->data()->setSize(static_cast<int>(xs.size()), static_cast<int>(ys.size()));
    map->data()->setRange(QCPRange(0, static_cast<double>(xs.size()) - 1),
                          QCPRange(0, static_cast<double>(ys.size()) - 1));
    map->data()->fill(std::numeric_limits<double>::quiet_NaN());
    table.columns << study.swept[0] << study.swept[1] << study.columns[value];
    for (const QStringList &row : study.rows) {
        if (row[status] != "completed" || !atFirstOfOthers(row))
            continue;
        const double a = numberOf(row[p1]);
        const double b = numberOf(row[p2]);
        map->data()->setCell(indexOf(xs, a), indexOf(ys, b), numberOf(row[value]));
        table.rows.push_back({a, b, numberOf(row[value])});
    }
    auto *scale = new QCPColorScale(&plot);
    scale->setObjectName("studyScale");
    plot.plotLayout()->addElement(1, 1, scale);
    scale->setLabel(shown.label);
    map->setColorScale(scale);
    QCPColorGradient gradient;
    gradient.clearColorStops();
    for (int i = 0; i <= 8; ++i)
        gradient.setColorStopAt(i / 8.0, offsetColour(i / 8.0));
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    scale->setGradient(gradient);
    map->setInterpolate(false);
    map->rescaleDataRange(true);
    x->setRange(-0.5, static_cast<double>(xs.size()) - 0.5);
    y->setRange(-0.5, static_cast<double>(ys.size()) - 0.5);
    auto *group = new QCPMarginGroup(&plot);
    rect->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    scale->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    return table;
}

ShownTable drawStudyRuns(QCustomPlot &plot, const StudyTable &study,
                         const std::vector<std::size_t> &rows, const ViewOptions &options) {
    QCPAxisRect *rect =
        studyFigure(plot, "Final area by offset of the runs chosen", study, options);
    QCPAxis *x = rect->axis(QCPAxis::atBottom);
    QCPAxis *y = rect->axis(QCPAxis::atLeft);
    x->setLabel("xoffset (nm)");
    y->setLabel("final area (nm²)");
    auto *legend = new QCPLegend;
    plot.plotLayout()->addElement(2, 0, legend);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(4);
    legend->setBorderPen(Qt::NoPen);
    plot.plotLayout()->setRowStretchFactor(2, 0.001);
    ShownTable table{{"run", "xoffset (nm)", "final area (nm^2)"}, {}, {}};
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        const std::size_t row = rows[static_cast<std::size_t>(i)];
        const DataFileRead<AreaData> read = readAreaFile(study.runFiles(row)[1].toStdString());
        if (!read.data || read.data->times.empty())
            continue;
        const AreaData &area = *read.data;
        auto *line = new QCPGraph(x, y);
        const QString name = study.rows[row][study.column("run")];
        line->setObjectName(name);
        line->setName(name);
        line->setPen(QPen(offsetColour(n > 1 ? 0.9 * i / (n - 1) : 0), 1.6));
        const std::size_t last = area.times.size() - 1;
        for (std::size_t o = 0; o < area.xoffsets.size(); ++o) {
            line->addData(area.xoffsets[o], area.areaAt(last, o));
            table.rows.push_back({static_cast<double>(row), static_cast<double>(area.xoffsets[o]),
                                  area.areaAt(last, o)});
        }
        line->addToLegend(legend);
        table.comments << "run " + QString::number(row) + ": " + name;
    }
    plot.rescaleAxes();
    y->setRangeLower(0);
    y->scaleRange(1.1, y->range().lower);
    return table;
}

} // namespace tarnwick
