// tarnwick._core: the calculation in memory for the Python package around it.

#include "dataset/RunArrays.h"
#include "output/ResultFields.h"
#include "output/RunSize.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>

#include <exception>
#include <limits>
#include <optional>
#include <poll.h>

namespace py = pybind11;
using namespace tarnwick;

namespace {

// Pairs texts with fieldTable() by position, so texts needs at least as many entries as the table,
// in its order; the index is not checked.
py::dict fieldsDict(const std::vector<std::string> &texts) {
    py::dict d;
    const std::vector<FieldInfo> table = fieldTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        d[py::str(table[i].name)] = texts[i];
    return d;
}

// The four result texts as the window shows them, and their numbers.
py::dict resultsDict(const ResultTexts &texts, const ResultSummary &summary) {
    py::dict r;
    const std::array<std::string, 4> shown = resultTextsInOrder(texts);
    const std::array<double, 4> numbers = resultNumbers(summary);
    for (std::size_t i = 0; i < resultFields.size(); ++i)
        r[resultFields[i].textName] = shown[i];
    // A second pass, so that the dict, which keeps insertion order, lists the texts before the
    // numbers. A whole result becomes a Python int: 12.0 is given as 12.
    for (std::size_t i = 0; i < resultFields.size(); ++i)
        if (resultFields[i].whole)
            r[resultFields[i].columnName] = static_cast<int>(numbers[i]);
        else
            r[resultFields[i].columnName] = numbers[i];
    return r;
}

// Judges the nine texts; a refusal is a ValueError with the window's reason.
JudgedFields judged(const std::vector<std::string> &typed) {
    JudgedFields j = judgeFields(typed);
    if (j.refusal)
        throw py::value_error(*j.refusal);
    return j;
}

// Python's side of a run: Ctrl+C and the progress callback, read on the
// calling thread every 10 ms at most while the sweep goes; an exception from
// either stops the run, which ends as an aborted one (its files as the window
// leaves them), and is raised once the workers have stopped.
class PythonHooks : public CalculationHooks {
  public:
    PythonHooks(const py::object &progress, int offsets) : progress_(progress), offsets_(offsets) {}

    void offsetWritten(int xIndex) override { done_ = xIndex; }
    // The sweep's notice of a written offset, or 10 ms, whichever comes first.
    void awaitProgress(int notification) override {
        // poll skips a negative descriptor, so where the sweep has no eventfd (-1) this is a plain
        // 10 ms wait and Ctrl+C is still noticed. What poll returns does not matter, since the
        // state is looked at either way.
        pollfd watched{notification, POLLIN, 0};
        ::poll(&watched, 1, 10);
    }
    bool stopRequested() override {
        // Once an error is pending no more Python code runs from here: the first error is kept and
        // the answer stays true. The interpreter is taken for the check alone, as runCalculation
        // let go of it for the run.
        if (!pending) {
            py::gil_scoped_acquire hold;
            showProgress();
        }
        return pending.has_value();
    }
    // With the interpreter held.
    void showProgress() {
        // PyErr_CheckSignals runs the Python signal handlers and is nonzero when one raised. That
        // error and one from the callback are both caught here and parked in pending, so neither
        // unwinds through the sweep.
        try {
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
            // Called at each look, not once for each offset, so the callback may be given the same
            // number several times.
            if (!progress_.is_none())
                progress_(done_, offsets_);
        } catch (py::error_already_set &e) {
            pending.emplace(std::move(e));
        }
    }

    // The first error raised by a signal handler or the callback, empty until then. It owns Python
    // objects, so it must be moved out and destroyed with the interpreter held.
    std::optional<py::error_already_set> pending;

  private:
    // A reference only: the caller's object must outlive the hooks, as runCalculation's parameter
    // does.
    const py::object &progress_;
    int offsets_;
    int done_ = 0;
};

// Runs in three steps: with the interpreter held, the texts are judged and the arrays made;
// without it, runArrays fills them through raw pointers; with it again, a parked error is raised
// or the dict is built.
py::dict runCalculation(const std::vector<std::string> &typed, int threads, bool keepRadius,
                        const std::string &profile, const std::string &area,
                        const py::object &progress, bool yes) {
    const JudgedFields fields = judged(typed);
    const RunParameters p = parametersOf(fields.normalised);
    // Judged as the window judges a run, the arrays counted, before any is made.
    const MemoryAdmission admission = admitMemoryRun(fields.normalised, threads, keepRadius);
    if (admission.refusal) {
        std::string message = *admission.refusal;
        if (admission.radiusBytes > 0)
            message += " variables=[\"area\"] leaves out the radii, about " +
                       sizeText(admission.radiusBytes) + ".";
        // error_already_set takes over the error set just before it, so Python sees a MemoryError
        // with this text.
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        throw py::error_already_set();
    }
    const RunSelection s = runSelection(p);
    const auto offsets = static_cast<py::ssize_t>(p.offsetCount);
    const auto rows = static_cast<py::ssize_t>(s.rowCount());
    const auto columns = static_cast<py::ssize_t>(s.columnCount());
    const double nan = std::numeric_limits<double>::quiet_NaN();

    py::array_t<double> radius;
    if (keepRadius)
        radius = py::array_t<double>({offsets, rows, columns});
    py::array_t<double> areas({offsets, columns});
    py::array_t<double> theta(rows), time(columns);
    // The pointers are taken while the interpreter is held, because the sweep writes through them
    // without it. They stay valid as the arrays are neither resized nor released before the run
    // ends.
    double *radiusData = keepRadius ? radius.mutable_data() : nullptr;
    double *areaData = areas.mutable_data();
    double *thetaData = theta.mutable_data();
    double *timeData = time.mutable_data();
    // NaN marks what the run never fills in: the offsets a stopped run did not reach, and the
    // columns whose area is not saved.
    std::fill(areaData, areaData + offsets * columns, nan);
    if (radiusData)
        std::fill(radiusData, radiusData + offsets * rows * columns, nan);

    MemoryRun request;
    request.keepRadius = keepRadius;
    // Reaches runArrays only; the admission above was judged without it and may already have
    // refused the run.
    request.assumeFits = yes;
    request.profilePath = profile;
    request.areaPath = area;
    bool first = true;
    // On the sweep's thread, without the interpreter: the arrays are this call's own.
    request.offsetReady = [&](const OffsetArrays &a) {
        const auto x = static_cast<std::size_t>(a.xoffset);
        const auto n = static_cast<std::size_t>(columns);
        // The axes are copied from the first offset that arrives and serve for all. The flag is a
        // plain bool, so the calls must come one at a time.
        if (first) {
            for (std::size_t r = 0; r < a.rowTheta.size(); ++r)
                thetaData[r] = printedValue(a.rowTheta[r]);
            for (std::size_t c = 0; c < n; ++c)
                timeData[c] = printedValue(a.columnTimes[c]);
        }
        // Each offset fills its own block, so the order of arrival does not matter. The block must
        // hold rows * columns values to match the array's shape: with 3 rows and 4 columns, offset
        // 2 starts at element 24.
        if (radiusData && !a.radius.empty())
            std::memcpy(radiusData + x * a.radius.size(), a.radius.data(),
                        a.radius.size() * sizeof(double));
        // Steps count from 1 and totalArea from 0, so step 1 reads totalArea[0]. With 4 columns,
        // column 1 of offset 2 goes to areaData[9]. A column not saved keeps its NaN.
        for (std::size_t c = 0; c < n; ++c)
            if (s.areaSaved[c])
                areaData[x * n + c] = a.totalArea[static_cast<std::size_t>(s.steps[c] - 1)];
        first = false;
    };
    PythonHooks hooks(progress, p.offsetCount);
    CalculationResult result;
    {
        // Lets other Python threads run meanwhile, and lets the hooks take the interpreter when
        // they need it. The scope must close before the code below touches Python objects.
        py::gil_scoped_release release;
        result = runArrays(*admission.plan, request, hooks);
    }
    // Raised only now that runArrays has returned, so nothing still writes to the arrays when they
    // are released.
    if (hooks.pending)
        throw std::move(*hooks.pending);
    hooks.showProgress(); // the last offsets too
    if (hooks.pending)
        throw std::move(*hooks.pending);

    py::dict out;
    out["xoffset"] = [&] {
        py::array_t<int> x(offsets);
        for (py::ssize_t i = 0; i < offsets; ++i)
            x.mutable_data()[i] = static_cast<int>(i);
        return x;
    }();
    out["theta"] = theta;
    out["time"] = time;
    // Given no owner object, pybind11 copies the data, so the array does not point into s, which
    // ends with this call.
    out["step"] = py::array_t<int>(columns, s.steps.data());
    out["radius"] = keepRadius ? py::object(radius) : py::object(py::none());
    out["area"] = areas;
    const RunRecord &record = result.record;
    py::array_t<double> finalArea(offsets), weightedArea(offsets);
    for (py::ssize_t i = 0; i < offsets; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The record may hold fewer offsets than were asked for. The rest become NaN, so both
        // arrays keep the length of xoffset: 2 areas in a run of 5 offsets leave three NaN.
        finalArea.mutable_data()[i] = k < record.finalArea.size() ? record.finalArea[k] : nan;
        weightedArea.mutable_data()[i] =
            k < record.weightedArea.size() ? record.weightedArea[k] : nan;
    }
    out["final_area"] = finalArea;
    out["weighted_area"] = weightedArea;
    out["parameters"] = fieldsDict(fields.normalisedTexts);
    py::dict values;
    const std::vector<FieldInfo> table = fieldTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        values[py::str(table[i].name)] = fields.values[i];
    out["values"] = values;
    out["completed"] = result.outcome == SweepOutcome::completed;
    out["offsets_done"] = record.offsetsDone;
    // Without results the key is left out here, whereas readFiles sets it to None.
    if (record.hasResults())
        out["results"] = resultsDict(*record.texts, *record.summary);
    out["final_time"] = record.finalTime;
    return out;
}

// Copies values into a new array, last index fastest: for shape {2, 3}, values[4] lands at [1, 1].
// The shape's product must equal values.size(), because the copy does not check it.
py::array_t<double> shaped(const std::vector<double> &values, std::vector<py::ssize_t> shape) {
    py::array_t<double> a(shape);
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

// ProfileFile's radii read an offset at a time, when asked for.
struct LazyRadii {
    // Shared ownership keeps the index alive for as long as Python holds this object, long after
    // readFiles has returned.
    std::shared_ptr<const ProfileIndex> sections;
    std::vector<double> theta, time;

    py::array_t<double> section(std::size_t x) const {
        // Valid indices run from 0 to sectionCount() - 1; one beyond that is an IndexError in
        // Python.
        if (x >= sections->sectionCount())
            throw py::index_error("no section " + std::to_string(x));
        std::vector<double> radii;
        {
            // Only C++ data is touched in this scope. If the read throws, leaving the scope takes
            // the interpreter back before the exception is turned into a Python one.
            py::gil_scoped_release release;
            radii = sectionRadii(*sections, x, theta, time);
        }
        return shaped(
            radii, {static_cast<py::ssize_t>(theta.size()), static_cast<py::ssize_t>(time.size())});
    }
};

// Reads with the interpreter released, then copies the plain vectors into arrays. With sections
// present, the radii are left in the file and a LazyRadii is handed out in place of the array.
py::dict readFiles(const std::string &profile, const std::string &area, bool lazy) {
    FileArrays files;
    {
        py::gil_scoped_release release;
        files = readDataFiles(profile, area, lazy);
    }
    const auto offsets = static_cast<py::ssize_t>(files.xoffsets.size());
    const auto rows = static_cast<py::ssize_t>(files.theta.size());
    const auto columns = static_cast<py::ssize_t>(files.time.size());
    py::dict out;
    out["xoffset"] = py::array_t<int>(offsets, files.xoffsets.data());
    out["theta"] = shaped(files.theta, {rows});
    out["time"] = shaped(files.time, {columns});
    // Three cases: an object that reads radii on request, the full (offset, theta, time) array, or
    // None when the files hold no radii.
    if (files.sections)
        out["radius"] = py::cast(LazyRadii{files.sections, files.theta, files.time});
    else
        out["radius"] = files.hasRadius ? py::object(shaped(files.radius, {offsets, rows, columns}))
                                        : py::object(py::none());
    out["area"] =
        files.hasArea ? py::object(shaped(files.area, {offsets, columns})) : py::object(py::none());
    out["header"] = files.header;
    out["abort_note"] = files.abortNote;
    out["cut_note"] = files.cutNote;
    const RunRecord &record = files.record;
    out["completed"] = record.outcome == SweepOutcome::completed;
    // The arrays below are shaped by the file's offsets, so results are given out only when the
    // record has a final area for each of them; otherwise all three keys are None.
    if (record.hasResults() && record.finalArea.size() == files.xoffsets.size()) {
        out["results"] = resultsDict(*record.texts, *record.summary);
        out["final_area"] = shaped(record.finalArea, {offsets});
        out["weighted_area"] = shaped(record.weightedArea, {offsets});
    } else {
        out["results"] = py::none();
        out["final_area"] = py::none();
        out["weighted_area"] = py::none();
    }
    out["final_time"] = record.finalTime;
    return out;
}

py::dict summary(const std::vector<double> &finalArea) {
    const Summary s = summarise(finalArea);
    py::dict r = resultsDict(s.texts, s.summary);
    r["weighted_area"] = s.weightedArea;
    return r;
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The Tarnwick calculation in memory; use the tarnwick package around it.";
    // Static because the translator below cannot capture it and uses it after this function has
    // returned. Its base is OSError, so a Python "except OSError" catches it too.
    static py::exception<DataFileFault> dataFileError(m, "DataFileError", PyExc_OSError);
    // Only DataFileFault is handled here; another exception leaves the lambda again, and pybind11
    // passes it to the next translator.
    py::register_exception_translator([](std::exception_ptr e) {
        try {
            if (e)
                std::rethrow_exception(e);
        } catch (const DataFileFault &fault) {
            dataFileError(fault.message.c_str());
        }
    });
    m.def(
        "fields",
        [] {
            py::list l;
            for (const FieldInfo &f : fieldTable()) {
                py::dict d;
                d["name"] = f.name;
                d["label"] = f.label;
                d["start_up"] = f.startUp;
                d["limits"] = f.limits;
                d["quantity"] = f.quantity;
                d["unit"] = f.unit;
                l.append(d);
            }
            return l;
        },
        "The nine parameters in the window's order: name, label, start-up text, limits.");
    m.def(
        "judge",
        [](const std::vector<std::string> &typed) {
            return fieldsDict(judged(typed).normalisedTexts);
        },
        "The nine texts as a run takes them; ValueError with the window's reason if refused.");
    m.def("run", &runCalculation, py::arg("texts"), py::arg("threads"), py::arg("keep_radius"),
          py::arg("profile"), py::arg("area"), py::arg("progress"), py::arg("yes") = false);
    m.def(
        "variables",
        [] {
            py::dict d;
            for (const VariableInfo &v : runVariables)
                d[v.name] = py::make_tuple(v.units, v.longName);
            return d;
        },
        "Units and long name of every coordinate and variable of a run.");
    // No constructor is bound, so Python gets such an object only from read with lazy set.
    py::class_<LazyRadii>(m, "LazyRadii")
        .def("section", &LazyRadii::section, py::arg("x"),
             "The radii of the offset at index x, (theta, time), read and checked now.");
    m.def("read", &readFiles, py::arg("profile"), py::arg("area"), py::arg("lazy") = false);
    m.def("summary", &summary, py::arg("final_area"));
    m.def(
        "results",
        [] {
            py::list l;
            for (const ResultFieldFacts &r : resultFields) {
                py::dict d;
                // The keys resultsDict uses: "name" finds the number in a run's results and "text"
                // the shown text.
                d["name"] = r.columnName;
                d["text"] = r.textName;
                d["long_name"] = r.longName;
                d["units"] = r.units;
                l.append(d);
            }
            return l;
        },
        "The four results: name (attribute, summary column, JSON key), result text, long name, "
        "units.");
    m.attr("conventions") = runConventions;
    m.attr("title") = runTitle;
    m.attr("__version__") = programVersion();
}
