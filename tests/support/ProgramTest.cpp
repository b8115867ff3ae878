#include "ProgramTest.h"

void ProgramTest::StartOnce()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Layout error")));
    program_ = std::make_unique<RunningProgram>(tree_, shown_);
    QVERIFY2(program_->built, "the catalogue could not be built");
    QVERIFY2(!shown_ || program_->exposed, "the main window was not shown");
}
