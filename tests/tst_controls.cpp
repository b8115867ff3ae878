// The platform layer's controls on their own, one widget per case, without the program.
#include "vcl/StdCtrls.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Drives each control through its own calls or through synthetic mouse and key events, then
// compares what its model, its selection or a signal spy reports. A function ending in _data
// supplies rows, and Qt Test runs the function of the same name once per row, fetching the columns
// by name. Widgets are local to each run, so no state passes from one case to the next. Cases that
// depend on focus or on the layout of lines show the widget and wait for its window before sending
// input.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void listBoxShowsABatchAtItsEnd();
    void listBoxClickIsTheUsersNotTheProgramsChoice();
    void listBoxKeysChooseTheFirstLineWhenNoneIsChosen_data();
    void listBoxKeysChooseTheFirstLineWhenNoneIsChosen();
    void listBoxShowsEveryLineWholeAndUnlikeAnyOther_data();
    void listBoxShowsEveryLineWholeAndUnlikeAnyOther();
    void comboBoxKeepsItsSelectionAsEntriesAreAdded_data();
    void comboBoxKeepsItsSelectionAsEntriesAreAdded();
    void imageClicksOnlyWhenReleasedOverIt_data();
    void imageClicksOnlyWhenReleasedOverIt();
    void editSelectsAfterItsFocusIsTold_data();
    void editSelectsAfterItsFocusIsTold();
};

void ControlsTest::listBoxShowsABatchAtItsEnd()
{
    vcl::TListBox list;
    // Counting resets tells one refresh for the whole batch from one per line: three Add calls
    // must give exactly 1.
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

// A coded character is expected as <U+ and at least four hex digits, so a newline gives <U+000A>
// and U+E0067 keeps its five. An empty lookalike means that the row adds no second line.
void ControlsTest::listBoxShowsEveryLineWholeAndUnlikeAnyOther_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("lookalike"); // a different line that must not show the same
    QTest::newRow("a plain name as it is")
        << u"Рыцарь <b>x</b> 100%.txt"_qs << u"Рыцарь <b>x</b> 100%.txt"_qs << QString();
    // The override turns the letters after it round: txt.B is drawn as B.txt, so the raw line
    // would look just like AB.txt.
    QTest::newRow("a right-to-left override") << u"A\u202Etxt.B"_qs << u"A<U+202E>txt.B"_qs << u"AB.txt"_qs;
    QTest::newRow("bidirectional isolates and marks")
        << u"a\u2066b\u2069\u200Fc\u061C"_qs << u"a<U+2066>b<U+2069><U+200F>c<U+061C>"_qs << u"abc"_qs;
    QTest::newRow("a zero-width space") << u"Маяк\u200B.txt"_qs << u"Маяк<U+200B>.txt"_qs << u"Маяк.txt"_qs;
    QTest::newRow("a byte-order mark inside") << u"a\uFEFFb"_qs << u"a<U+FEFF>b"_qs << u"ab"_qs;
    QTest::newRow("a newline and a carriage return") << u"one\ntwo\r"_qs << u"one<U+000A>two<U+000D>"_qs << u"one"_qs;
    QTest::newRow("line and paragraph separators")
        << u"one\u2028two\u2029"_qs << u"one<U+2028>two<U+2029>"_qs << u"onetwo"_qs;
    // This character takes two UTF-16 units, a surrogate pair, and must come out as one code
    // rather than two.
    QTest::newRow("a format character beyond the first plane")
        << u"flag\U000E0067.txt"_qs << u"flag<U+E0067>.txt"_qs << u"flag.txt"_qs;
    // Without this a line that merely contains the text <U+202E> would show the same as a line
    // with the real override in it. Coding its < keeps the two apart.
    QTest::newRow("a name that spells a code has its < coded")
        << u"A<U+202E>txt.B"_qs << u"A<U+003C>U+202E>txt.B"_qs << u"A\u202Etxt.B"_qs;
    QTest::newRow("a < that starts no code stays") << u"a<b\u200B"_qs << u"a<b<U+200B>"_qs << QString();
    // The \xD800 escape ends at the x, which is no hex digit, so the line holds one unpaired
    // surrogate followed by a letter.
    QTest::newRow("an astral letter and a lone surrogate stay")
        << u"\U00010000\xD800x"_qs << u"\U00010000\xD800x"_qs << QString();
}

void ControlsTest::listBoxShowsEveryLineWholeAndUnlikeAnyOther()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(QString, lookalike);
    vcl::TListBox list;
    list.Add(line);
    if (!lookalike.isEmpty())
        list.Add(lookalike);
    // data() with no role asks for the display text, which is what the view draws, while Items()
    // must still give the line uncoded.
    QCOMPARE(list.model()->index(0, 0).data().toString(), shown);
    QCOMPARE(list.Items().first(), line); // the line itself is kept
    if (!lookalike.isEmpty())
        QVERIFY(list.model()->index(1, 0).data().toString() != shown);
}

void ControlsTest::listBoxKeysChooseTheFirstLineWhenNoneIsChosen_data()
{
    QTest::addColumn<int>("selected"); // before the key; -1: none, the view's current line the first
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chosen");
    QTest::newRow("Down, none chosen: the first") << -1 << int(Qt::Key_Down) << 0;
    QTest::newRow("Home, none chosen: the first") << -1 << int(Qt::Key_Home) << 0;
    QTest::newRow("Space, none chosen: the first") << -1 << int(Qt::Key_Space) << 0;
    QTest::newRow("End, none chosen: the last") << -1 << int(Qt::Key_End) << 2;
    QTest::newRow("Down from the first: the second") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("Home from the last: the first") << 2 << int(Qt::Key_Home) << 0;
}

void ControlsTest::listBoxKeysChooseTheFirstLineWhenNoneIsChosen()
{
    QFETCH(int, selected);
    QFETCH(int, key);
    QFETCH(int, chosen);
    vcl::TListBox list;
    list.resize(200, 200);
    for (const char *line : {"one", "two", "three"})
        list.Add(QString::fromLatin1(line));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setFocus();
    // With row 0 current but not chosen, a plain step down from the current line would land on row
    // 1. The Down row expects 0 instead.
    list.setCurrentIndex(list.model()->index(0, 0)); // as the view makes it on the focus
    list.SetItemIndex(selected);
    // clearSelection leaves the view's current index alone and removes only the selection, so a
    // row with -1 starts with none chosen.
    list.clearSelection();
    if (selected >= 0)
        list.SetItemIndex(selected);
    QCOMPARE(list.ItemIndex(), selected);
    // The spy starts after the set-up, so only the key press can add to its count.
    QSignalSpy clicks(&list, &vcl::TListBox::Click);
    QTest::keyClick(&list, Qt::Key(key));
    QCOMPARE(list.ItemIndex(), chosen);
    QCOMPARE(clicks.count(), 1);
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
    // visualRect answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list itself.
    const QRect third = list.visualRect(list.model()->index(2, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(list.ItemIndex(), 2);
    QCOMPARE(clicks.count(), 1);
    // Clearing the choice from code must be as silent as making it: the count stays at the 1 that
    // the mouse click left.
    list.SetItemIndex(-1);
    QCOMPARE(list.ItemIndex(), -1);
    QCOMPARE(clicks.count(), 1);
}

void ControlsTest::comboBoxKeepsItsSelectionAsEntriesAreAdded_data()
{
    QTest::addColumn<int>("first");    // entries there before
    QTest::addColumn<int>("selected"); // then; -1: none
    // A plain QComboBox selects the first entry added to an empty one. Here the index must still
    // be -1 after both additions.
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
    // Set after the first entries are in, because the index has to exist, and because this also
    // undoes a selection that filling the box might have made.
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
    // The point is in the image's own coordinates. The image is 40 by 40, so 150, 150 is well
    // outside it.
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
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy spy(image, &vcl::TImage::Click);
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(image, Qt::LeftButton, {}, releaseAt);
    QCOMPARE(spy.count(), clicks);
}

void ControlsTest::editSelectsAfterItsFocusIsTold_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("selects");
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("a shortcut") << int(Qt::ShortcutFocusReason) << true;
    QTest::newRow("a click") << int(Qt::MouseFocusReason) << false;
}

void ControlsTest::editSelectsAfterItsFocusIsTold()
{
    QFETCH(int, reason);
    QFETCH(bool, selects);
    QWidget window;
    auto *edit = new vcl::TEdit(&window);
    auto *other = new QPushButton(QStringLiteral("other"), &window);
    other->move(0, 40);
    edit->setText(QStringLiteral("words"));
    edit->setCursorPosition(0);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Takes the focus away first, so that the setFocus below is a real change of focus and carries
    // the row's reason to the field.
    other->setFocus();
    // Qt tells a screen reader of the focus once the field's focus-in is over: the selection
    // comes after that, not within it.
    edit->setFocus(Qt::FocusReason(reason));
    QVERIFY(edit->hasFocus());
    // Checked before the event loop runs again: a selection made within the focus-in would already
    // be here and fail the Tab rows.
    QCOMPARE(edit->selectedText(), QString());
    QTRY_COMPARE(edit->selectedText(), selects ? QStringLiteral("words") : QString());
    // For the click row the check above passes at once, since nothing is selected yet. The wait
    // gives a late selection time to appear before the last comparison.
    QTest::qWait(20);
    QCOMPARE(edit->selectedText(), selects ? QStringLiteral("words") : QString());
}

// QTEST_MAIN creates a QApplication, which widgets need. The class is declared in a .cpp file, so
// its meta-object code is included after it.
QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
