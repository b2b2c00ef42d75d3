#pragma once

#include "app/results/RunResults.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class QChart;

namespace tarnwick {

// The numbers a view draws, column by column, as its CSV export writes them.
struct ShownTable {
    QStringList columns;
    std::vector<std::vector<double>> rows;
};

// One view of a run: a chart (owned by the caller) and the table it draws.
struct ResultView {
    QChart *chart = nullptr;
    ShownTable table;
};

// Each view is built from the run's tables alone, so that tests can look at
// a chart without a window. Series carry object names: "finalArea" and
// "largest"; "weightedArea" and "largest"; "xoffset = N" for the area over
// time; "outline", "corral" and "nucleation" for the shape.
ResultView finalAreaView(const RunResults &run);
ResultView weightedAreaView(const RunResults &run);
ResultView areaOverTimeView(const RunResults &run);
// The aggregate of one offset (a section of the ProfileFile) at one of its
// saved times, to scale inside the corral.
ResultView shapeView(const RunResults &run, std::size_t section, std::size_t timeIndex);

// The colour of an offset in the area over time, by its share 0 .. 1 of the
// offsets: dark blue through green to yellow, told apart without a legend.
QColor offsetColour(double share);

// Comma-separated, one header line, numbers with a decimal point.
QString csvText(const ShownTable &table);

} // namespace tarnwick
