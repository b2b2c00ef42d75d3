/*
 * Carries out a growth run into arrays in memory, and reads the two data files back into arrays of
 * the same shape. A plan admitted by admitMemoryRun goes to runArrays, where carryOut hands each
 * grown offset to ArraysSink, which cuts it down to the rows and columns of runSelection and
 * passes it to the caller's callback. The same selection gives arraysBytes its sizes, so admission
 * counts the layout the sink builds. Reading fills the radii at once or leaves an index for
 * sectionRadii; putRadii lays out the rows for both. File troubles come out as DataFileFault.
 */
#include "dataset/RunArrays.h"

#include "common/Conversions.h"
#include "common/ProgramAbout.h"
#include "model/GrowthTables.h"
#include "model/InputFields.h"
#include "model/RunLimits.h"
#include "model/StartUpFields.h"
#include "output/Calculation.h"
#include "output/DataFileReader.h"
#include "output/ParallelSweep.h"
#include "output/PlatformServices.h"
#include "output/RunDataFiles.h"
#include "output/RunSize.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace tarnwick {
namespace {

// The save dialog answers with the names given; a file the writer reports it
// cannot use ends the run at its next question instead of asking for ever.
class GivenFileServices : public PlatformServices {
  public:
    GivenFileServices(std::string profilePath, std::string areaPath, bool assumeFits)
        : profilePath_(std::move(profilePath)), areaPath_(std::move(areaPath)),
          assumeFits_(assumeFits) {}
    // The text is kept, never cleared, so after one non-empty message every later showSaveDialog
    // throws it.
    void showMessage(const std::string &text) override { reported_ = text; }
    // A refusal after a question the caller did not answer ahead tells the
    // question's sizes, and how to go ahead.
    std::string refusal(const std::string &message) const {
        // Empty unless askYesNo had to answer no, so other failures keep their message as it is.
        if (asked_.empty())
            return message;
        return message + " " + asked_ +
               " To write them anyway, pass yes=True (tarnwick-run: --yes).";
    }
    // Files that may not fit the disk are written when the caller said so.
    bool askYesNo(const std::string &question) override {
        // Only the text before the first blank line is kept; without a blank line find gives npos
        // and substr keeps the whole question.
        if (!assumeFits_)
            asked_ = question.substr(0, question.find("\n\n"));
        return assumeFits_;
    }
    std::string showSaveDialog(DataFile file, const std::string &, const std::string &) override {
        if (!reported_.empty())
            throw DataFileFault{reported_};
        return file == DataFile::profile ? profilePath_ : areaPath_;
    }
    void setBusyPointer(bool) override {}
    CalendarDate today() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0: a tm of 124, 2, 5 becomes 2024, 3, 5.
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }

  private:
    std::string profilePath_;
    std::string areaPath_;
    std::string reported_;
    bool assumeFits_;
    std::string asked_;
};

// Turns each offset written into the arrays of what the files keep of it.
class ArraysSink : public GrownOffsetSink {
  public:
    // The selection is worked out once for all offsets. The run is held by reference, so it must
    // outlive the sink.
    ArraysSink(const RunParameters &p, const MemoryRun &run)
        : selection_(runSelection(p)), run_(run) {}

    void offsetGrown(std::int16_t xoffset, const std::vector<float> &stepTimes,
                     const std::vector<double> &totalAreas,
                     const ProfileSection &section) override {
        const RunSelection &s = selection_;
        OffsetArrays out;
        out.xoffset = xoffset;
        out.stepTimes = stepTimes;
        out.totalArea = totalAreas;
        // Steps count from 1 and the vector from 0: the column of step 5 takes stepTimes[4].
        for (const int step : s.steps)
            out.columnTimes.push_back(stepTimes[static_cast<std::size_t>(step - 1)]);
        for (const std::int16_t d : s.directions)
            out.rowTheta.push_back(section.thetaOf(d));
        if (run_.keepRadius) {
            const std::size_t columns = s.columnCount();
            // NaN first, so that the cells the loop below passes over read as "not kept" and not
            // as a radius of 0.
            out.radius.assign(s.rowCount() * columns, std::numeric_limits<double>::quiet_NaN());
            // A row that is not grown fills column 0 alone. With 3 columns, row 2 starts at index
            // 6; if not grown, it sets 6 and leaves 7 and 8 NaN.
            for (std::size_t r = 0; r < s.rowCount(); ++r)
                for (std::size_t c = 0; c < (s.grownRow[r] ? columns : 1); ++c)
                    out.radius[r * columns + c] = section.radiusAt(c, s.directions[r]);
        }
        // Calling an empty std::function would throw, so a run without a callback skips it. The
        // arrays live only until the callback returns; a caller that wants them longer must copy
        // them.
        if (run_.offsetReady)
            run_.offsetReady(out);
    }

  private:
    RunSelection selection_;
    const MemoryRun &run_;
};

} // namespace

// Step 1 is a column even when it is not a saved step, and areaSaved marks the difference. If
// isSavedStep holds for 5 and 10 of 10 steps, steps is 1, 5, 10 and areaSaved is false, true,
// true. Both pairs of vectors are filled together, so their indices agree.
RunSelection runSelection(const RunParameters &p) {
    RunSelection s;
    for (int step = 1; step <= p.stepCount; ++step) {
        const bool saved = isSavedStep(step, p.saveTime);
        if (step == 1 || saved) {
            s.steps.push_back(step);
            s.areaSaved.push_back(saved);
        }
    }
    for (std::int16_t i = 1; i <= directionCount; ++i)
        if (isWrittenDirection(i, p.saveTheta, p.savethetaValue)) {
            s.directions.push_back(i);
            s.grownRow.push_back(isSavedDirection(i, p.saveTheta));
        }
    return s;
}

CalculationResult runArrays(const RunPlan &plan, const MemoryRun &run, CalculationHooks &hooks) {
    GrowthTables tables(plan.parameters);
    ArraysSink sink(plan.parameters, run);
    // The profile name alone decides whether files are written; without it areaPath is not looked
    // at.
    if (run.profilePath.empty())
        return carryOut(plan, tables, nullptr, hooks, &sink);
    GivenFileServices services(run.profilePath, run.areaPath, run.assumeFits);
    RunDataFiles files(services);
    files.setOffsetsAwaited(false);
    CalculationResult result = carryOut(plan, tables, &files, hooks, &sink);
    // A file failure can be recorded without an exception, so it is asked for after the sweep. The
    // result is then dropped, though offsetReady may already have received offsets.
    if (files.failed())
        throw DataFileFault{services.refusal(files.failureMessage())};
    return result;
}

std::vector<FieldInfo> fieldTable() {
    const FieldTexts startUp = startUpFields();
    std::vector<FieldInfo> table;
    for (const InputFieldFacts &e : inputFields)
        table.push_back({e.name, fieldLabel(e.field), startUp.*e.text, fieldLimits(e.field),
                         e.quantity, e.unit});
    return table;
}

// Texts are matched to fields by position: those past the ninth are ignored, and fields without
// one keep their initial text. A refusal does not end the work, so the normalised texts and
// numbers are filled in either way.
JudgedFields judgeFields(const std::vector<std::string> &typed) {
    FieldTexts fields;
    for (std::size_t i = 0; i < inputFields.size() && i < typed.size(); ++i)
        fields.*inputFields[i].text = typed[i];
    JudgedFields judged;
    if (std::optional<LimitBreach> breach = checkRunLimits(fields)) {
        judged.refusal = breach->message;
        // The enumerators of InputField stand in the order of inputFields, so the value is the
        // window index: tinc gives 4.
        judged.refusedField = static_cast<std::size_t>(breach->field);
    }
    judged.normalised = normalisedFields(fields);
    for (const InputFieldFacts &e : inputFields) {
        judged.normalisedTexts.push_back(judged.normalised.*e.text);
        judged.values.push_back(toNumber(judged.normalised.*e.text));
    }
    return judged;
}

RunParameters parametersOf(const FieldTexts &normalised) {
    return readRunParameters(normalised);
}

int defaultThreads() {
    return sweepThreads();
}

// Counted in double, so that a huge run gives a large number instead of an integer overflow. For
// 100 columns, 50 offsets and 180 rows, area takes 5,000 x 8 = 40,000 bytes and radius 180 times
// that, 7,200,000.
double arraysBytes(const RunParameters &p, bool keepRadius) {
    const RunSelection s = runSelection(p);
    const double cells = static_cast<double>(s.columnCount()) * p.offsetCount;
    // The caller's arrays of area and, when kept, radius; the offsets in flight.
    double bytes = cells * 8;
    if (keepRadius)
        bytes += cells * static_cast<double>(s.rowCount()) * 8;
    return bytes;
}

MemoryAdmission admitMemoryRun(const FieldTexts &normalised, int threads, bool keepRadius) {
    MemoryAdmission admission;
    const std::variant<RunPlan, RunRefusal> plan =
        planRun(normalised, thisMachine(threads),
                [keepRadius](const RunParameters &p) { return arraysBytes(p, keepRadius); });
    if (const RunRefusal *refusal = std::get_if<RunRefusal>(&plan)) {
        admission.refusal = refusal->message;
        // The difference leaves just the radius share. It is given only when memory was the reason
        // and radii were asked for, as dropping them helps in no other case.
        if (keepRadius && refusal->reason == RunRefusal::Reason::memory)
            admission.radiusBytes = arraysBytes(parametersOf(normalised), true) -
                                    arraysBytes(parametersOf(normalised), false);
        return admission;
    }
    admission.plan = std::get<RunPlan>(plan);
    return admission;
}

// Compares characters, not pointers, so any equal text finds its entry. The reference is into a
// constant table and stays valid for the whole program.
const VariableInfo &variableInfo(const char *name) {
    for (const VariableInfo &v : runVariables)
        if (std::string_view(v.name) == name)
            return v;
    throw std::logic_error(std::string("no variable ") + name);
}

Summary summarise(const std::vector<double> &finalArea) {
    if (finalArea.empty())
        return {};
    return summariseFinalAreas(finalArea);
}

namespace {

[[noreturn]] void otherLayout(const std::string &profilePath, int xoffset) {
    throw DataFileFault{"\"" + profilePath + "\": offset " + std::to_string(xoffset) +
                        " has other directions or times than offset 0"};
}

// One section's radii into the rows x columns at out.
void putRadii(const OffsetProfile &section, const std::vector<double> &theta,
              const std::vector<double> &time, const std::string &profilePath, double *out) {
    // The comparison is exact, in length and in each value, because all offsets share one set of
    // row and column coordinates.
    if (section.theta != theta || section.times != time)
        otherLayout(profilePath, section.xoffset);
    const std::size_t columns = time.size();
    // Cells without a radius are not touched, so the caller must fill them with NaN beforehand.
    // The bound on c keeps a longer row from running into the next one.
    for (std::size_t r = 0; r < theta.size(); ++r)
        for (std::size_t c = 0; c < section.radiusCount(r) && c < columns; ++c)
            out[r * columns + c] = section.radiusAt(r, c);
}

} // namespace

// At least one name must be given, as the header comes from the profile or else from the area
// file.
FileArrays readDataFiles(const std::string &profilePath, const std::string &areaPath,
                         bool lazyRadius) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FileArrays out;
    std::optional<ProfileData> whole;
    // Points into whole or into the shared index, both of which live until the function returns.
    const ProfileData *profile = nullptr;
    std::optional<AreaData> area;
    if (!profilePath.empty() && lazyRadius) {
        ProfileIndex::Opened opened = ProfileIndex::open(profilePath, {}, CutFiles::accept);
        if (!opened.index)
            throw DataFileFault{opened.error.message()};
        out.sections = std::make_shared<const ProfileIndex>(std::move(*opened.index));
        profile = &out.sections->summary();
    } else if (!profilePath.empty()) {
        DataFileRead<ProfileData> read =
            readProfileFile(profilePath, sweepThreads(), CutFiles::accept);
        if (!read.data)
            throw DataFileFault{read.error.message()};
        whole = std::move(read.data);
        profile = &*whole;
    }
    if (!areaPath.empty()) {
        DataFileRead<AreaData> read = readAreaFile(areaPath, CutFiles::accept);
        if (!read.data)
            throw DataFileFault{read.error.message()};
        area = std::move(read.data);
        if (area->cutBytes)
            out.cutNote = cutNote(*area);
    }
    const DataFileHeader &h = profile ? profile->header : area->header;
    // Window order: tinc comes before tmax there, after it in the header.
    out.header = {h.date,       h.corralradius, h.diffcoef, h.conc,
                  h.refillflux, h.tinc,         h.tmax,     h.xtaldensity};

    if (profile) {
        out.hasRadius = true;
        out.abortNote = abortNote(*profile);
        // The profile's note goes first, before an area note already set.
        if (profile->cut)
            out.cutNote = cutNote(*profile) + (out.cutNote.empty() ? "" : " " + out.cutNote);
        // The index gives sections by position, so the offsets are numbered 0, 1, 2 and so on; a
        // full read takes the xoffset each section carries.
        if (out.sections)
            for (std::size_t x = 0; x < out.sections->sectionCount(); ++x)
                out.xoffsets.push_back(static_cast<int>(x));
        else
            for (const OffsetProfile &section : profile->sections)
                out.xoffsets.push_back(section.xoffset);
        if (!profile->sections.empty()) {
            out.theta = profile->sections.front().theta;
            out.time = profile->sections.front().times;
        }
    } else {
        // Theta stays empty here, as the area file has no directions.
        out.xoffsets = area->xoffsets;
        out.time = area->times;
    }
    out.record = recordOfFiles(profile, area ? &*area : nullptr);
    const std::size_t offsets = out.xoffsets.size();
    const std::size_t rows = out.theta.size();
    const std::size_t columns = out.time.size();
    if (whole) {
        out.radius.assign(offsets * rows * columns, nan);
        for (std::size_t x = 0; x < offsets; ++x)
            putRadii(whole->sections[x], out.theta, out.time, profilePath,
                     out.radius.data() + x * rows * columns);
    }
    if (area) {
        out.hasArea = true;
        out.area.assign(offsets * columns, nan);
        // The files may hold different numbers of offsets; those missing from the area file stay
        // NaN, and surplus ones are left out.
        const std::size_t areaOffsets = std::min(offsets, area->xoffsets.size());
        for (std::size_t t = 0; t < area->times.size(); ++t) {
            // Area rows are placed by time, not by position. With profile times 1, 5, 10 and area
            // times 5, 10, the first area row goes to column 1 and column 0 stays NaN.
            const auto column = std::find(out.time.begin(), out.time.end(), area->times[t]);
            if (column == out.time.end())
                throw DataFileFault{"\"" + areaPath + "\": time " + numberText(area->times[t]) +
                                    " s is not a time of \"" + profilePath + "\""};
            const auto c = static_cast<std::size_t>(column - out.time.begin());
            for (std::size_t x = 0; x < areaOffsets; ++x)
                out.area[x * columns + c] = area->areaAt(t, x);
        }
    }
    return out;
}

// Reads a single section on each call and keeps nothing, so asking again for the same offset reads
// it again.
std::vector<double> sectionRadii(const ProfileIndex &sections, std::size_t x,
                                 const std::vector<double> &theta,
                                 const std::vector<double> &time) {
    DataFileRead<OffsetProfile> read = sections.readSection(x);
    if (!read.data)
        throw DataFileFault{read.error.message()};
    std::vector<double> radii(theta.size() * time.size(), std::numeric_limits<double>::quiet_NaN());
    putRadii(*read.data, theta, time, sections.fileName(), radii.data());
    return radii;
}

// Widening a float directly would show its binary remainder: 0.1f becomes 0.10000000149 as a
// double, while the text "0.1" reads back as 0.1.
double printedValue(float value) {
    return toNumber(numberText(value));
}

std::string programVersion() {
    return releaseVersion();
}

} // namespace tarnwick
