#include "ProgramTest.h"

#include "FindRow.h"
#include "Unit1.h"

#include <QLineEdit>

void ProgramTest::StartOnce()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Layout error")));
    program_ = std::make_unique<RunningProgram>(tree_, shown_);
    QVERIFY2(program_->built, "the catalogue could not be built");
    QVERIFY2(!shown_ || program_->exposed, "the main window was not shown");
    const QMetaObject *meta = metaObject();
    for (const char *slot : {"init()", "cleanup()"})
        QVERIFY2(meta->method(meta->indexOfSlot(slot)).enclosingMetaObject() == &ProgramTest::staticMetaObject,
            qPrintable(QStringLiteral("the suite's %1 hides the base's: override Reset() instead").arg(slot)));
}

void ProgramTest::init()
{
    const QByteArray function = QByteArray(QTest::currentTestFunction()) + '(' + QTest::currentDataTag() + ')';
    watchdog_ = std::make_unique<Watchdog>(120, function.constData());
}

void ProgramTest::cleanup()
{
    watchdog_.reset();
    if (Form1) {
        if (auto *row = Form1->findChild<TFindRow *>()) {
            if (!row->isHidden())
                row->Close();
            if (auto *field = row->findChild<QLineEdit *>(QStringLiteral("FindEdit")))
                field->clear();
        }
        Form1->Memo1->ResetZoom();
        const bool filtered = !Form1->Edit1->text().isEmpty() || Form1->ComboBox1->currentIndex() >= 0;
        Form1->Edit1->clear();
        Form1->ComboBox1->setCurrentIndex(-1);
        if (filtered)
            Form1->BitBtn1->click();
    }
    Reset();
}
