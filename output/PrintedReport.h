#pragma once

#include "common/Conversions.h"

#include <string>

namespace tarnwick {

// The window's texts that the report prints, read at the moment of printing.
struct ReportFields {
    std::string corralradius;
    std::string diffcoef;
    std::string refillflux;
    std::string tinc;
    std::string tmax;
    std::string xtaldensity;
    std::string txtmostprob;
    std::string txtmarea;
    std::string txtm2prob;
    std::string txtm2area;
};

// A printer taking the report line by line; the first line opens the document
// and endDoc releases it, finished, to the print queue.
class ReportPrinter {
  public:
    virtual ~ReportPrinter() = default;
    virtual void printLine(const std::string &text) = 0;
    virtual void printEmptyLine() = 0;
    virtual void endDoc() = 0;
};

// Prints the eighteen lines of the report as one document. conc is the surface
// concentration the most recent calculation read (0 before the first one).
// Field texts are printed whatever they hold; nothing is checked first.
void printReport(const ReportFields &fields, double conc, CalendarDate today,
                 ReportPrinter &printer);

} // namespace tarnwick
