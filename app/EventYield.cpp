/*
 * Starts the yield's clock at construction and processes the calling thread's pending Qt events on
 * demand.
 */
#include "app/EventYield.h"

#include <QCoreApplication>

namespace tarnwick {

EventYield::EventYield(std::chrono::microseconds interval)
    : interval_(interval), lastProcessed_(std::chrono::steady_clock::now()) {}

void EventYield::processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace tarnwick
