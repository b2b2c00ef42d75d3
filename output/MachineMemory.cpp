/*
 * Reads the kernel's estimate from /proc/meminfo and, when that yields no number, multiplies
 * sysconf's free page count by the page size.
 */
#include "output/MachineMemory.h"

#include "common/Conversions.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

namespace tarnwick {

double availableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        constexpr std::string_view key = "MemAvailable:";
        if (line.rfind(key, 0) != 0)
            continue;
        // "MemAvailable:   12345678 kB"
        std::string_view rest = std::string_view(line).substr(key.size());
        const std::size_t unit = rest.find("kB");
        // A value that does not parse only moves the loop on, so the sysconf fallback still gets
        // its turn.
        if (const std::optional<double> kiB = parseNumber(rest.substr(0, unit)))
            return *kiB * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for what it cannot tell; multiplying as doubles keeps a 32-bit long from
    // overflowing.
    if (pages > 0 && pageSize > 0)
        return static_cast<double>(pages) * static_cast<double>(pageSize);
    return std::numeric_limits<double>::infinity();
}

} // namespace tarnwick
