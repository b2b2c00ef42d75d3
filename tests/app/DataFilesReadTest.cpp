// The two data files of the default calculation read back with Python's csv
// module as a tab-separated table, as a scientist would load them.

#include "FormFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Prints the field counts of the rows run-length coded ("fields*rows"), then
// how many fields of the table rows float() rejects.
constexpr const char *tableShape = R"(
import csv, sys
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f, delimiter='\t'))
runs = []
for row in rows:
    if runs and runs[-1][0] == len(row):
        runs[-1][1] += 1
    else:
        runs.append([len(row), 1])
rejected = 0
for row in rows:
    if len(row) > 1 and not row[0].startswith(('time', 'theta')):
        for field in row:
            try:
                float(field)
            except ValueError:
                rejected += 1
print(' '.join('%d*%d' % (n, c) for n, c in runs), 'rejected=%d' % rejected)
)";

} // namespace

class DataFilesReadTest : public QObject {
    Q_OBJECT
    FormFixture fx;
    QString python;

    QString shapeOf(const std::string &file) {
        QProcess process;
        process.start(python, {"-c", tableShape, QString::fromStdString(file)});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return "python failed: " + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

  private slots:
    void initTestCase() {
        python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QVERIFY(fx.open());
        fx.services.names = {fx.path("profile.dat"), fx.path("area.dat")};
        QTest::mouseClick(fx.control("Calculate"), Qt::LeftButton);
        QCOMPARE(fx.services.messages, std::vector<std::string>{"Calculation Complete"});
    }

    void filesReadAsTables_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shape");
        // Ten offsets of ten steps: eleven one-field header lines, then a time
        // column and one column per offset, or per step for each direction.
        QTest::newRow("AreaFile") << QString("area.dat") << QString("1*11 11*11 rejected=0");
        QString profile = "1*13 11*181";
        for (int xoffset = 1; xoffset <= 9; ++xoffset)
            profile += " 1*3 11*181";
        profile += " 1*1 rejected=0";
        QTest::newRow("ProfileFile") << QString("profile.dat") << profile;
    }
    void filesReadAsTables() {
        QFETCH(QString, file);
        QFETCH(QString, shape);
        QCOMPARE(shapeOf(fx.path(qPrintable(file))), shape);
    }
};

QTEST_MAIN(DataFilesReadTest)
#include "DataFilesReadTest.moc"
