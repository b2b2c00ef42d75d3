#include "output/PrintedReport.h"

#include <string_view>

namespace tarnwick {

namespace {

// Every "0.00E+00" value is right-aligned in eight characters ("@@@@@@@@").
constexpr std::size_t exponentWidth = 8;

// A numeric field text is printed as its number in the pattern; any other
// text (an empty result field before the first run) is printed as it is.
std::string valueLine(std::string_view label, const std::string &text, NumberPattern pattern,
                      std::size_t width) {
    std::string line(label);
    line += alignRight(formatNumber(std::string_view(text), pattern), width);
    return line;
}

} // namespace

void printReport(const ReportFields &fields, double conc, CalendarDate today,
                 ReportPrinter &printer) {
    using enum NumberPattern;
    const auto value = [&](std::string_view label, const std::string &text, NumberPattern pattern,
                           std::size_t width) {
        printer.printLine(valueLine(label, text, pattern, width));
    };

    printer.printLine("Tarnwick 3.0");
    printer.printLine(dateText(today));
    printer.printEmptyLine();
    printer.printLine("SIMULATION PARAMETERS:");
    value("  corral radius (nm) = ", fields.corralradius, Whole, 3);
    value("  diffusion coefficient (nm^2/s) = ", fields.diffcoef, Exponent, exponentWidth);
    // The concentration the most recent calculation read, not the field's
    // text, which may have been edited since.
    printer.printLine("  surface concentration (molecules/nm^2) = " +
                      alignRight(formatNumber(conc, Exponent), exponentWidth));
    value("  refilling flux (molecules/s*nm^2) = ", fields.refillflux, Exponent, exponentWidth);
    value("  time increment (s) = ", fields.tinc, Whole, 4);
    value("  time allowed (s) = ", fields.tmax, Whole, 5);
    value("  crystal density (molecules/nm^2) = ", fields.xtaldensity, Exponent, exponentWidth);
    printer.printEmptyLine();
    printer.printLine("RESULTS:");
    value("  largest aggregate area occurs at x = ", fields.txtmostprob, Whole, 3);
    value("  unweighted area (nm^2) = ", fields.txtmarea, Exponent, exponentWidth);
    printer.printEmptyLine();
    value("  most probable annulus for nucleation occurs at x = ", fields.txtm2prob, Whole, 3);
    value("  weighted area (nm^3) = ", fields.txtm2area, Exponent, exponentWidth);
    printer.endDoc();
}

} // namespace tarnwick
