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
    savedStep_.assign(static_cast<std::size_t>(p.stepCount) + 1, 0);
    for (int step = 1; step <= p.stepCount; ++step)
        savedStep_[static_cast<std::size_t>(step)] = tarnwick::isSavedStep(step, p.saveTime);
    savedDirection_.assign(directionCount + 1, 0);
    writtenDirection_.assign(directionCount + 1, 0);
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
        savedSteps += savedStep_[static_cast<std::size_t>(step)];
    for (std::size_t i = 1; i <= directionCount; ++i) {
        Row &row = rows_[i];
        row.capacity = 17 * (2 + (savedDirection_[i] ? savedSteps : 0)) + 2 * maxNumberTextSize;
        row.text = std::make_unique<char[]>(row.capacity);
    }
}

void ProfileSection::Row::makeRoom() {
    if (capacity - size > maxNumberTextSize)
        return;
    const std::size_t larger = 2 * capacity + maxNumberTextSize;
    std::unique_ptr<char[]> moved = std::make_unique<char[]>(larger);
    std::memcpy(moved.get(), text.get(), size);
    text = std::move(moved);
    capacity = larger;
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
    Row &row = rows_[static_cast<std::size_t>(thetaIndex)];
    if (step == 1) {
        row.size = 0; // keeps the memory of the previous offset's row
        row.lastLength = 0;
        row.makeRoom();
        row.size =
            static_cast<std::size_t>(writeNumberText(row.text.get(), theta) - row.text.get());
    } else if (!savedDirection_[static_cast<std::size_t>(thetaIndex)] || !isSavedStep(step)) {
        return;
    }
    row.makeRoom();
    row.text[row.size++] = '\t';
    appendRadius(row, aggregateRadius, recent);
}

namespace {

// A number's text from a place that may overlap the one it goes to: most
// are 16 characters, which go in two moves of 16 bytes; both ends have the
// room (see Row::makeRoom).
void copyText(char *to, const char *from, std::size_t length) {
    if (length > 32) {
        std::memmove(to, from, length);
        return;
    }
    char moved[32];
    std::memcpy(moved, from, sizeof moved);
    std::memcpy(to, moved, sizeof moved);
}

} // namespace

void ProfileSection::appendRadius(Row &row, double radius, RecentRadius &recent) {
    char *at = row.text.get() + row.size;
    const auto bits = std::bit_cast<std::uint64_t>(radius);
    std::size_t length = 0;
    if (row.lastLength != 0 && bits == row.lastBits) {
        length = row.lastLength;
        copyText(at, row.text.get() + row.lastStart, length);
    } else if (recent.length != 0 && bits == recent.bits) {
        length = recent.length;
        copyText(at, recent.text, length);
    } else {
        length = static_cast<std::size_t>(writeNumberText(at, radius) - at);
        recent.bits = bits;
        recent.length = length;
        copyText(recent.text, at, length);
    }
    row.lastBits = bits;
    row.lastStart = row.size;
    row.lastLength = length;
    row.size += length;
}

std::size_t ProfileSection::size() const {
    std::size_t bytes = columnHeader_.size() + 2 + 3;
    for (std::size_t i = 1; i <= directionCount; ++i)
        if (writtenDirection_[i])
            bytes += rows_[i].size + 2;
    return bytes;
}

void ProfileSection::appendLines(std::string &out) const {
    out.reserve(out.size() + size());
    out.append(columnHeader_).append("\r\n");
    for (std::size_t i = 1; i <= directionCount; ++i)
        if (writtenDirection_[i])
            out.append(rows_[i].text.get(), rows_[i].size).append("\r\n");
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
            put({rows_[i].text.get(), rows_[i].size});
            put("\r\n");
        }
    put(" \r\n");
}

} // namespace tarnwick
