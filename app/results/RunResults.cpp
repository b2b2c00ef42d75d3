#include "app/results/RunResults.h"

#include "common/Conversions.h"
#include "output/FileFields.h"
#include "output/ParallelSweep.h"

namespace tarnwick {
namespace {

void readInto(RunResults &results, const std::string &fileName) {
    const std::optional<DataFileKind> kind = dataFileKind(fileName);
    if (kind == DataFileKind::area) {
        DataFileRead<AreaData> read = readAreaFile(fileName);
        if (!read.data) {
            results.notes.push_back(read.error.message());
            return;
        }
        if (results.area)
            results.notes.push_back("Two AreaFiles were chosen; \"" + fileName + "\" is shown.");
        results.area = std::move(read.data);
        results.areaFile = fileName;
        return;
    }
    // A file that is neither is read as a ProfileFile, whose reader says why not.
    DataFileRead<ProfileData> read = readProfileFile(fileName, sweepThreads());
    if (!read.data) {
        results.notes.push_back(read.error.message());
        return;
    }
    if (results.profile)
        results.notes.push_back("Two ProfileFiles were chosen; \"" + fileName + "\" is shown.");
    results.profile = std::move(read.data);
    results.profileFile = fileName;
}

void noteAbort(RunResults &results) {
    if (results.profile && results.profile->abortedOffset)
        results.notes.push_back(abortNote(*results.profile));
}

} // namespace

RunResults loadRunResults(const std::vector<std::string> &fileNames) {
    RunResults results;
    for (const std::string &fileName : fileNames)
        readInto(results, fileName);
    noteAbort(results);
    if (results.area) {
        const AreaData &area = *results.area;
        if (!area.times.empty()) {
            const std::size_t last = area.times.size() - 1;
            for (std::size_t x = 0; x < area.xoffsets.size(); ++x)
                results.finalArea.push_back(area.areaAt(last, x));
            results.finalTime = area.times[last];
            const std::optional<FileFields> fields =
                fileFields(results.profile ? &*results.profile : nullptr, &area);
            results.finalIsLastStep = fields && fields->lastAreaRowIsFinal;
            if (!results.finalIsLastStep)
                results.notes.push_back("The AreaFile's last row, t = " +
                                        numberText(static_cast<float>(results.finalTime)) +
                                        " s, is not the run's last step: the final areas shown are "
                                        "those of that time.");
        } else {
            results.notes.push_back("The AreaFile holds no time: its time interval saved none.");
        }
    }
    if (results.profile && results.area &&
        !fileFields(&*results.profile, &*results.area).has_value())
        results.notes.push_back("The two files are of different runs: their headers differ.");
    return results;
}

RunResults loadCompletedRun(const std::string &profileFile, const std::string &areaFile,
                            std::vector<double> finalArea) {
    RunResults results;
    readInto(results, profileFile);
    if (areaFile != profileFile)
        readInto(results, areaFile);
    noteAbort(results);
    results.finalArea = std::move(finalArea);
    results.finalIsLastStep = true;
    // The last step comes at the time allowed.
    if (results.area)
        results.finalTime = toNumber(results.area->header.tmax);
    else if (results.profile)
        results.finalTime = toNumber(results.profile->header.tmax);
    return results;
}

} // namespace tarnwick
