#pragma once

#include "output/ResultFields.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCustomPlot;

namespace tarnwick {

struct ShownTable;
struct ViewOptions;

// The results a study can be drawn by: their columns of full-precision
// numbers, the result field's column of three digits, and how they read.
struct StudyResult {
    const char *column;
    const char *textColumn;
    const char *label;
};
constexpr StudyResult studyResultOf(const ResultFieldFacts &r) {
    return {r.columnName, r.textName, r.caption};
}
// The areas first.
inline constexpr StudyResult studyResults[] = {
    studyResultOf(resultFields[1]),
    studyResultOf(resultFields[3]),
    studyResultOf(resultFields[0]),
    studyResultOf(resultFields[2]),
};

// A study folder of tarnwick-run: summary.tsv, one row per run of the grid,
// and a folder of data files per run.
struct StudyTable {
    QString folder;
    QStringList columns;           // as the header of summary.tsv names them
    std::vector<QStringList> rows; // one per run, the fields as written
    QStringList swept;             // parameters with more than one value, in column order
    std::vector<bool> missing;     // by row: the run's folder is gone

    int column(const QString &name) const { return static_cast<int>(columns.indexOf(name)); }
    // A result's column of full numbers; the texts' column in a summary without it.
    int column(const StudyResult &result) const {
        const int full = column(result.column);
        return full >= 0 ? full : column(result.textColumn);
    }
    // The run's data files, ProfileFile first.
    QStringList runFiles(std::size_t row) const;
};

// A column of summary.tsv as a reader says it, in words with its unit:
// "corral radius R (nm)", "largest final area (nm²)"; other names as they are.
QString quantityName(const QString &column);
// The same without its unit: "corral radius R".
QString quantityOf(const QString &column);

// Reads DIR/summary.tsv; the reason in error when it cannot.
std::optional<StudyTable> readStudy(const QString &folder, QString &error);

// A result of the completed runs against the swept parameter (a line) or
// the first two (a heat map); plottables "studyLine" or "studyMap".
ShownTable drawStudy(QCustomPlot &plot, const StudyTable &study, int result,
                     const ViewOptions &options);

// The final area by offset of the chosen runs (rows of the study), one
// curve each, named by the run, for comparison.
ShownTable drawStudyRuns(QCustomPlot &plot, const StudyTable &study,
                         const std::vector<std::size_t> &rows, const ViewOptions &options);

} // namespace tarnwick
