/*
 * Posts one User event to a receiver, calls tarnwick::EventYield in a loop and reads the
 * receiver's count to see whether the queued event has been delivered, since posting alone never
 * delivers it.
 */
#include "app/EventYield.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Counts the events it receives, standing in for a click waiting in the queue.
class Receiver : public QObject {
  public:
    int received = 0;
    bool event(QEvent *e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++received;
        return true;
    }
};

} // namespace

class EventYieldTest : public QObject {
    Q_OBJECT
  private slots:
    void pendingEventWaitsForEvery64thCall() {
        Receiver receiver;
        tarnwick::EventYield yield(0us);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        // A zero interval has always passed, so only the call count holds the event back here.
        for (int i = 0; i < 63; ++i)
            yield();
        QCOMPARE(receiver.received, 0);
        yield();
        QCOMPARE(receiver.received, 1);
    }

    void noProcessingBeforeTheIntervalHasPassed() {
        Receiver receiver;
        tarnwick::EventYield yield(50ms);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        // 6400 calls reach the 64th call a hundred times, so only the 50 ms interval can keep the
        // event waiting.
        for (int i = 0; i < 64 * 100; ++i)
            yield();
        QCOMPARE(receiver.received, 0);

        std::this_thread::sleep_for(60ms);
        // The 64 calls ensure that one counted call falls after the interval.
        for (int i = 0; i < 64; ++i)
            yield();
        QCOMPARE(receiver.received, 1);
    }

    void processEventsServesAtOnce() {
        Receiver receiver;
        tarnwick::EventYield yield(1h);
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        yield.processEvents();
        QCOMPARE(receiver.received, 1);
    }
};

QTEST_GUILESS_MAIN(EventYieldTest)
#include "EventYieldTest.moc"
