/*
 * Starts a program under a time limit before each test function or table row, and removes both
 * afterwards.
 */
#include "ProgramTest.h"

void ProgramTest::init()
{
    const QByteArray function = QByteArray(QTest::currentTestFunction()) + '(' + QTest::currentDataTag() + ')';
    // Started before the program, so a hang during start-up is caught too. The row "empty" of a
    // function Open is reported as Open(empty).
    watchdog_ = std::make_unique<Watchdog>(120, function.constData());
    const QMetaObject *meta = metaObject();
    for (const char *slot : {"init()", "cleanup()"})
        QVERIFY2(meta->method(meta->indexOfSlot(slot)).enclosingMetaObject() == &ProgramTest::staticMetaObject,
            qPrintable(QStringLiteral("the suite's %1 hides the base's: override Started() instead").arg(slot)));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Layout error")));
    program_ = std::make_unique<RunningProgram>(tree_, shown_);
    QVERIFY2(program_->built, "the catalogue could not be built");
    QVERIFY2(!shown_ || program_->exposed, "the main window was not shown");
    Started();
}

void ProgramTest::cleanup()
{
    // The program goes first, so its shutdown is still under the watchdog.
    program_.reset();
    watchdog_.reset();
}
