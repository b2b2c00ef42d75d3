#pragma once

#include "app/results/RunResults.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class QCustomPlot;
class QCPAbstractPlottable;

namespace tarnwick {

// The numbers a view draws, column by column, as its CSV export writes them,
// with the run's parameters for the file that describes them.
struct ShownTable {
    QStringList columns;
    std::vector<std::vector<double>> rows;
    QStringList comments;
};

// How a view is drawn besides its data.
struct ViewOptions {
    int offset = 0;              // the offset chosen in any view, nm
    bool grid = true;            // grid lines at the ticks
    bool logTime = false;        // the area over time on a logarithmic time axis
    bool fromZero = false;       // value axes from 0 rather than fitted to the data
    bool relativeColour = false; // the heat map as the difference from the mean at each time
    double time = -1;            // the time chosen (the shape's), s; below 0 none
    double fontPt = 0;           // text size for print, pt; 0: the screen's sizes
    QString fontFamily;          // empty: the window's
    bool titles = true;          // the title and the run's caption drawn in
};

// Each view clears the figure and draws the run into it, so that tests can
// look at a figure without a window; it returns the table drawn. Plottables
// carry object names: "finalArea" and "largest"; "weightedArea", "largest"
// and "probability"; "xoffset = N", "chosen", "heatMap" and "growthStops"
// for the area over time; "outline", "corral", "halfWall" and "nucleation"
// for the shape.
ShownTable drawFinalArea(QCustomPlot &plot, const RunResults &run, const ViewOptions &options);
ShownTable drawWeightedArea(QCustomPlot &plot, const RunResults &run, const ViewOptions &options);
ShownTable drawAreaOverTime(QCustomPlot &plot, const RunResults &run, const ViewOptions &options);
// The aggregate of one offset (a section of the ProfileFile) at one of its
// saved times, to scale inside the corral.
ShownTable drawShape(QCustomPlot &plot, const RunResults &run, std::size_t section,
                     std::size_t timeIndex, const ViewOptions &options);

// Moves the marks of the chosen time ("chosenTime…") to this time, s.
void moveChosenTime(QCustomPlot &plot, double seconds);

// The plottable of that object name, or null.
QCPAbstractPlottable *plottableNamed(QCustomPlot &plot, const QString &name);

// "R = 10 nm, run of 2026-12-20", the run a figure shows.
QString runCaption(const RunResults &run);
// The file's "yy/m/d" as an ISO date; the text as it is when it is not one.
QString isoDate(const std::string &fileDate);

// The first saved time at which each offset's area reaches its final value;
// empty without an AreaFile.
std::vector<double> growthStopTimes(const AreaData &area);

// The colour of a share 0 .. 1 of a scale: dark blue through green to yellow.
QColor offsetColour(double share);

// Comma-separated, as pandas.read_csv(path) reads it with no options: one
// header line naming each column with its unit, then the numbers, every
// digit kept, with a decimal point.
QString csvText(const ShownTable &table);
// What the table shows (the run, its files and parameters), a line each,
// for the file beside the CSV.
QString aboutText(const ShownTable &table);
// That file's name: "final-area.csv" is described in "final-area.about.txt".
QString aboutFileName(const QString &csvFile);

} // namespace tarnwick
