#include "output/ProfileSection.h"

#include <cstring>
#include <string_view>

#include "common/Conversions.h"
#include "model/GrowthTables.h"

#include <bit>

namespace tarnwick {

bool isSavedStep(int step, std::int16_t saveTime) {
    if (saveTime == 0)
        return false;
    return static_cast<double>(step) / saveTime == static_cast<double>(step / saveTime);
}

bool isSavedDirection(std::int16_t thetaIndex, std::int16_t saveTheta) {
    if (saveTheta == 0)
        return false;
    const float quotient = static_cast<float>(thetaIndex) / static_cast<float>(saveTheta);
    return quotient == static_cast<float>(thetaIndex / saveTheta);
}

bool isWrittenDirection(std::int16_t thetaIndex, std::int16_t saveTheta, double savethetaValue) {
    if (saveTheta == 0 || savethetaValue == 0)
        return false;
    return thetaIndex / savethetaValue == static_cast<double>(thetaIndex / saveTheta);
}

ProfileSection::ProfileSection(const RunParameters &p) {
    // The selection tests depend on the run's intervals only.
    savedStep_.assign(static_cast<std::size_t>(p.stepCount) + 1, false);
    for (int step = 1; step <= p.stepCount; ++step)
        savedStep_[static_cast<std::size_t>(step)] = tarnwick::isSavedStep(step, p.saveTime);
    savedDirection_.assign(directionCount + 1, false);
    writtenDirection_.assign(directionCount + 1, false);
    for (std::int16_t i = 1; i <= directionCount; ++i) {
        savedDirection_[static_cast<std::size_t>(i)] = isSavedDirection(i, p.saveTheta);
        writtenDirection_[static_cast<std::size_t>(i)] =
            isWrittenDirection(i, p.saveTheta, p.savethetaValue);
    }

    rows_.resize(directionCount + 1);
    // Room for a whole row at once: theta and one radius per saved step, most
    // of them 16 characters and a tab.
    std::size_t savedSteps = 0;
    for (int step = 2; step <= p.stepCount; ++step)
        savedSteps += savedStep_[static_cast<std::size_t>(step)] ? 1 : 0;
    for (std::size_t i = 1; i <= directionCount; ++i)
        rows_[i].text.reserve(17 * (2 + (savedDirection_[i] ? savedSteps : 0)));
}

void ProfileSection::stepStarted(int step, float currentTime) {
    if (step == 1) {
        columnHeader_ = "theta (Rad)\tradius (nm) t = ";
        appendNumberText(columnHeader_, currentTime);
    } else if (isSavedStep(step)) {
        columnHeader_.push_back('\t');
        appendNumberText(columnHeader_, currentTime);
    }
}

void ProfileSection::directionDone(int step, std::int16_t thetaIndex, float theta,
                                   double aggregateRadius, RecentRadius &recent) {
    const auto i = static_cast<std::size_t>(thetaIndex);
    std::string &row = rows_[i].text;
    if (step == 1) {
        row.clear(); // keeps the capacity of the previous offset's row
        appendNumberText(row, theta);
        row.push_back('\t');
        rows_[i].lastStart = 0; // the row holds no radius yet
        appendRadius(i, aggregateRadius, recent);
    } else if (savedDirection_[i] && isSavedStep(step)) {
        row.push_back('\t');
        appendRadius(i, aggregateRadius, recent);
    }
}

void ProfileSection::appendRadius(std::size_t thetaIndex, double radius, RecentRadius &recent) {
    Row &r = rows_[thetaIndex];
    std::string &row = r.text;
    const auto bits = std::bit_cast<std::uint64_t>(radius);
    const std::size_t start = row.size();
    const std::size_t previous = r.lastStart;
    if (previous != 0 && bits == r.lastBits) {
        row.append(row, previous, start - 1 - previous); // the text before its tab
    } else if (bits == recent.bits && !recent.text.empty()) {
        row.append(recent.text);
    } else {
        appendNumberText(row, radius);
        recent.bits = bits;
        recent.text.assign(row, start);
    }
    r.lastBits = bits;
    r.lastStart = start;
}

std::size_t ProfileSection::size() const {
    std::size_t bytes = columnHeader_.size() + 2 + 3;
    for (std::size_t i = 1; i <= directionCount; ++i)
        if (writtenDirection_[i])
            bytes += rows_[i].text.size() + 2;
    return bytes;
}

void ProfileSection::appendLines(std::string &out) const {
    out.reserve(out.size() + size());
    out.append(columnHeader_).append("\r\n");
    for (std::size_t i = 1; i <= directionCount; ++i)
        if (writtenDirection_[i])
            out.append(rows_[i].text).append("\r\n");
    out.append(" \r\n");
}

void ProfileSection::buildLines(char *out) const {
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    put(columnHeader_);
    put("\r\n");
    for (std::size_t i = 1; i <= directionCount; ++i)
        if (writtenDirection_[i]) {
            put(rows_[i].text);
            put("\r\n");
        }
    put(" \r\n");
}

} // namespace tarnwick
