#include "output/RunSize.h"

#include "model/GrowthTables.h"
#include "output/RunDataFiles.h"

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

} // namespace tarnwick
