// Any bytes as a ProfileFile and as an AreaFile. The readers must either give
// tables of the shape they promise or an error naming a line of the input,
// and whatever they read must repeat as input texts without a fault.
#include "output/DataFileReader.h"
#include "output/FileFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tarnwick;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::uint64_t lineCount(std::string_view text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void checkError(const DataFileError &error, std::string_view text) {
    require(error.line >= 1 && error.line <= lineCount(text) + 1);
    require(!error.reason.empty());
    require(error.message().starts_with("\"fuzz.dat\", line "));
}

void checkProfile(const ProfileData &data) {
    require(data.header.offsetCount >= 1);
    require(data.sections.size() <= static_cast<std::size_t>(data.header.offsetCount));
    require(data.abortedOffset ||
            data.sections.size() == static_cast<std::size_t>(data.header.offsetCount));
    for (std::size_t x = 0; x < data.sections.size(); ++x) {
        const OffsetProfile &s = data.sections[x];
        require(s.xoffset == static_cast<int>(x));
        require(!s.times.empty() && s.rowCount() <= 180);
        require(s.rowStart.size() == s.rowCount() + 1 && s.rowStart.back() == s.radius.size());
        for (std::size_t row = 0; row < s.rowCount(); ++row)
            require(s.radiusCount(row) == 1 || s.radiusCount(row) == s.times.size());
        for (const double r : s.radius)
            require(std::isfinite(r));
    }
}

void checkArea(const AreaData &data) {
    require(data.xoffsets.size() == static_cast<std::size_t>(data.header.offsetCount));
    require(data.area.size() == data.times.size() * data.xoffsets.size());
    for (const double a : data.area)
        require(std::isfinite(a));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const DataFileRead<ProfileData> profile = readProfileText(text, "fuzz.dat");
    const DataFileRead<AreaData> area = readAreaText(text, "fuzz.dat");
    if (profile.data)
        checkProfile(*profile.data);
    else
        checkError(profile.error, text);
    if (area.data)
        checkArea(*area.data);
    else
        checkError(area.error, text);
    // A text is never both files: line 12 tells them apart.
    require(!(profile.data && area.data));
    if (profile.data)
        require(fileFields(&*profile.data, nullptr).has_value());
    if (area.data)
        require(fileFields(nullptr, &*area.data).has_value());
    return 0;
}
