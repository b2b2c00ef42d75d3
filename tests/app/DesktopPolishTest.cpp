// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop adds around the window's bound texts: tooltips wrapped
// within the window, and Qt's own dialogs in the user's language.

#include "FormFixture.h"
#include "app/QtTranslations.h"

#include <QDialogButtonBox>
#include <QLocale>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

class DesktopPolishTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { QVERIFY(fx_.open()); }
    void cleanup() { fx_.form.reset(); }

    // Shown as Qt shows it, the tooltip is no wider than the window, and its
    // text reads word for word as the tip's plain text.
    void tooltipsWrapWithinTheWindow_data() {
        QTest::addColumn<QString>("name");
        for (const char *name : {"corralradius", "tinc", "tmax", "savetheta"})
            QTest::newRow(name) << name;
    }
    void tooltipsWrapWithinTheWindow() {
        QFETCH(QString, name);
        QLineEdit *field = fx_.field(name.toUtf8().constData());
        QTextDocument tip;
        tip.setHtml(field->toolTip());
        QToolTip::showText(field->mapToGlobal(field->rect().center()), field->toolTip(), field);
        QWidget *label = nullptr;
        QTRY_VERIFY((label = tipLabel()) != nullptr && label->isVisible());
        QVERIFY2(label->width() <= fx_.form->width(),
                 qPrintable(QString("%1 px wide over a window of %2 px")
                                .arg(label->width())
                                .arg(fx_.form->width())));
        QCOMPARE(static_cast<QLabel *>(label)->text(), field->toolTip());
        QToolTip::hideText();
    }

    // Under the tests' German locale, Qt's standard buttons are German once
    // Qt's translations are in; before, English.
    void qtDialogsSpeakTheUsersLanguage() {
        QCOMPARE(QLocale().language(), QLocale::German);
        QDialogButtonBox before(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QCOMPARE(before.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Cancel"));
        QVERIFY(installQtTranslations(*QCoreApplication::instance()));
        QDialogButtonBox after(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QCOMPARE(after.button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Abbrechen"));
        QCOMPARE(after.button(QDialogButtonBox::Save)->text().remove('&'), QString("Speichern"));
    }

  private:
    static QWidget *tipLabel() {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel"))
                return widget;
        return nullptr;
    }

    FormFixture fx_;
};

QTEST_MAIN(DesktopPolishTest)
#include "DesktopPolishTest.moc"
