// Any nine texts as the input fields of a calculation. Whatever the limits
// check lets through must run without a division by zero or a value that is
// not a finite number.
#include "model/OffsetSweep.h"
#include "model/RunLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tarnwick;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Stops the sweep after its first offset: the abort flag is read after the
// next direction, exactly as an Abort from the window would be.
class FirstOffsetOnly : public SweepObserver {
  public:
    explicit FirstOffsetOnly(std::int16_t &flag) : flag_(flag) {}
    void directionDone(int, std::int16_t, float theta, double radius) override {
        require(std::isfinite(theta) && std::isfinite(radius));
    }
    void stepStarted(int, float currentTime) override { require(std::isfinite(currentTime)); }
    void stepDone(int, float, double area) override { require(std::isfinite(area)); }
    void offsetDone(int, std::int16_t) override { flag_ = 1; }

  private:
    std::int16_t &flag_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Nine texts separated by new lines; missing ones are empty.
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    std::string texts[9];
    for (std::string &text : texts) {
        const std::size_t end = rest.find('\n');
        text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    const FieldTexts typed{texts[0], texts[1], texts[2], texts[3], texts[4],
                           texts[5], texts[6], texts[7], texts[8]};
    if (checkRunLimits(typed))
        return 0;

    RunParameters p = readRunParameters(normalisedFields(typed));
    require(p.offsetCount >= 1 && p.stepCount >= 1 && p.saveTheta != 0 && p.saveTime != 0);
    p.stepCount = std::min<std::int16_t>(p.stepCount, 4); // a few steps are enough
    GrowthTables t(p);
    std::int16_t abortRequested = 0;
    FirstOffsetOnly observer(abortRequested);
    runOffsetSweep(p, t, observer, abortRequested, [] {});
    require(std::isfinite(t.finalArea[0]) && t.finalArea[0] >= 0);
    return 0;
}
