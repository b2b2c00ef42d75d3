#pragma once

#include "dataset/RunArrays.h"
#include "model/RunParameters.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// A file that could not be written; the message names the file and the
// library's reason.
struct NetcdfFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A run as one self-describing NetCDF-4 file with the variables of the
// Python module's Dataset: radius(xoffset, theta, time) in nm,
// area(xoffset, time) in nm2, final_area(xoffset), weighted_area(xoffset),
// CF-1.10 units and long names, the parameters and results as attributes.
// Dimensions time first, as CF orders them: radius(time, xoffset, theta),
// area(time, xoffset). Written offset by offset as the run goes, compressed,
// in chunks of about a megabyte that hold one offset's directions for a
// stretch of times, so that one offset reads without the rest; made durable
// about once a second, with the offsets written so far in the attribute
// offsets_written and outcome "incomplete" until the run ends.
class NetcdfRunFile {
  public:
    // Creates the file, a new one: a name that exists is refused, so that
    // nothing is written through a link. history is the line that made it,
    // e.g. the command. A failure closes the file.
    NetcdfRunFile(const std::string &path, const RunParameters &p, const FieldTexts &normalised,
                  bool withRadius, const std::string &history);
    ~NetcdfRunFile();
    NetcdfRunFile(const NetcdfRunFile &) = delete;
    NetcdfRunFile &operator=(const NetcdfRunFile &) = delete;

    // Offsets in order, from 0.
    void writeOffset(const OffsetArrays &offset);
    // After a completed run: the weighted areas and the results; closes the file.
    void finish(const RunRecord &record);
    // After an aborted run: closes the file with what it holds, marked so.
    void finishAborted();

  private:
    void check(int status);
    void close();
    // Makes the offsets written so far durable, and says how many they are.
    void syncOffsetsWritten();

    std::string path_;
    RunSelection selection_;
    bool withRadius_;
    int ncid_ = -1;
    int radiusVar_ = -1, areaVar_ = -1, finalVar_ = -1, weightedVar_ = -1;
    int thetaVar_ = -1, timeVar_ = -1;
    bool coordinatesWritten_ = false;
    std::size_t offsetsWritten_ = 0;
    std::chrono::steady_clock::time_point lastSync_ = std::chrono::steady_clock::now();
};

// Numbers over the grid of a parameter study: each swept parameter a
// dimension and its coordinate, each result a variable over all of them
// (the last axis varying fastest, NaN where a run has no result), the
// parameters not swept as global attributes.
struct GridTable {
    struct Axis {
        std::string name, units, longName;
        std::vector<double> values;
    };
    struct Variable {
        std::string name, units, longName;
        std::vector<double> values; // one per grid point
    };
    std::vector<Axis> axes;
    std::vector<Variable> variables;
    std::vector<std::pair<std::string, double>> parameters;
    std::string title;
    std::string history;
};

// Writes the table as NetCDF-4 under a temporary name beside path, then
// renames it, so that a file of that name is always complete.
void writeGridNetcdf(const std::string &path, const GridTable &table);

} // namespace tarnwick
