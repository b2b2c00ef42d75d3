#pragma once

#include "model/RunParameters.h"

#include <optional>
#include <string>

namespace tarnwick {

class PlatformServices;

// What a run will take of the machine, estimated before it starts, so that a
// run far beyond the machine is refused instead of failing hours into it.
struct RunSize {
    double memoryBytes = 0;      // tables and the rows kept in memory
    double profileFileBytes = 0; // ProfileFile on disk
    double areaFileBytes = 0;    // AreaFile on disk
    // The most the two files can take: every number at its longest text.
    double profileFileMostBytes = 0;
    double areaFileMostBytes = 0;
};

// A number in the data files takes about 17 characters with its tab; the
// file sizes are typical, the two "most" sizes are bounds.
RunSize estimateRunSize(const RunParameters &p);

// "12 kB", "1.6 TB": a size in bytes as the user reads it.
std::string sizeText(double bytes);

// How the data files of a run compare with the free space of their disk.
enum class DiskRoom {
    enough,    // even at their largest they fit
    uncertain, // their typical size fits, their largest does not
    tooLittle, // not even their typical size fits
};
DiskRoom diskRoom(const RunSize &size, double freeBytes);

// What the data files written as fileName may take of the disk: the free
// space of its folder, and the file itself, which opening empties; nothing
// when that cannot be told.
std::optional<double> freeBytesFor(const std::string &fileName);

// Why a run whose data files go next to fileName is not started, or nothing
// when it may start: when only their largest size exceeds the free space,
// the user is asked whether to go on (No by default).
std::optional<std::string> diskShortage(const std::string &fileName, const RunSize &size,
                                        PlatformServices &services);
// The same with the free space already told (nothing when it cannot be).
std::optional<std::string> diskShortage(const std::string &fileName, const RunSize &size,
                                        std::optional<double> available,
                                        PlatformServices &services);

// Why the run does not fit in the memory the machine has free, or nothing.
std::optional<std::string> memoryShortage(const RunSize &size, double availableBytes);

} // namespace tarnwick
