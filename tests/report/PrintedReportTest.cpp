/*
 * Compares, character by character, the text that printReport sends to a ReportPrinter with a
 * whole expected document. A case supplies field texts, a concentration as a number and a date,
 * and a recording printer turns the resulting calls into one string. The expected texts carry
 * column widths and trailing blanks, so a change in padding, rounding or wording fails a case. The
 * last test sends two reports through one printer to show that nothing of the first leaks into the
 * second.
 */
#include "output/PrintedReport.h"
#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

// Writes what the report sends as text: a printed line ends in "|" so that
// trailing blanks show, an empty line is bare, and the end of a document is
// marked on a line of its own.
class RecordingPrinter : public ReportPrinter {
  public:
    void printLine(const std::string &text) override { transcript += text + "|\n"; }
    void printEmptyLine() override { transcript += "\n"; }
    void endDoc() override { transcript += "[end of document]\n"; }

    std::string transcript;
};

using testing::afterDefaultRun;
using testing::august18th1999;
using testing::startUpFields;

// Result lines keep their width before a run: after the separating blank come three blanks for an
// x value and eight for an area, the length of 7.00E+00. The literal ends with a newline because
// endDoc adds one after its mark.
const char *const startUpReport = R"(Tarnwick 3.0|
99/8/18|

SIMULATION PARAMETERS:|
  corral radius (nm) =  10|
  diffusion coefficient (nm^2/s) = 1.00E+07|
  surface concentration (molecules/nm^2) = 0.00E+00|
  refilling flux (molecules/s*nm^2) = 1.25E-03|
  time increment (s) =   30|
  time allowed (s) =   300|
  crystal density (molecules/nm^2) = 3.00E+00|

RESULTS:|
  largest aggregate area occurs at x =    |
  unweighted area (nm^2) =         |

  most probable annulus for nucleation occurs at x =    |
  weighted area (nm^3) =         |
[end of document]
)";

const char *const afterDefaultRunReport = R"(Tarnwick 3.0|
99/8/18|

SIMULATION PARAMETERS:|
  corral radius (nm) =  10|
  diffusion coefficient (nm^2/s) = 1.00E+07|
  surface concentration (molecules/nm^2) = 1.00E-02|
  refilling flux (molecules/s*nm^2) = 1.25E-03|
  time increment (s) =   30|
  time allowed (s) =   300|
  crystal density (molecules/nm^2) = 3.00E+00|

RESULTS:|
  largest aggregate area occurs at x =   1|
  unweighted area (nm^2) = 7.00E+00|

  most probable annulus for nucleation occurs at x =   2|
  weighted area (nm^3) = 8.80E+01|
[end of document]
)";

struct ReportCase {
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // hold only characters allowed there, such as letters and digits.
    const char *name;
    ReportFields fields;
    // Stands beside the fields because printReport takes the concentration as a number of its own:
    // 0.01 prints as 1.00E-02.
    double conc;
    // Handed in, so the expected text does not depend on the day the tests run; {2026, 12, 5}
    // prints as 26/12/5.
    CalendarDate today;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase; without it a failure would show the raw bytes of the struct instead of its name.
void PrintTo(const ReportCase &c, std::ostream *os) {
    *os << c.name;
}

class PrintedReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PrintedReport, PrintsTheEighteenLinesAsOneDocument) {
    const ReportCase &c = GetParam();
    RecordingPrinter printer;
    printReport(c.fields, c.conc, c.today, printer);
    // One comparison of the whole transcript covers the order of the lines, the three empty ones
    // among the eighteen, and the single end mark after the last.
    EXPECT_EQ(printer.transcript, c.expected);
}

// Puts new inputs beside the results of the earlier run. The report prints both as they stand: 2e7
// becomes 2.00E+07 and 0.5 becomes 5.00E-01, while the result lines keep their old values.
ReportFields editedAfterRun() {
    // The concentration field was changed too, but the report never reads it.
    ReportFields fields = afterDefaultRun();
    fields.corralradius = "12";
    fields.diffcoef = "2e7";
    fields.refillflux = "0.5";
    fields.tinc = "60";
    fields.tmax = "600";
    fields.xtaldensity = "2.5";
    return fields;
}

// The time increment is printed as a whole number: 0.01 gives 0, and 2.5 gives 3, where rounding
// halves to even would give 2.
ReportFields withTimeIncrement(const char *tinc) {
    ReportFields fields = startUpFields();
    fields.tinc = tinc;
    return fields;
}

// Each replaced text is one character too long for its column: 1000 for three places, 10000 for
// four, 100000 for five. A width is thus a minimum. The text in txtmostprob appears on the
// largest-aggregate line, while the most-probable-annulus line keeps its 2.
ReportFields longerThanTheirWidth() {
    ReportFields fields = afterDefaultRun();
    fields.corralradius = "1000";
    fields.tinc = "10000";
    fields.tmax = "100000";
    fields.txtmostprob = "1000";
    return fields;
}

// The values are positional and come out in this order down the report, the concentration line
// passed over. Texts that read as numbers are still formatted, 1e3 as 1.00E+03 and " 12 " as 12;
// an empty one leaves only blanks.
ReportFields notNumbers() {
    // What the window may hold while the user types: only the check on leaving
    // a field keeps it numeric, and the result fields are not checked at all.
    return {"abc", "", "1e3", " 12 ", "x", "3,5", "n/a", "", "?", "7.00E+00 nm"};
}

// The last case passes 1e-15 to show that a tiny concentration prints as 1.00E-15 and not as zero.
// The lambda at the end puts the case name into the test name, which would otherwise end in a bare
// index.
INSTANTIATE_TEST_SUITE_P(
    FieldTexts, PrintedReport,
    ::testing::Values(ReportCase{"startUpBeforeAnyCalculation", startUpFields(), 0.0,
                                 august18th1999, startUpReport},
                      ReportCase{"afterCompletedDefaultRun", afterDefaultRun(), 0.01,
                                 august18th1999, afterDefaultRunReport},
                      ReportCase{"fieldsEditedWithoutRecalculating",
                                 editedAfterRun(),
                                 0.01,
                                 {2026, 12, 5},
                                 R"(Tarnwick 3.0|
26/12/5|

SIMULATION PARAMETERS:|
  corral radius (nm) =  12|
  diffusion coefficient (nm^2/s) = 2.00E+07|
  surface concentration (molecules/nm^2) = 1.00E-02|
  refilling flux (molecules/s*nm^2) = 5.00E-01|
  time increment (s) =   60|
  time allowed (s) =   600|
  crystal density (molecules/nm^2) = 2.50E+00|

RESULTS:|
  largest aggregate area occurs at x =   1|
  unweighted area (nm^2) = 7.00E+00|

  most probable annulus for nucleation occurs at x =   2|
  weighted area (nm^3) = 8.80E+01|
[end of document]
)"},
                      ReportCase{"timeIncrementBelowHalfASecond", withTimeIncrement("0.01"), 0.0,
                                 august18th1999, R"(Tarnwick 3.0|
99/8/18|

SIMULATION PARAMETERS:|
  corral radius (nm) =  10|
  diffusion coefficient (nm^2/s) = 1.00E+07|
  surface concentration (molecules/nm^2) = 0.00E+00|
  refilling flux (molecules/s*nm^2) = 1.25E-03|
  time increment (s) =    0|
  time allowed (s) =   300|
  crystal density (molecules/nm^2) = 3.00E+00|

RESULTS:|
  largest aggregate area occurs at x =    |
  unweighted area (nm^2) =         |

  most probable annulus for nucleation occurs at x =    |
  weighted area (nm^3) =         |
[end of document]
)"},
                      ReportCase{"timeIncrementHalfRoundsAwayFromZero", withTimeIncrement("2.5"),
                                 0.0, august18th1999, R"(Tarnwick 3.0|
99/8/18|

SIMULATION PARAMETERS:|
  corral radius (nm) =  10|
  diffusion coefficient (nm^2/s) = 1.00E+07|
  surface concentration (molecules/nm^2) = 0.00E+00|
  refilling flux (molecules/s*nm^2) = 1.25E-03|
  time increment (s) =    3|
  time allowed (s) =   300|
  crystal density (molecules/nm^2) = 3.00E+00|

RESULTS:|
  largest aggregate area occurs at x =    |
  unweighted area (nm^2) =         |

  most probable annulus for nucleation occurs at x =    |
  weighted area (nm^3) =         |
[end of document]
)"},
                      ReportCase{"valuesLongerThanTheirWidthPrintedWhole", longerThanTheirWidth(),
                                 0.01, august18th1999, R"(Tarnwick 3.0|
99/8/18|

SIMULATION PARAMETERS:|
  corral radius (nm) = 1000|
  diffusion coefficient (nm^2/s) = 1.00E+07|
  surface concentration (molecules/nm^2) = 1.00E-02|
  refilling flux (molecules/s*nm^2) = 1.25E-03|
  time increment (s) = 10000|
  time allowed (s) = 100000|
  crystal density (molecules/nm^2) = 3.00E+00|

RESULTS:|
  largest aggregate area occurs at x = 1000|
  unweighted area (nm^2) = 7.00E+00|

  most probable annulus for nucleation occurs at x =   2|
  weighted area (nm^3) = 8.80E+01|
[end of document]
)"},
                      ReportCase{"nonNumericTextsPrintedAsTheyAreRightAligned", notNumbers(), 1e-15,
                                 august18th1999, R"(Tarnwick 3.0|
99/8/18|

SIMULATION PARAMETERS:|
  corral radius (nm) = abc|
  diffusion coefficient (nm^2/s) =         |
  surface concentration (molecules/nm^2) = 1.00E-15|
  refilling flux (molecules/s*nm^2) = 1.00E+03|
  time increment (s) =   12|
  time allowed (s) =     x|
  crystal density (molecules/nm^2) =      3,5|

RESULTS:|
  largest aggregate area occurs at x = n/a|
  unweighted area (nm^2) =         |

  most probable annulus for nucleation occurs at x =   ?|
  weighted area (nm^3) = 7.00E+00 nm|
[end of document]
)"}),
    [](const ::testing::TestParamInfo<ReportCase> &info) { return std::string(info.param.name); });

// Each Print is a document of its own, built from the texts of that moment.
TEST(PrintedReportDocuments, TwoPrintsGiveTwoSeparateDocuments) {
    RecordingPrinter printer;
    printReport(startUpFields(), 0.0, august18th1999, printer);
    printReport(afterDefaultRun(), 0.01, august18th1999, printer);
    EXPECT_EQ(printer.transcript, std::string(startUpReport) + afterDefaultRunReport);
}

} // namespace
} // namespace tarnwick
