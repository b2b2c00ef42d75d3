/*
 * Predicts what a run takes of disk and memory and turns a shortage into the text that refuses it.
 * estimateRunSize counts the steps and directions that isSavedStep, isWrittenDirection and
 * isSavedDirection select, then prices the resulting lines twice, at typical and at longest number
 * texts. diskShortage sets both sums against the free space through diskRoom, while memoryShortage
 * compares its one figure directly; either returns nothing when the run may start. The bounds hold
 * only while the line layouts counted here match those the files are written with.
 */
#include "output/RunSize.h"

#include "common/Conversions.h"
#include "model/GrowthTables.h"
#include "model/InputFields.h"
#include "output/PlatformServices.h"
#include "output/RunDataFiles.h"

#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarnwick {
namespace {

constexpr double bytesPerNumber = 17;     // "1.15325625946708" and a tab
constexpr double bytesPerTime = 5;        // "300" and a tab, mostly
constexpr double directionStepTables = 5; // concentration .. wallGap
constexpr double stringOverhead = 32;     // one std::string

// The longest texts numberText gives: "-1.23456789012345E-308" for a double,
// "-1.234567E-38" for a single, "-32768" for a 16-bit integer.
constexpr double longestDouble = 22;
constexpr double longestSingle = 13;
constexpr double lineEnd = 2; // CR LF

double textBytes(std::string_view text) {
    return static_cast<double>(text.size());
}

// The header block as writeHeaderBlock writes it, with the longest date.
double headerBlockMostBytes(const RunParameters &p) {
    const std::string_view fixedTexts[] = {"Tarnwick Version 2.0", "May 1998", "99/12/31", " "};
    double bytes = 11 * lineEnd;
    for (const std::string_view text : fixedTexts)
        bytes += textBytes(text);
    for (const InputFieldFacts &f : inputFields)
        bytes += textBytes(f.headerLabel) + textBytes(f.headerUnit);
    for (const std::string *text : {&p.corralradiusText, &p.diffcoefText, &p.refillfluxText,
                                    &p.tmaxText, &p.tincText, &p.xtaldensityText})
        bytes += textBytes(*text);
    return bytes + textBytes(numberText(p.conc));
}

} // namespace

RunSize estimateRunSize(const RunParameters &p) {
    double savedSteps = 1; // step 1 is always a column of ProfileFile
    double savedAreaRows = 0;
    // The two counts differ only over step 1. If steps 5 and 10 of 10 are saved, savedAreaRows is
    // 2 and savedSteps 3; if step 1 is saved too, both are 3, since the test below keeps it from
    // being counted twice.
    for (int step = 1; step <= p.stepCount; ++step) {
        if (isSavedStep(step, p.saveTime)) {
            savedAreaRows += 1;
            if (step > 1)
                savedSteps += 1;
        }
    }
    // A row is its theta plus its radii: with savedSteps 3, a saved direction adds 4 numbers, and
    // one that is written but not saved adds 2.
    double rowColumns = 0; // radii of all written rows of one offset
    for (std::int16_t i = 1; i <= directionCount; ++i)
        if (isWrittenDirection(i, p.saveTheta, p.savethetaValue))
            rowColumns += 1 + (isSavedDirection(i, p.saveTheta) ? savedSteps : 1);

    // As doubles, these keep the products below from overflowing an integer on a huge run.
    const double offsets = p.offsetCount;
    const double steps = p.stepCount;

    RunSize size;
    // With savedSteps 3 and rowColumns 100, a section is 45 + 15 + 1700 = 1760 bytes, so 10
    // offsets make a file of 17830.
    const double sectionBytes = 45 + savedSteps * bytesPerTime + rowColumns * bytesPerNumber;
    size.profileFileBytes = 230 + offsets * sectionBytes;
    const double areaRowBytes = bytesPerTime + offsets * bytesPerNumber;
    size.areaFileBytes = 230 + offsets * 8 + savedAreaRows * areaRowBytes;

    // The bounds: the same lines, every number at its longest text.
    const double savedLaterSteps = savedSteps - 1;
    // The highest offset number has the longest text, so its length serves for every offset: 120
    // offsets give "119", 3 bytes.
    const double offsetBytes = textBytes(numberText(static_cast<std::int16_t>(p.offsetCount - 1)));
    // With savedSteps 3, a saved direction's row is at most 13 + 1 + 22 + 2 + 2 * 23 = 84 bytes;
    // one not saved stops after its first radius, at 38.
    double rowsMostBytes = 0;
    for (std::int16_t i = 1; i <= directionCount; ++i)
        if (isWrittenDirection(i, p.saveTheta, p.savethetaValue))
            rowsMostBytes +=
                longestSingle + 1 + longestDouble + lineEnd +
                (isSavedDirection(i, p.saveTheta) ? savedLaterSteps : 0) * (1 + longestDouble);
    const double sectionMostBytes =
        textBytes("xoffset = ") + offsetBytes + lineEnd + textBytes(" ") + lineEnd +
        textBytes("theta (Rad)\tradius (nm) t = ") + longestSingle +
        savedLaterSteps * (1 + longestSingle) + lineEnd + rowsMostBytes + textBytes(" ") + lineEnd;
    const double header = headerBlockMostBytes(p);
    size.profileFileMostBytes = header + offsets * sectionMostBytes;
    // The fixed text already holds the first offset's column, so only the other offsets add a tab
    // and a number.
    size.areaFileMostBytes =
        header + textBytes("time (s)\tarea (nm^2) xoffset = 0") +
        (offsets - 1) * (1 + offsetBytes) + lineEnd +
        savedAreaRows * (longestSingle + offsets * (1 + longestDouble) + lineEnd);

    const double tables = directionStepTables * directionCount * steps * 8 + offsets * 3 * 8;
    // Counted for one offset, not for all, and with every direction taken as saved, so it errs on
    // the high side.
    const double profileRows =
        directionCount * (stringOverhead + (1 + savedSteps) * bytesPerNumber);
    // Every area row is kept until the sweep ends; the rows of unsaved steps
    // stay at their first offset's length.
    const double areaRows = steps * (stringOverhead + 2 * bytesPerNumber) +
                            savedAreaRows * (offsets - 1) * bytesPerNumber;
    size.memoryBytes = tables + profileRows + areaRows;
    return size;
}

std::string sizeText(double bytes) {
    static constexpr const char *units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    // Stops at the last unit, so a size beyond it shows as a large number of PB. 1640000 becomes
    // 1.64 and shows as "1.6 MB"; 12345 shows as "12 kB".
    while (bytes >= 1000 && unit + 1 < std::size(units)) {
        bytes /= 1000;
        ++unit;
    }
    const double shown = bytes < 10 ? std::round(bytes * 10) / 10 : std::round(bytes);
    return numberText(shown) + " " + units[unit];
}

// Both files count against the same free space, and an exact fit counts as fitting. With 7 GB
// typical and 11 GB at most, 5 GB free is tooLittle, 8 GB uncertain and 11 GB enough.
DiskRoom diskRoom(const RunSize &size, double freeBytes) {
    if (size.profileFileBytes + size.areaFileBytes > freeBytes)
        return DiskRoom::tooLittle;
    if (size.profileFileMostBytes + size.areaFileMostBytes > freeBytes)
        return DiskRoom::uncertain;
    return DiskRoom::enough;
}

std::optional<double> freeBytesFor(const std::string &fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A bare file name has an empty parent path; made absolute, it yields the folder whose disk is
    // asked about.
    const fs::path file = fs::absolute(fs::path(fileName), error);
    if (error)
        return std::nullopt;
    const fs::space_info space = fs::space(file.parent_path(), error);
    if (error)
        return std::nullopt; // creating the file will tell what is wrong
    double available = static_cast<double>(space.available);
    // An error here, as for a file that does not exist yet, only means there is nothing to add;
    // the free space found above still stands.
    const std::uintmax_t existing = fs::file_size(file, error);
    if (!error)
        available += static_cast<double>(existing); // emptied when opened
    return available;
}

std::optional<std::string> diskShortage(const std::string &fileName, const RunSize &size,
                                        PlatformServices &services) {
    return diskShortage(fileName, size, freeBytesFor(fileName), services);
}

std::optional<std::string> diskShortage(const std::string &fileName, const RunSize &size,
                                        std::optional<double> available,
                                        PlatformServices &services) {
    // Unknown free space does not hold the run back.
    if (!available)
        return std::nullopt;
    const double needed = size.profileFileBytes + size.areaFileBytes;
    const std::string fewerPoints =
        "Choose a folder with more room, or save fewer points with larger \"Save 1 of every\" "
        "intervals, a smaller Corral Radius or fewer time steps.";
    switch (diskRoom(size, *available)) {
    case DiskRoom::enough:
        return std::nullopt;
    case DiskRoom::uncertain:
        // The typical size can fall short of what the run writes, and the
        // bound lie far above it: only the user can weigh the risk.
        if (services.askYesNo(
                "The data files of this calculation usually need about " + sizeText(needed) +
                ", but they can take up to " +
                sizeText(size.profileFileMostBytes + size.areaFileMostBytes) +
                ", and the folder of \"" + fileName + "\" has " + sizeText(*available) +
                " free. The disk may fill up before the calculation ends.\n\nStart the "
                "calculation anyway?"))
            return std::nullopt;
        // A declined question refuses the run just as a shortage does, but without the figures,
        // which the question has already shown.
        return "The calculation was not started. " + fewerPoints;
    case DiskRoom::tooLittle:
        break;
    }
    return "The calculation was not started: its data files need about " + sizeText(needed) +
           ", but the folder of \"" + fileName + "\" has only " + sizeText(*available) + " free. " +
           fewerPoints;
}

// Unlike the disk check there is no uncertain case here: an estimate above the free memory refuses
// the run without asking.
std::optional<std::string> memoryShortage(const RunSize &size, double availableBytes) {
    if (size.memoryBytes <= availableBytes)
        return std::nullopt;
    return "The calculation was not started: it needs about " + sizeText(size.memoryBytes) +
           " of memory, but only " + sizeText(availableBytes) +
           " is free. Use a smaller Corral Radius, fewer time steps (Maximum time allowed / "
           "Time Increment) or a larger \"Save 1 of every ... time points\" interval.";
}

} // namespace tarnwick
