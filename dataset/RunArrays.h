#pragma once

// The one place the Python module and the NetCDF output meet the core: a run
// carried out on the engine's one path, its offsets handed over in order as
// arrays of numbers, and, when asked for, the window's two data files.

#include "model/OffsetSweep.h"
#include "model/RunParameters.h"
#include "output/Calculation.h"
#include "output/ProfileIndex.h"
#include "output/ProfileSection.h"
#include "output/ResultSummary.h"
#include "output/RunRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// Which steps and directions a run keeps, as ProfileFile keeps them: the
// columns are step 1 and every later saved step; the rows are the written
// directions, of which the saved ones hold a radius in every column and the
// others in the first only. AreaFile has a row for every saved step.
struct RunSelection {
    std::vector<int> steps;               // the columns, ascending
    std::vector<bool> areaSaved;          // by column: AreaFile holds it
    std::vector<std::int16_t> directions; // the written rows, ascending
    std::vector<bool> grownRow;           // by row: holds every column
    std::size_t columnCount() const { return steps.size(); }
    std::size_t rowCount() const { return directions.size(); }
};

RunSelection runSelection(const RunParameters &p);

// One offset grown, in the selection of the run.
struct OffsetArrays {
    std::int16_t xoffset = 0;
    std::vector<float> columnTimes; // s, by column
    std::vector<float> rowTheta;    // rad, by row
    std::vector<double> radius;     // nm, row after row; NaN where not kept
    std::vector<float> stepTimes;   // s, every step
    std::vector<double> totalArea;  // nm^2, every step

    double finalArea() const { return totalArea.back(); }
};

// A file the run could not create or write; the message names it.
struct DataFileFault {
    std::string message;
};

// A run in memory on the engine's one path (output/Calculation): the same
// admission, sweep, stop and data files as the window's, with each offset
// handed over in order as arrays.
struct MemoryRun {
    bool keepRadius = true;
    bool assumeFits = false; // data files that may not fit the disk are written anyway
    // Also writes ProfileFile and AreaFile as the window does; empty for none.
    std::string profilePath;
    std::string areaPath;
    // Each offset once it and all before it are grown, on the sweep's own
    // thread; an exception from it ends the run and comes out of runArrays.
    std::function<void(const OffsetArrays &)> offsetReady;
};

// Carries out the admitted run with carryOut, the hooks following and
// stopping it. A file that cannot be written throws DataFileFault; an
// aborted run's files are left as the window leaves them.
CalculationResult runArrays(const RunPlan &plan, const MemoryRun &run, CalculationHooks &hooks);

// The names, units (UDUNITS) and long names of a run's coordinates and
// variables, as the Python Dataset and the NetCDF file carry them.
struct VariableInfo {
    const char *name;
    const char *units;
    const char *longName;
};
inline constexpr VariableInfo runVariables[] = {
    {"xoffset", "nm", "distance of the nucleation point from the corral centre"},
    {"theta", "rad", "direction of growth from the nucleation point, 0 toward the corral centre"},
    {"time", "s", "time since growth began"},
    {"step", "1", "step of the run, from 1"},
    {"radius", "nm", "aggregate radius along the direction"},
    {"area", "nm2", "total aggregate area"},
    {"final_area", "nm2", "total aggregate area at the time allowed"},
    {"weighted_area", "nm3", "final area weighted by the annulus of the offset"},
};
const VariableInfo &variableInfo(const char *name);

inline constexpr const char *runConventions = "CF-1.10";
inline constexpr const char *runTitle = "Growth of an aggregate in a circular corral";

// The results of a run from its final areas (nm^2, by offset from 0), as the
// window finds them.
using Summary = FinalAreaSummary;
Summary summarise(const std::vector<double> &finalArea);

// The window's data files read back through the core's reader, in the
// arrays of a run: radius[xoffset][row][column] with NaN where a row holds
// no radius; area[xoffset][column] with NaN at a column AreaFile has no row
// for. Either file may be left out (an empty name). Throws DataFileFault
// with the file and line of the first line that is off. With lazyRadius, the
// radii are not read: sections finds each offset's section in ProfileFile,
// and sectionRadii reads one, checking its lines then.
struct FileArrays {
    // The header's texts: date, then the seven parameters in window order.
    std::vector<std::string> header;
    std::vector<int> xoffsets;
    std::vector<double> theta; // rad
    std::vector<double> time;  // s
    std::vector<double> radius;
    std::vector<double> area;
    bool hasRadius = false;
    bool hasArea = false;
    std::string abortNote;                        // empty unless the run of ProfileFile was aborted
    std::string cutNote;                          // empty unless ProfileFile was cut short
    RunRecord record;                             // the results, as the files hold them
    std::shared_ptr<const ProfileIndex> sections; // with lazyRadius
};
FileArrays readDataFiles(const std::string &profilePath, const std::string &areaPath,
                         bool lazyRadius = false);
// The radii of the offset at index x, row after row, NaN where a row holds
// none; the directions and times must be those of xoffset 0.
std::vector<double> sectionRadii(const ProfileIndex &sections, std::size_t x,
                                 const std::vector<double> &theta, const std::vector<double> &time);

// The nine parameters in the order of the window's fields.
struct FieldInfo {
    std::string name;                // e.g. "corralradius"
    std::string label;               // as the window's label reads, e.g. "Corral Radius"
    std::string startUp;             // the text every start shows
    std::vector<std::string> limits; // one sentence each
    std::string quantity;            // what it sets, e.g. "corral radius"
    std::string unit;                // e.g. "nm"; empty for a count
};
std::vector<FieldInfo> fieldTable();

// The nine texts, window order, as the window judges and normalises them.
struct JudgedFields {
    std::optional<std::string> refusal; // why a run may not start, in the window's words
    std::size_t refusedField = 0;       // the field it is about, window order
    FieldTexts normalised;
    std::vector<std::string> normalisedTexts; // the same, window order
    std::vector<double> values;               // their numbers, window order
};
JudgedFields judgeFields(const std::vector<std::string> &typed);
// Within the limits only.
RunParameters parametersOf(const FieldTexts &normalised);

// The threads a run takes when not told: TARNWICK_THREADS, else the cores.
int defaultThreads();

// Bytes of the arrays a run in memory hands its caller: area and, with
// keepRadius, radius, both of every offset.
double arraysBytes(const RunParameters &p, bool keepRadius);

// A run in memory judged as the window judges its runs, its arrays counted
// too: the threads it takes (0 for the machine's choice), or why it may not
// start, with the sizes.
struct MemoryAdmission {
    std::optional<RunPlan> plan; // when admitted
    std::optional<std::string> refusal;
    double radiusBytes = 0; // what leaving out the radii saves, when memory refuses
};
MemoryAdmission admitMemoryRun(const FieldTexts &normalised, int threads, bool keepRadius);

// A number as the files print it, read back: the coordinates (theta, time)
// carry the files' seven digits, so that they compare and select as shown.
double printedValue(float value);

// The program's version, as "tarnwick-run --version" prints it.
std::string programVersion();

} // namespace tarnwick
