// What a screen reader hears: every field by its caption, the two thinning
// fields apart, and the progress bar with its current percentage.

#include "FormFixture.h"

#include <QAccessible>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Asks the form's controls, through Qt's accessibility interfaces, for the names, roles,
// descriptions and values that assistive software receives. A new FormFixture is opened before
// each test and destroyed after it, so no test sees texts or progress left by another. Most tests
// inspect the idle form; the last one runs a whole calculation and samples the progress bar
// whenever the caption changes. A control without an interface yields a marker text, so that a
// comparison fails readably instead of following a null pointer.
QString accessibleText(QWidget *widget, QAccessible::Text which) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(which) : QString("<no interface>");
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;

  private slots:
    // Qt Test calls this before every test function and again for each data row; if opening fails,
    // the test body is skipped.
    void init() {
        fx = std::make_unique<FormFixture>();
        QVERIFY(fx->open());
    }
    void cleanup() { fx.reset(); }

    void fieldNames_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        // Serves the editable fields, results included, which share one role. The names go through
        // fromUtf8 because two of them contain an ellipsis outside ASCII.
        const auto row = [](const char *field, const char *name) {
            QTest::newRow(field) << QString(field) << QString::fromUtf8(name)
                                 << QAccessible::EditableText;
        };
        row("corralradius", "Corral Radius, nm");
        row("diffcoef", "Diffusion Coefficient, nm^2/s");
        row("conc", "Surface concentration, molecules/nm^2");
        row("refillflux", "Refilling Flux, molecules/nm^2*s");
        row("tinc", "Time Increment, s");
        row("tmax", "Maximum time allowed, s");
        row("xtaldensity", "Crystal Density, molecules/nm^2");
        row("savetheta", "Save 1 of every … Theta points");
        row("savetime", "Save 1 of every … time points");
        row("txtmostprob", "Largest aggregate area occurs at x =");
        row("txtmarea", "Unweighted Area =");
        row("txtm2prob", "Most probable annulus for nuclueation occurs at x =");
        row("txtm2area", "Weighted Area =");
        QTest::newRow("Picture1") << QString("Picture1") << QString("Calculation Progress")
                                  << QAccessible::ProgressBar;
        QTest::newRow("Calculate")
            << QString("Calculate") << QString("Calculate") << QAccessible::Button;
    }
    void fieldNames() {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QWidget *widget = fx->control(qPrintable(field));
        QVERIFY(widget);
        // This comparison also guards the next line: without an interface the name would be the
        // marker text and the test would end here, before role() is called on null.
        QCOMPARE(accessibleText(widget, QAccessible::Name), name);
        QCOMPARE(QAccessible::queryAccessibleInterface(widget)->role(), role);
    }

    // Every field that takes the focus has a name of its own.
    void everyFocusableControlHasADistinctName() {
        QStringList names;
        // The search covers nested children too. The mask picks out the widgets that the Tab key
        // can reach.
        for (QWidget *w : fx->form->centralWidget()->findChildren<QWidget *>())
            if (w->focusPolicy() & Qt::TabFocus) {
                const QString name = accessibleText(w, QAccessible::Name);
                QVERIFY2(!name.isEmpty(), qPrintable(w->objectName()));
                QVERIFY2(!names.contains(name), qPrintable(name));
                names << name;
            }
        // The fixed count keeps the loop from passing on an empty or shortened list; a control
        // added to the tab order must be counted here.
        QCOMPARE(names.size(), 18);
    }

    // Naming the fields gave no label a buddy and changed no caption.
    void labelsStayPlain() {
        for (const QLabel *label : fx->form->centralWidget()->findChildren<QLabel *>()) {
            QVERIFY2(label->buddy() == nullptr, qPrintable(label->objectName()));
            QVERIFY2(!label->text().contains('&'), qPrintable(label->objectName()));
        }
    }

    // The bar's description follows lblpct through a run, and back to 0%
    // when Abort clears the progress display.
    void progressDescriptionFollowsPercentage() {
        auto *bar = fx->control("Picture1");
        QCOMPARE(accessibleText(bar, QAccessible::Description), QString("0%"));
        QStringList captions;
        QStringList descriptions;
        std::vector<double> values;
        // The three lists grow together, so one index means one moment in all of them. Yields that
        // leave the caption unchanged add nothing.
        const auto record = [&] {
            if (captions.isEmpty() || captions.back() != fx->caption()) {
                captions << fx->caption();
                descriptions << accessibleText(bar, QAccessible::Description);
                values.push_back(QAccessible::queryAccessibleInterface(bar)
                                     ->valueInterface()
                                     ->currentValue()
                                     .toDouble());
            }
        };
        fx->onYield([&](long) { record(); });
        fx->services.names = {fx->path("profile.dat"), fx->path("area.dat")};
        QTest::mouseClick(fx->control("Calculate"), Qt::LeftButton);
        // Catches a caption set after the last yield, which the callback would miss.
        record();
        // Ten offsets and the starting 0% make eleven captions; entry 3, for example, is 30% with
        // a bar value of 30.
        QCOMPARE(captions.size(), 11);
        QCOMPARE(descriptions, captions);
        // A screen reader's value for the bar: 0 to 100 in steps of ten.
        QAccessibleValueInterface *value =
            QAccessible::queryAccessibleInterface(bar)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 100.0);
        QCOMPARE(values.size(), std::size_t{11});
        for (std::size_t i = 0; i < values.size(); ++i)
            QCOMPARE(values[i], 10.0 * static_cast<double>(i));
        QCOMPARE(accessibleText(bar, QAccessible::Description), QString("100%"));
        QCOMPARE(accessibleText(bar, QAccessible::Value), QString("100%"));

        // No run is active any more: Abort also clears the display that a completed run left
        // behind.
        QTest::mouseClick(fx->control("AbortCalculation"), Qt::LeftButton);
        QCOMPARE(fx->caption(), QString("0%"));
        QCOMPARE(accessibleText(bar, QAccessible::Description), QString("0%"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
