#include "app/MachineMemory.h"

#include <QFile>

#include <unistd.h>

#include <limits>

namespace tarnwick {

double availableMemoryBytes()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (!line.startsWith("MemAvailable:"))
                continue;
            bool ok = false;
            const double kiB = line.mid(13).trimmed().split(' ').value(0).toDouble(&ok);
            if (ok)
                return kiB * 1024;
        }
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<double>(pages) * static_cast<double>(pageSize);
    return std::numeric_limits<double>::infinity();
}

} // namespace tarnwick
