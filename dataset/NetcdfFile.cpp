#include "dataset/NetcdfFile.h"

#include "common/Conversions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <netcdf.h>

namespace tarnwick {
namespace {

// The radii repeat a great deal: the fastest level packs them as tightly as
// the higher ones, in half the time.
constexpr int deflateLevel = 1;
constexpr std::size_t timesPerChunk = 128;

} // namespace

void NetcdfRunFile::check(int status) const {
    if (status != NC_NOERR)
        throw NetcdfFault(path_ + ": " + nc_strerror(status));
}

NetcdfRunFile::NetcdfRunFile(const std::string &path, const RunParameters &p,
                             const FieldTexts &normalised, bool withRadius,
                             const std::string &history)
    : path_(path), selection_(runSelection(p)), withRadius_(withRadius) {
    check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid_));
    const std::size_t offsets = static_cast<std::size_t>(p.offsetCount);
    const std::size_t rows = selection_.rowCount();
    const std::size_t columns = selection_.columnCount();

    int xDim = 0, thetaDim = 0, timeDim = 0;
    check(nc_def_dim(ncid_, "xoffset", offsets, &xDim));
    check(nc_def_dim(ncid_, "theta", rows, &thetaDim));
    check(nc_def_dim(ncid_, "time", columns, &timeDim));

    const auto text = [&](int var, const char *name, const std::string &value) {
        check(nc_put_att_text(ncid_, var, name, value.size(), value.c_str()));
    };
    const auto number = [&](int var, const char *name, double value) {
        check(nc_put_att_double(ncid_, var, name, NC_DOUBLE, 1, &value));
    };
    const auto describe = [&](int var, const char *name) {
        const VariableInfo &v = variableInfo(name);
        text(var, "units", v.units);
        text(var, "long_name", v.longName);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto compressed = [&](int var) {
        check(nc_def_var_deflate(ncid_, var, 1, 1, deflateLevel));
    };

    int xVar = 0;
    check(nc_def_var(ncid_, "xoffset", NC_INT, 1, &xDim, &xVar));
    describe(xVar, "xoffset");
    check(nc_def_var(ncid_, "theta", NC_DOUBLE, 1, &thetaDim, &thetaVar_));
    describe(thetaVar_, "theta");
    check(nc_def_var(ncid_, "time", NC_DOUBLE, 1, &timeDim, &timeVar_));
    describe(timeVar_, "time");

    if (withRadius) {
        const int dims[] = {xDim, thetaDim, timeDim};
        check(nc_def_var(ncid_, "radius", NC_DOUBLE, 3, dims, &radiusVar_));
        const std::size_t chunk[] = {1, std::max<std::size_t>(rows, 1),
                                     std::clamp<std::size_t>(columns, 1, timesPerChunk)};
        check(nc_def_var_chunking(ncid_, radiusVar_, NC_CHUNKED, chunk));
        compressed(radiusVar_);
        check(nc_def_var_fill(ncid_, radiusVar_, NC_FILL, &nan));
        describe(radiusVar_, "radius");
    }
    const int areaDims[] = {xDim, timeDim};
    check(nc_def_var(ncid_, "area", NC_DOUBLE, 2, areaDims, &areaVar_));
    const std::size_t areaChunk[] = {1, std::clamp<std::size_t>(columns, 1, 65536)};
    check(nc_def_var_chunking(ncid_, areaVar_, NC_CHUNKED, areaChunk));
    compressed(areaVar_);
    check(nc_def_var_fill(ncid_, areaVar_, NC_FILL, &nan));
    describe(areaVar_, "area");
    check(nc_def_var(ncid_, "final_area", NC_DOUBLE, 1, &xDim, &finalVar_));
    check(nc_def_var_fill(ncid_, finalVar_, NC_FILL, &nan));
    describe(finalVar_, "final_area");
    check(nc_def_var(ncid_, "weighted_area", NC_DOUBLE, 1, &xDim, &weightedVar_));
    check(nc_def_var_fill(ncid_, weightedVar_, NC_FILL, &nan));
    describe(weightedVar_, "weighted_area");

    text(NC_GLOBAL, "Conventions", runConventions);
    text(NC_GLOBAL, "title", runTitle);
    text(NC_GLOBAL, "source", "Tarnwick " + programVersion());
    text(NC_GLOBAL, "history", history);
    text(NC_GLOBAL, "tarnwick_version", programVersion());
    number(NC_GLOBAL, "corralradius", toNumber(normalised.corralradius));
    number(NC_GLOBAL, "diffcoef", toNumber(normalised.diffcoef));
    number(NC_GLOBAL, "conc", toNumber(normalised.conc));
    number(NC_GLOBAL, "refillflux", toNumber(normalised.refillflux));
    number(NC_GLOBAL, "tinc", toNumber(normalised.tinc));
    number(NC_GLOBAL, "tmax", toNumber(normalised.tmax));
    number(NC_GLOBAL, "xtaldensity", toNumber(normalised.xtaldensity));
    number(NC_GLOBAL, "savetheta", toNumber(normalised.savetheta));
    number(NC_GLOBAL, "savetime", toNumber(normalised.savetime));
    check(nc_enddef(ncid_));

    std::vector<int> xoffsets(offsets);
    for (std::size_t i = 0; i < offsets; ++i)
        xoffsets[i] = static_cast<int>(i);
    if (offsets > 0)
        check(nc_put_var_int(ncid_, xVar, xoffsets.data()));
}

NetcdfRunFile::~NetcdfRunFile() {
    close();
}

void NetcdfRunFile::close() {
    if (ncid_ >= 0)
        nc_close(ncid_);
    ncid_ = -1;
}

void NetcdfRunFile::writeOffset(const OffsetArrays &offset) {
    const std::size_t rows = selection_.rowCount();
    const std::size_t columns = selection_.columnCount();
    if (!coordinatesWritten_) {
        std::vector<double> theta(rows), time(columns);
        for (std::size_t r = 0; r < rows; ++r)
            theta[r] = printedValue(offset.rowTheta[r]);
        for (std::size_t c = 0; c < columns; ++c)
            time[c] = printedValue(offset.columnTimes[c]);
        if (rows > 0)
            check(nc_put_var_double(ncid_, thetaVar_, theta.data()));
        check(nc_put_var_double(ncid_, timeVar_, time.data()));
        coordinatesWritten_ = true;
    }
    const auto x = static_cast<std::size_t>(offset.xoffset);
    if (withRadius_ && rows > 0) {
        const std::size_t start[] = {x, 0, 0};
        const std::size_t count[] = {1, rows, columns};
        check(nc_put_vara_double(ncid_, radiusVar_, start, count, offset.radius.data()));
    }
    std::vector<double> area(columns, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t c = 0; c < columns; ++c)
        if (selection_.areaSaved[c])
            area[c] = offset.totalArea[static_cast<std::size_t>(selection_.steps[c] - 1)];
    const std::size_t start[] = {x, 0};
    const std::size_t count[] = {1, columns};
    check(nc_put_vara_double(ncid_, areaVar_, start, count, area.data()));
    const double finalArea = offset.finalArea();
    check(nc_put_var1_double(ncid_, finalVar_, &x, &finalArea));
}

void NetcdfRunFile::finish(const MemoryRunResult &result) {
    if (!result.weightedArea.empty())
        check(nc_put_var_double(ncid_, weightedVar_, result.weightedArea.data()));
    check(nc_redef(ncid_));
    const auto text = [&](const char *name, const std::string &value) {
        check(nc_put_att_text(ncid_, NC_GLOBAL, name, value.size(), value.c_str()));
    };
    const auto integer = [&](const char *name, int value) {
        check(nc_put_att_int(ncid_, NC_GLOBAL, name, NC_INT, 1, &value));
    };
    const auto number = [&](const char *name, double value) {
        check(nc_put_att_double(ncid_, NC_GLOBAL, name, NC_DOUBLE, 1, &value));
    };
    text("txtmostprob", result.texts.txtmostprob);
    text("txtmarea", result.texts.txtmarea);
    text("txtm2prob", result.texts.txtm2prob);
    text("txtm2area", result.texts.txtm2area);
    integer("best_offset", result.summary.bestOffset);
    number("best_area", result.summary.bestArea);
    integer("best_weighted_offset", result.summary.bestWeightedOffset);
    number("best_weighted_area", result.summary.bestWeightedArea);
    text("outcome", "completed");
    check(nc_enddef(ncid_));
    const int status = nc_close(ncid_);
    ncid_ = -1;
    check(status);
}

void NetcdfRunFile::finishAborted() {
    check(nc_redef(ncid_));
    const std::string aborted = "aborted";
    check(nc_put_att_text(ncid_, NC_GLOBAL, "outcome", aborted.size(), aborted.c_str()));
    check(nc_enddef(ncid_));
    const int status = nc_close(ncid_);
    ncid_ = -1;
    check(status);
}

} // namespace tarnwick
