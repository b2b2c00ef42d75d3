#include "output/ProfileSection.h"

#include <algorithm>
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

ProfileSection::ProfileSection(const RunParameters &p, int directionsPerPart)
    : perPart_(static_cast<std::size_t>(std::clamp(directionsPerPart, 1, directionCount))) {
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

    // Step 1 is a row's first radius whether saved or not.
    column_.assign(static_cast<std::size_t>(p.stepCount) + 1, -1);
    for (int step = 1; step <= p.stepCount; ++step)
        if (step == 1 || savedStep_[static_cast<std::size_t>(step)])
            column_[static_cast<std::size_t>(step)] = static_cast<std::int32_t>(columns_++);

    const std::size_t partCount = (directionCount + perPart_ - 1) / perPart_;
    slotOfColumn0_.assign(directionCount + 1, 0);
    for (std::size_t i = 1; i <= directionCount; ++i)
        slotOfColumn0_[i] = (i - 1) / perPart_ * columns_ * perPart_ + (i - 1) % perPart_;
    // Set by the workers as the offset grows; not filled first, so that
    // they, not the thread that makes the section, meet its fresh memory.
    radii_ = std::make_unique_for_overwrite<double[]>(partCount * columns_ * perPart_);
    theta_.assign(directionCount + 1, 0.0F);
    parts_.resize(partCount);
    // Room for a whole part at once: theta and the radii of each row, most
    // of them 16 characters and a tab.
    for (std::size_t i = 1; i <= directionCount; ++i)
        if (writtenDirection_[i])
            parts_[(i - 1) / perPart_].capacity +=
                17 * (1 + (savedDirection_[i] ? columns_ : 1)) + 2;
    std::size_t textBytes = 0;
    for (PartText &part : parts_) {
        part.capacity += 2 * maxNumberTextSize;
        textBytes += part.capacity;
    }
    rowText_ = std::make_unique_for_overwrite<char[]>(textBytes);
    char *text = rowText_.get();
    for (PartText &part : parts_) {
        part.text = text;
        text += part.capacity;
    }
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

namespace {

// A number's text from earlier in the same memory: most are 16 characters,
// which go in two moves of 16 bytes; the memory has the room beyond both.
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

void ProfileSection::growText(PartText &part) {
    const std::size_t larger = 2 * part.capacity + 2 * maxNumberTextSize;
    std::unique_ptr<char[]> moved = std::make_unique_for_overwrite<char[]>(larger);
    std::memcpy(moved.get(), part.text, part.size);
    part.grown = std::move(moved);
    part.text = part.grown.get();
    part.capacity = larger;
}

void ProfileSection::buildPart(std::int16_t thetaIndex) {
    const std::size_t part = static_cast<std::size_t>(thetaIndex - 1) / perPart_;
    const std::size_t first = part * perPart_ + 1;
    const std::size_t last = std::min<std::size_t>(directionCount, first + perPart_ - 1);
    const double *radii = radii_.get() + part * columns_ * perPart_;
    const auto radius = [&](std::size_t i, std::size_t column) {
        return std::bit_cast<std::uint64_t>(radii[column * perPart_ + (i - first)]);
    };
    PartText &out = parts_[part];
    out.size = 0;

    // Radii repeat a great deal: a direction stops growing at half its wall
    // distance, and at xoffset 0 every direction grows alike. A radius equal
    // to the one before it in its row, or to the one above it in the row
    // before, copies that one's text instead of converting it again.
    std::vector<Number> &row = out.row;
    std::vector<Number> &above = out.above;
    row.resize(columns_);
    above.resize(columns_);
    std::size_t rowAbove = 0; // 0: none yet
    std::size_t columnsAbove = 0;
    char lastText[32]; // the row's last text, when the next radius repeats it
    for (std::size_t i = first; i <= last; ++i) {
        if (!writtenDirection_[i])
            continue;
        const std::size_t columns =
            savedDirection_[i] ? columns_ : std::min<std::size_t>(columns_, 1);
        makeRoom(out);
        if (columns_ > 0) // no step, no theta
            out.size = static_cast<std::size_t>(writeNumberText(out.text + out.size, theta_[i]) -
                                                out.text);
        for (std::size_t c = 0; c < columns; ++c) {
            makeRoom(out);
            char *text = out.text;
            text[out.size++] = '\t';
            char *at = text + out.size;
            const std::uint64_t bits = radius(i, c);
            std::size_t length = 0;
            if (c > 0 && bits == radius(i, c - 1)) {
                // From a copy of its own: the text just written is still on
                // its way to memory, and reading it back waits for that.
                length = row[c - 1].length;
                if (length <= sizeof lastText)
                    std::memcpy(at, lastText, sizeof lastText);
                else
                    copyText(at, text + row[c - 1].start, length);
            } else {
                if (rowAbove != 0 && c < columnsAbove && bits == radius(rowAbove, c)) {
                    length = above[c].length;
                    copyText(at, text + above[c].start, length);
                } else {
                    length = static_cast<std::size_t>(
                        writeNumberText(at, std::bit_cast<double>(bits)) - at);
                }
                if (c + 1 < columns && bits == radius(i, c + 1))
                    std::memcpy(lastText, at, sizeof lastText);
            }
            row[c] = {out.size, length};
            out.size += length;
        }
        makeRoom(out);
        out.text[out.size++] = '\r';
        out.text[out.size++] = '\n';
        std::swap(row, above);
        rowAbove = i;
        columnsAbove = columns;
    }
}

void ProfileSection::buildRows() {
    for (std::size_t part = 0; part < parts_.size(); ++part)
        buildPart(static_cast<std::int16_t>(part * perPart_ + 1));
}

std::size_t ProfileSection::size() const {
    std::size_t bytes = columnHeader_.size() + 2 + 3;
    for (const PartText &part : parts_)
        bytes += part.size;
    return bytes;
}

void ProfileSection::appendLines(std::string &out) const {
    out.reserve(out.size() + size());
    out.append(columnHeader_).append("\r\n");
    for (const PartText &part : parts_)
        out.append(part.text, part.size);
    out.append(" \r\n");
}

void ProfileSection::buildLines(char *out) const {
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    put(columnHeader_);
    put("\r\n");
    for (const PartText &part : parts_)
        put({part.text, part.size});
    put(" \r\n");
}

} // namespace tarnwick
