/*
 * Writes two kinds of NetCDF-4 file through the functions reached by netcdf(). NetcdfRunFile keeps
 * one file open for a whole run: the constructor defines the layout, writeOffset fills one offset
 * after another, and finish or finishAborted records the outcome and closes. Its shared state is
 * ncid_, where -1 means closed; whatever closes the file resets it, so that no handle is closed
 * twice. writeGridNetcdf stands apart and does everything in one call, under a temporary name that
 * it renames at the end. A failed library call becomes a NetcdfFault in both.
 */
#include "dataset/NetcdfFile.h"

#include "common/Conversions.h"
#include "dataset/NetcdfLibrary.h"
#include "model/InputFields.h"
#include "output/ResultFields.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <netcdf.h>
#include <unistd.h>

namespace tarnwick {
namespace {

// The radii repeat a great deal: the fastest level packs them as tightly as
// the higher ones, in half the time.
constexpr int deflateLevel = 1;
// A chunk holds one offset, all its directions and as many times as make
// about a megabyte: one offset reads whole chunks and nothing of the others,
// and reading everything with dask takes some thousand chunks, not millions.
constexpr double chunkBytes = 1024.0 * 1024;
// What was written is made durable at most once a second, so that a run
// killed outright leaves the offsets until then readable.
constexpr auto syncInterval = std::chrono::seconds(1);

// Length of a chunk along time for 8-byte values over rows directions: 360 rows take 2880 bytes a
// time, so 1048576 / 2880 gives 364 times. The result stays between 1 and columns, since the
// library refuses a chunk length of 0 and one longer than a fixed dimension. Both arguments may be
// 0 and then count as 1, which avoids a division by zero and keeps the bounds of clamp in order.
std::size_t timesPerChunk(std::size_t columns, std::size_t rows) {
    const double fit =
        std::floor(chunkBytes / (8.0 * static_cast<double>(std::max<std::size_t>(rows, 1))));
    return std::clamp<std::size_t>(static_cast<std::size_t>(fit), 1,
                                   std::max<std::size_t>(columns, 1));
}

// The library's reason; for a failed write, which its HDF5 layer reports
// only as "HDF error", the system's reason the write left behind.
std::string reasonOf(int status) {
    // Read first, before another call can overwrite it. Just the four storage errors below (disk
    // full, file too large, quota, input/output) take precedence; with any other errno the
    // library's own text is used.
    const int error = errno;
    if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO)
        return std::strerror(error);
    return netcdf().strerror(status);
}

// For code that owns its handle elsewhere: it throws but closes nothing. Inside NetcdfRunFile the
// member of the same name hides it.
void check(int status, const std::string &path) {
    if (status != NC_NOERR)
        throw NetcdfFault(path + ": " + reasonOf(status));
}

// The length is passed explicitly, so the attribute holds the characters without a terminating
// zero. With NC_GLOBAL as var it belongs to the file instead of a variable.
void putText(int ncid, int var, const char *name, const std::string &value,
             const std::string &path) {
    check(netcdf().put_att_text(ncid, var, name, value.size(), value.c_str()), path);
}

void putNumber(int ncid, int var, const char *name, double value, const std::string &path) {
    check(netcdf().put_att_double(ncid, var, name, NC_DOUBLE, 1, &value), path);
}

// What every file of the program says of itself.
void putOrigin(int ncid, const std::string &title, const std::string &history,
               const std::string &path) {
    putText(ncid, NC_GLOBAL, "Conventions", runConventions, path);
    putText(ncid, NC_GLOBAL, "title", title, path);
    putText(ncid, NC_GLOBAL, "source", "Tarnwick " + programVersion(), path);
    putText(ncid, NC_GLOBAL, "history", history, path);
    putText(ncid, NC_GLOBAL, "tarnwick_version", programVersion(), path);
}

} // namespace

// A file that failed is closed at once: the library keeps an open one to
// the program's end, where closing it on a full disk has crashed.
void NetcdfRunFile::check(int status) {
    if (status == NC_NOERR)
        return;
    // Composed before close(), whose own calls could change the errno that reasonOf reads.
    // Afterwards ncid_ is -1, so the object can write nothing more.
    const std::string reason = path_ + ": " + reasonOf(status);
    close();
    throw NetcdfFault(reason);
}

// Everything that needs define mode comes first: dimensions, variables, then attributes, up to
// enddef. After it only the coordinates already known, xoffset and step, are written; theta and
// time wait for the first writeOffset, which brings their values. NC_NOCLOBBER makes create fail
// on an existing name.
NetcdfRunFile::NetcdfRunFile(const std::string &path, const RunParameters &p,
                             const FieldTexts &normalised, bool withRadius,
                             const std::string &history)
    : path_(path), selection_(runSelection(p)), withRadius_(withRadius) {
    check(netcdf().create(path.c_str(), NC_NOCLOBBER | NC_NETCDF4, &ncid_));
    const std::size_t offsets = static_cast<std::size_t>(p.offsetCount);
    const std::size_t rows = selection_.rowCount();
    const std::size_t columns = selection_.columnCount();

    // Time first, as CF orders the dimensions (T, then the others), so that
    // cdo and the other common tools read every variable.
    int xDim = 0, thetaDim = 0, timeDim = 0;
    check(netcdf().def_dim(ncid_, "time", columns, &timeDim));
    check(netcdf().def_dim(ncid_, "xoffset", offsets, &xDim));
    check(netcdf().def_dim(ncid_, "theta", rows, &thetaDim));

    const auto text = [&](int var, const char *name, const std::string &value) {
        putText(ncid_, var, name, value, path_);
    };
    const auto number = [&](int var, const char *name, double value) {
        putNumber(ncid_, var, name, value, path_);
    };
    // Takes units and long name from variableInfo by the variable's name, so the name given here
    // must be one it knows.
    const auto describe = [&](int var, const char *name) {
        const VariableInfo &v = variableInfo(name);
        text(var, "units", v.units);
        text(var, "long_name", v.longName);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto compressed = [&](int var) {
        // The first 1 turns on the shuffle filter, which groups bytes of equal rank across the
        // values so that they pack better; the second turns on deflate itself.
        check(netcdf().def_var_deflate(ncid_, var, 1, 1, deflateLevel));
    };

    // Coordinates have no missing values, so no fill value either.
    int xVar = 0;
    check(netcdf().def_var(ncid_, "time", NC_DOUBLE, 1, &timeDim, &timeVar_));
    check(netcdf().def_var_fill(ncid_, timeVar_, NC_NOFILL, nullptr));
    describe(timeVar_, "time");
    text(timeVar_, "axis", "T");
    check(netcdf().def_var(ncid_, "xoffset", NC_INT, 1, &xDim, &xVar));
    check(netcdf().def_var_fill(ncid_, xVar, NC_NOFILL, nullptr));
    describe(xVar, "xoffset");
    check(netcdf().def_var(ncid_, "theta", NC_DOUBLE, 1, &thetaDim, &thetaVar_));
    check(netcdf().def_var_fill(ncid_, thetaVar_, NC_NOFILL, nullptr));
    describe(thetaVar_, "theta");
    // The step of each time, to select by exactly: an auxiliary coordinate.
    int stepVar = 0;
    check(netcdf().def_var(ncid_, "step", NC_INT, 1, &timeDim, &stepVar));
    check(netcdf().def_var_fill(ncid_, stepVar, NC_NOFILL, nullptr));
    describe(stepVar, "step");

    // Without radii the variable is not defined at all and radiusVar_ stays -1; writeOffset tests
    // the same flag before it uses the id.
    if (withRadius) {
        const int dims[] = {timeDim, xDim, thetaDim};
        check(netcdf().def_var(ncid_, "radius", NC_DOUBLE, 3, dims, &radiusVar_));
        // One length per dimension, in the order of dims: times, a single offset, all directions.
        const std::size_t chunk[] = {timesPerChunk(columns, rows), 1,
                                     std::max<std::size_t>(rows, 1)};
        check(netcdf().def_var_chunking(ncid_, radiusVar_, NC_CHUNKED, chunk));
        compressed(radiusVar_);
        // Offsets never reached in a run that stops early read back as NaN, not as a plausible
        // number. The same holds for the areas below.
        check(netcdf().def_var_fill(ncid_, radiusVar_, NC_FILL, &nan));
        describe(radiusVar_, "radius");
        text(radiusVar_, "coordinates", "step");
    }
    const int areaDims[] = {timeDim, xDim};
    check(netcdf().def_var(ncid_, "area", NC_DOUBLE, 2, areaDims, &areaVar_));
    // One value per time here, so up to 131072 times fit in a chunk.
    const std::size_t areaChunk[] = {timesPerChunk(columns, 1), 1};
    check(netcdf().def_var_chunking(ncid_, areaVar_, NC_CHUNKED, areaChunk));
    compressed(areaVar_);
    check(netcdf().def_var_fill(ncid_, areaVar_, NC_FILL, &nan));
    describe(areaVar_, "area");
    text(areaVar_, "coordinates", "step");
    check(netcdf().def_var(ncid_, "final_area", NC_DOUBLE, 1, &xDim, &finalVar_));
    check(netcdf().def_var_fill(ncid_, finalVar_, NC_FILL, &nan));
    describe(finalVar_, "final_area");
    check(netcdf().def_var(ncid_, "weighted_area", NC_DOUBLE, 1, &xDim, &weightedVar_));
    check(netcdf().def_var_fill(ncid_, weightedVar_, NC_FILL, &nan));
    describe(weightedVar_, "weighted_area");

    putOrigin(ncid_, runTitle, history, path_);
    // Each input field becomes a numeric attribute under its own name, parsed from the normalised
    // text; toNumber would store 0 for a text that is not numeric.
    for (const InputFieldFacts &f : inputFields)
        number(NC_GLOBAL, f.name, toNumber(normalised.*f.text));
    // Until the run ends: a file left by a killed run says so.
    text(NC_GLOBAL, "outcome", "incomplete");
    // Defined now, with the type and length it keeps, so that syncOffsetsWritten can overwrite it
    // during the run without going back to define mode.
    const int none = 0;
    check(netcdf().put_att_int(ncid_, NC_GLOBAL, "offsets_written", NC_INT, 1, &none));
    check(netcdf().enddef(ncid_));

    std::vector<int> xoffsets(offsets);
    for (std::size_t i = 0; i < offsets; ++i)
        xoffsets[i] = static_cast<int>(i);
    // Skipped when empty, as data() of an empty vector may be null; the same goes for the steps.
    if (offsets > 0)
        check(netcdf().put_var_int(ncid_, xVar, xoffsets.data()));
    if (columns > 0)
        check(netcdf().put_var_int(ncid_, stepVar, selection_.steps.data()));
}

// Reached with an open file when neither finish nor finishAborted ran: the outcome then stays
// "incomplete". The status of closing is dropped, since a destructor must not throw.
NetcdfRunFile::~NetcdfRunFile() {
    close();
}

// May be called repeatedly: once ncid_ is -1 it does nothing.
void NetcdfRunFile::close() {
    if (ncid_ >= 0)
        netcdf().close(ncid_);
    ncid_ = -1;
}

void NetcdfRunFile::writeOffset(const OffsetArrays &offset) {
    const std::size_t rows = selection_.rowCount();
    const std::size_t columns = selection_.columnCount();
    // Directions and times are taken from the first offset alone, through printedValue; later
    // offsets are stored against the same coordinates and must share them.
    if (!coordinatesWritten_) {
        std::vector<double> theta(rows), time(columns);
        for (std::size_t r = 0; r < rows; ++r)
            theta[r] = printedValue(offset.rowTheta[r]);
        for (std::size_t c = 0; c < columns; ++c)
            time[c] = printedValue(offset.columnTimes[c]);
        if (rows > 0)
            check(netcdf().put_var_double(ncid_, thetaVar_, theta.data()));
        check(netcdf().put_var_double(ncid_, timeVar_, time.data()));
        coordinatesWritten_ = true;
    }
    // The offset's number is its index along xoffset.
    const auto x = static_cast<std::size_t>(offset.xoffset);
    if (withRadius_ && rows > 0) {
        // The offset's radii by direction, then time, laid time first.
        std::vector<double> byTime(rows * columns);
        // Swaps the two orders: with 3 directions and 2 times, direction 2 at time 0 is element 2
        // * 2 + 0 = 4 of radius and goes to 0 * 3 + 2 = 2 of byTime.
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < columns; ++c)
                byTime[c * rows + r] = offset.radius[r * columns + c];
        // The block written spans all times and directions but a single offset, so it fills whole
        // chunks and leaves those of other offsets alone.
        const std::size_t start[] = {0, x, 0};
        const std::size_t count[] = {columns, 1, rows};
        check(netcdf().put_vara_double(ncid_, radiusVar_, start, count, byTime.data()));
    }
    // Starts as NaN, so a column whose area is not saved reads as missing. Steps count from 1 and
    // totalArea from 0: a column for step 10 takes totalArea[9].
    std::vector<double> area(columns, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t c = 0; c < columns; ++c)
        if (selection_.areaSaved[c])
            area[c] = offset.totalArea[static_cast<std::size_t>(selection_.steps[c] - 1)];
    const std::size_t start[] = {0, x};
    const std::size_t count[] = {columns, 1};
    check(netcdf().put_vara_double(ncid_, areaVar_, start, count, area.data()));
    const double finalArea = offset.finalArea();
    check(netcdf().put_var1_double(ncid_, finalVar_, &x, &finalArea));
    // A count, not an index: after offset 4 it is 5. This is true only because offsets arrive in
    // order from 0.
    offsetsWritten_ = x + 1;
    // A steady clock, so that setting the system time neither delays nor hurries a sync. Offsets
    // written since the last one become durable with a later sync or when the file is closed.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastSync_ >= syncInterval) {
        syncOffsetsWritten();
        lastSync_ = now;
    }
}

void NetcdfRunFile::syncOffsetsWritten() {
    // Set before the sync, so that the count on disk goes out together with the data it describes.
    const int written = static_cast<int>(offsetsWritten_);
    check(netcdf().put_att_int(ncid_, NC_GLOBAL, "offsets_written", NC_INT, 1, &written));
    check(netcdf().sync(ncid_));
}

// Weighted areas are data and go in before redef; the result attributes are new and need define
// mode. A record without results takes the aborted ending instead, so callers need not tell the
// two apart.
void NetcdfRunFile::finish(const RunRecord &record) {
    if (!record.hasResults())
        return finishAborted();
    check(netcdf().put_var_double(ncid_, weightedVar_, record.weightedArea.data()));
    check(netcdf().redef(ncid_));
    const auto text = [&](const char *name, const std::string &value) {
        check(netcdf().put_att_text(ncid_, NC_GLOBAL, name, value.size(), value.c_str()));
    };
    const auto integer = [&](const char *name, int value) {
        check(netcdf().put_att_int(ncid_, NC_GLOBAL, name, NC_INT, 1, &value));
    };
    const auto number = [&](const char *name, double value) {
        check(netcdf().put_att_double(ncid_, NC_GLOBAL, name, NC_DOUBLE, 1, &value));
    };
    // Both arrays are indexed in step with resultFields, so their order must match it. Each result
    // is stored twice, as its text under textName and as a number under columnName.
    const std::array<std::string, 4> texts = resultTextsInOrder(*record.texts);
    const std::array<double, 4> numbers = resultNumbers(*record.summary);
    for (std::size_t i = 0; i < resultFields.size(); ++i)
        text(resultFields[i].textName, texts[i]);
    for (std::size_t i = 0; i < resultFields.size(); ++i)
        if (resultFields[i].whole)
            integer(resultFields[i].columnName, static_cast<int>(numbers[i]));
        else
            number(resultFields[i].columnName, numbers[i]);
    integer("offsets_written", static_cast<int>(offsetsWritten_));
    // Replaces the "incomplete" set by the constructor, after the results are in place.
    text("outcome", "completed");
    check(netcdf().enddef(ncid_));
    // The status is kept and ncid_ reset before the check, because a failing check calls close(),
    // which would otherwise close the same handle again. Closing flushes the remaining data, so
    // its status matters as much as that of a write.
    const int status = netcdf().close(ncid_);
    ncid_ = -1;
    check(status);
}

// The weighted areas are not written here and read as NaN. The count is stored again because
// offsets may have been added since the last sync; it is 0 when the run stopped before the first.
void NetcdfRunFile::finishAborted() {
    check(netcdf().redef(ncid_));
    const std::string aborted = "aborted";
    check(netcdf().put_att_text(ncid_, NC_GLOBAL, "outcome", aborted.size(), aborted.c_str()));
    const int written = static_cast<int>(offsetsWritten_);
    check(netcdf().put_att_int(ncid_, NC_GLOBAL, "offsets_written", NC_INT, 1, &written));
    check(netcdf().enddef(ncid_));
    const int status = netcdf().close(ncid_);
    ncid_ = -1;
    check(status);
}

// For path "grid.nc" in process 4242 the work goes on in "grid.nc.4242.part". The unlink clears a
// leftover of that name, which NC_NOCLOBBER would refuse. Messages name path, the file the caller
// asked for, not the temporary one.
void writeGridNetcdf(const std::string &path, const GridTable &table) {
    // Not the name of any file a run writes, nor of one left by another process.
    const std::string part = path + "." + std::to_string(getpid()) + ".part";
    ::unlink(part.c_str());
    int ncid = -1;
    check(netcdf().create(part.c_str(), NC_NOCLOBBER | NC_NETCDF4, &ncid), path);
    try {
        std::vector<int> dims;
        std::vector<int> axisVars;
        // Dimension ids are collected in the order of the axes and given to every variable in that
        // order, which makes the last axis vary fastest.
        for (const GridTable::Axis &axis : table.axes) {
            int dim = 0, var = 0;
            check(netcdf().def_dim(ncid, axis.name.c_str(), axis.values.size(), &dim), path);
            check(netcdf().def_var(ncid, axis.name.c_str(), NC_DOUBLE, 1, &dim, &var), path);
            putText(ncid, var, "units", axis.units, path);
            putText(ncid, var, "long_name", axis.longName, path);
            dims.push_back(dim);
            axisVars.push_back(var);
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::vector<int> vars;
        for (const GridTable::Variable &v : table.variables) {
            int var = 0;
            check(netcdf().def_var(ncid, v.name.c_str(), NC_DOUBLE, static_cast<int>(dims.size()),
                                   dims.data(), &var),
                  path);
            check(netcdf().def_var_fill(ncid, var, NC_FILL, &nan), path);
            putText(ncid, var, "units", v.units, path);
            putText(ncid, var, "long_name", v.longName, path);
            vars.push_back(var);
        }
        putOrigin(ncid, table.title, table.history, path);
        for (const auto &[name, value] : table.parameters)
            putNumber(ncid, NC_GLOBAL, name.c_str(), value, path);
        check(netcdf().enddef(ncid), path);
        for (std::size_t a = 0; a < table.axes.size(); ++a)
            if (!table.axes[a].values.empty())
                check(netcdf().put_var_double(ncid, axisVars[a], table.axes[a].values.data()),
                      path);
        // put_var_double reads as many values as the product of the axis lengths, so a variable's
        // list must hold exactly that many: axes of 3 and 4 values need 12.
        for (std::size_t v = 0; v < table.variables.size(); ++v)
            if (!table.variables[v].values.empty())
                check(netcdf().put_var_double(ncid, vars[v], table.variables[v].values.data()),
                      path);
        // Closed before the rename, so that the final name appears only once all data has been
        // flushed without error. The handle is cleared before the check so that the catch block
        // does not close it again.
        const int status = netcdf().close(ncid);
        ncid = -1;
        check(status, path);
        // Replaces an existing file of that name in one step; until then the old one stays
        // untouched.
        if (::rename(part.c_str(), path.c_str()) != 0)
            throw NetcdfFault(path + ": " + std::strerror(errno));
    } catch (...) {
        // Still open only if a step before the close failed. The partial file is removed either
        // way, and the caller gets the first error, not one from this cleanup.
        if (ncid >= 0)
            netcdf().close(ncid);
        ::unlink(part.c_str());
        throw;
    }
}

} // namespace tarnwick
