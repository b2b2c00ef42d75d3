#include "output/RunSize.h"

#include "model/GrowthTables.h"
#include "common/Conversions.h"
#include "output/RunDataFiles.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace tarnwick {
namespace {

constexpr double bytesPerNumber = 17;    // "1.15325625946708" and a tab
constexpr double bytesPerTime = 5;       // "300" and a tab, mostly
constexpr double directionStepTables = 5; // concentration .. wallGap
constexpr double stringOverhead = 32;    // one std::string

} // namespace

RunSize estimateRunSize(const RunParameters& p)
{
    double savedSteps = 1; // step 1 is always a column of ProfileFile
    double savedAreaRows = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        if (isSavedStep(step, p.saveTime)) {
            savedAreaRows += 1;
            if (step > 1)
                savedSteps += 1;
        }
    }
    double rowColumns = 0; // radii of all written rows of one offset
    for (std::int16_t i = 1; i <= directionCount; ++i)
        if (isWrittenDirection(i, p.saveTheta, p.savethetaValue))
            rowColumns += 1 + (isSavedDirection(i, p.saveTheta) ? savedSteps : 1);

    const double offsets = p.offsetCount;
    const double steps = p.stepCount;

    RunSize size;
    const double sectionBytes = 45 + savedSteps * bytesPerTime + rowColumns * bytesPerNumber;
    size.profileFileBytes = 230 + offsets * sectionBytes;
    const double areaRowBytes = bytesPerTime + offsets * bytesPerNumber;
    size.areaFileBytes = 230 + offsets * 8 + savedAreaRows * areaRowBytes;

    const double tables = directionStepTables * directionCount * steps * 8 + offsets * 3 * 8;
    const double profileRows = directionCount * (stringOverhead + (1 + savedSteps) * bytesPerNumber);
    // Every area row is kept until the sweep ends; the rows of unsaved steps
    // stay at their first offset's length.
    const double areaRows =
        steps * (stringOverhead + 2 * bytesPerNumber) + savedAreaRows * (offsets - 1) * bytesPerNumber;
    size.memoryBytes = tables + profileRows + areaRows;
    return size;
}

std::string sizeText(double bytes)
{
    static constexpr const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    while (bytes >= 1000 && unit + 1 < std::size(units)) {
        bytes /= 1000;
        ++unit;
    }
    const double shown = bytes < 10 ? std::round(bytes * 10) / 10 : std::round(bytes);
    return numberText(shown) + " " + units[unit];
}

std::optional<std::string> diskShortage(const std::string& fileName, const RunSize& size)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = fs::absolute(fs::path(fileName), error);
    if (error)
        return std::nullopt;
    const fs::space_info space = fs::space(file.parent_path(), error);
    if (error)
        return std::nullopt; // creating the file will tell what is wrong
    double available = static_cast<double>(space.available);
    const std::uintmax_t existing = fs::file_size(file, error);
    if (!error)
        available += static_cast<double>(existing); // emptied when opened
    const double needed = size.profileFileBytes + size.areaFileBytes;
    if (needed <= available)
        return std::nullopt;
    return "The calculation was not started: its data files need about " + sizeText(needed) +
           ", but the folder of \"" + fileName + "\" has only " + sizeText(available) +
           " free. Choose a folder with more room, or save fewer points with larger \"Save 1 "
           "of every\" intervals, a smaller Corral Radius or fewer time steps.";
}

std::optional<std::string> memoryShortage(const RunSize& size, double availableBytes)
{
    if (size.memoryBytes <= availableBytes)
        return std::nullopt;
    return "The calculation was not started: it needs about " + sizeText(size.memoryBytes) +
           " of memory, but only " + sizeText(availableBytes) +
           " is free. Use a smaller Corral Radius, fewer time steps (Maximum time allowed / "
           "Time Increment) or a larger \"Save 1 of every ... time points\" interval.";
}

} // namespace tarnwick
