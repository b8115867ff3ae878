// The platform layer's controls on their own, one widget per case, without the program.
#include "vcl/Classes.h"
#include "vcl/StdCtrls.h"

#include <QSignalSpy>
#include <QtTest>

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void listBoxShowsABatchAtItsEnd();
    void listBoxClickIsTheUsersNotTheProgramsChoice();
    void comboBoxKeepsItsSelectionAsEntriesAreAdded_data();
    void comboBoxKeepsItsSelectionAsEntriesAreAdded();
    void imageClicksOnlyWhenReleasedOverIt_data();
    void imageClicksOnlyWhenReleasedOverIt();
    void memoWrapsAnywhereOnlyForATextThatNeedsIt();
};

void ControlsTest::listBoxShowsABatchAtItsEnd()
{
    vcl::TListBox list;
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    list.BeginUpdate();
    for (const char *line : {"one", "two", "three"})
        list.Add(QString::fromLatin1(line));
    QCOMPARE(list.model()->rowCount(), 0); // nothing reaches the view before the batch ends
    list.EndUpdate();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(list.Items(), (QStringList{"one", "two", "three"}));
    // The next batch reuses the buffer and shows only its own lines.
    list.Clear();
    list.BeginUpdate();
    list.Add(u"four");
    list.EndUpdate();
    QCOMPARE(list.Items(), QStringList{"four"});
}

void ControlsTest::listBoxClickIsTheUsersNotTheProgramsChoice()
{
    vcl::TListBox list;
    list.resize(200, 200);
    list.BeginUpdate();
    for (const char *line : {"one", "two", "three"})
        list.Add(QString::fromLatin1(line));
    list.EndUpdate();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicks(&list, &vcl::TListBox::Click);
    list.SetItemIndex(1);
    QCOMPARE(list.ItemIndex(), 1);
    QCOMPARE(clicks.count(), 0);
    const QRect third = list.visualRect(list.model()->index(2, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(list.ItemIndex(), 2);
    QCOMPARE(clicks.count(), 1);
    list.SetItemIndex(-1);
    QCOMPARE(list.ItemIndex(), -1);
    QCOMPARE(clicks.count(), 1);
}

void ControlsTest::comboBoxKeepsItsSelectionAsEntriesAreAdded_data()
{
    QTest::addColumn<int>("first");    // entries there before
    QTest::addColumn<int>("selected"); // then; -1: none
    QTest::newRow("an empty chooser gets its entries and no selection") << 0 << -1;
    QTest::newRow("nothing selected stays so") << 2 << -1;
    QTest::newRow("the first entry stays selected") << 2 << 0;
    QTest::newRow("a later entry stays selected") << 2 << 1;
}

void ControlsTest::comboBoxKeepsItsSelectionAsEntriesAreAdded()
{
    QFETCH(int, first);
    QFETCH(int, selected);
    vcl::TComboBox combo;
    for (int i = 0; i < first; ++i)
        combo.AddItem(QStringLiteral("Раздел %1").arg(i));
    combo.setCurrentIndex(selected);
    combo.AddItem(QStringLiteral("Стратегии"));
    combo.AddItem(QStringLiteral("Аркады"));
    QCOMPARE(combo.currentIndex(), selected);
    QCOMPARE(combo.count(), first + 2);
}

void ControlsTest::imageClicksOnlyWhenReleasedOverIt_data()
{
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("clicks");
    QTest::newRow("pressed and released over it") << QPoint(10, 10) << 1;
    QTest::newRow("released outside it") << QPoint(150, 150) << 0;
}

void ControlsTest::imageClicksOnlyWhenReleasedOverIt()
{
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicks);
    QWidget window;
    window.resize(200, 200);
    auto *image = new vcl::TImage(&window);
    image->setGeometry(0, 0, 40, 40);
    image->setPicture(QStringLiteral(":/logo.svg"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy spy(image, &vcl::TImage::Click);
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(image, Qt::LeftButton, {}, releaseAt);
    QCOMPARE(spy.count(), clicks);
}

void ControlsTest::memoWrapsAnywhereOnlyForATextThatNeedsIt()
{
    vcl::TMemo memo;
    memo.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    vcl::TStringList lines;
    lines.SetText(QString(1001, QLatin1Char('x')));
    memo.AssignLines(lines);
    QCOMPARE(memo.wordWrapMode(), QTextOption::WrapAnywhere);
    // The next text goes back to the layout's wrapping, not to the last text's.
    lines.SetText(QStringLiteral("short words\n"));
    memo.AssignLines(lines);
    QCOMPARE(memo.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(memo.toPlainText(), QStringLiteral("short words\n"));
}

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
