// The platform layer's controls on their own, one widget per case, without the program.
#include "vcl/Classes.h"
#include "vcl/StdCtrls.h"

#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A read-only viewer with the lines centred, on screen at 300 by 200.
bool ShowCentred(vcl::TMemo &memo, const QStringList &text)
{
    memo.setReadOnly(true);
    memo.setAlignment(Qt::AlignHCenter);
    vcl::TStringList lines;
    lines.SetText(text.join(QLatin1Char('\n')));
    memo.AssignLines(lines);
    memo.resize(300, 200);
    memo.show();
    return QTest::qWaitForWindowExposed(&memo);
}

// The toolkit's own box, given the viewer's text and look from the start, on screen.
bool ShowAsTheToolkit(QPlainTextEdit &fresh, const vcl::TMemo &memo)
{
    fresh.setReadOnly(true);
    fresh.setTextInteractionFlags(memo.textInteractionFlags());
    fresh.setFont(memo.font());
    fresh.setLineWrapMode(memo.lineWrapMode());
    fresh.setWordWrapMode(memo.wordWrapMode());
    fresh.document()->setDefaultTextOption(memo.document()->defaultTextOption());
    fresh.setPlainText(memo.toPlainText());
    fresh.resize(memo.size());
    fresh.show();
    return QTest::qWaitForWindowExposed(&fresh);
}

} // namespace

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
    void memoWrapsAnywhereOnlyForATextThatNeedsIt();
    void readOnlyMemoHasAKeyboardCaret_data();
    void readOnlyMemoHasAKeyboardCaret();
    void editSelectsAfterItsFocusIsTold_data();
    void editSelectsAfterItsFocusIsTold();
    void memoLetsGoOfLongLinesOffScreenAndShowsThemAgain();
    void memoKeepsShapedTextOnlyForTheScreen();
    void memoChangedAfterShowingPaintsAsAFreshOne_data();
    void memoChangedAfterShowingPaintsAsAFreshOne();
    void memoMarksALongLineAsTheToolkitDoes_data();
    void memoMarksALongLineAsTheToolkitDoes();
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

void ControlsTest::listBoxShowsEveryLineWholeAndUnlikeAnyOther_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("lookalike"); // a different line that must not show the same
    QTest::newRow("a plain name as it is")
        << u"Рыцарь <b>x</b> 100%.txt"_qs << u"Рыцарь <b>x</b> 100%.txt"_qs << QString();
    QTest::newRow("a right-to-left override") << u"A\u202Etxt.B"_qs << u"A<U+202E>txt.B"_qs << u"AB.txt"_qs;
    QTest::newRow("bidirectional isolates and marks")
        << u"a\u2066b\u2069\u200Fc\u061C"_qs << u"a<U+2066>b<U+2069><U+200F>c<U+061C>"_qs << u"abc"_qs;
    QTest::newRow("a zero-width space") << u"Маяк\u200B.txt"_qs << u"Маяк<U+200B>.txt"_qs << u"Маяк.txt"_qs;
    QTest::newRow("a byte-order mark inside") << u"a\uFEFFb"_qs << u"a<U+FEFF>b"_qs << u"ab"_qs;
    QTest::newRow("a newline and a carriage return") << u"one\ntwo\r"_qs << u"one<U+000A>two<U+000D>"_qs << u"one"_qs;
    QTest::newRow("line and paragraph separators")
        << u"one\u2028two\u2029"_qs << u"one<U+2028>two<U+2029>"_qs << u"onetwo"_qs;
    QTest::newRow("a format character beyond the first plane")
        << u"flag\U000E0067.txt"_qs << u"flag<U+E0067>.txt"_qs << u"flag.txt"_qs;
    QTest::newRow("a name that spells a code has its < coded")
        << u"A<U+202E>txt.B"_qs << u"A<U+003C>U+202E>txt.B"_qs << u"A\u202Etxt.B"_qs;
    QTest::newRow("a < that starts no code stays") << u"a<b\u200B"_qs << u"a<b<U+200B>"_qs << QString();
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
    list.setCurrentIndex(list.model()->index(0, 0)); // as the view makes it on the focus
    list.SetItemIndex(selected);
    list.clearSelection();
    if (selected >= 0)
        list.SetItemIndex(selected);
    QCOMPARE(list.ItemIndex(), selected);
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
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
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

void ControlsTest::readOnlyMemoHasAKeyboardCaret_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("line"); // where the caret is after them
    QTest::addColumn<QString>("selected");
    QTest::newRow("Down") << QKeySequence(Qt::Key_Down) << 1 << QString();
    QTest::newRow("Page Down") << QKeySequence(Qt::Key_PageDown) << 4 << QString();
    QTest::newRow("Ctrl+End, past the last line") << QKeySequence(Qt::CTRL | Qt::Key_End) << 4 << QString();
    QTest::newRow("Down, Ctrl+Home") << QKeySequence(QKeyCombination(Qt::Key_Down), Qt::CTRL | Qt::Key_Home) << 0
                                     << QString();
    QTest::newRow("Shift+Down selects") << QKeySequence(Qt::SHIFT | Qt::Key_Down) << 1 << QStringLiteral("one\u2029");
    QTest::newRow("Shift+End selects") << QKeySequence(Qt::SHIFT | Qt::Key_End) << 0 << QStringLiteral("one");
}

void ControlsTest::readOnlyMemoHasAKeyboardCaret()
{
    QFETCH(QKeySequence, keys);
    QFETCH(int, line);
    QFETCH(QString, selected);
    vcl::TMemo memo;
    memo.setReadOnly(true);
    vcl::TStringList lines;
    lines.SetText(QStringLiteral("one\ntwo\nthree\nfour"));
    memo.AssignLines(lines);
    memo.resize(200, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
    const QString text = memo.toPlainText();
    for (int key = 0; key < keys.count(); ++key)
        QTest::keyClick(&memo, keys[key].key(), keys[key].keyboardModifiers());
    QCOMPARE(memo.textCursor().blockNumber(), line);
    QCOMPARE(memo.textCursor().selectedText(), selected);
    QVERIFY(memo.isReadOnly());
    QTest::keyClicks(&memo, QStringLiteral("x"));
    QCOMPARE(memo.toPlainText(), text);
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
    other->setFocus();
    // Qt tells a screen reader of the focus once the field's focus-in is over: the selection
    // comes after that, not within it.
    edit->setFocus(Qt::FocusReason(reason));
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QString());
    QTRY_COMPARE(edit->selectedText(), selects ? QStringLiteral("words") : QString());
    QTest::qWait(20);
    QCOMPARE(edit->selectedText(), selects ? QStringLiteral("words") : QString());
}

void ControlsTest::memoLetsGoOfLongLinesOffScreenAndShowsThemAgain()
{
    // Two lines long enough to keep their shaped text while on screen, far apart.
    QString words;
    for (int i = 0; words.size() < 40000; ++i)
        words += QStringLiteral("слово%1 ").arg(i);
    QStringList text{QStringLiteral("начало"), words};
    for (int i = 0; i < 2000; ++i)
        text << QStringLiteral("строка %1").arg(i);
    text << words << QStringLiteral("конец");
    vcl::TMemo memo;
    QVERIFY(ShowCentred(memo, text));
    QScrollBar *bar = memo.verticalScrollBar();
    bar->setValue(3);
    memo.viewport()->grab();
    const QTextBlock first = memo.document()->findBlockByNumber(1);
    const QTextBlock last = memo.document()->findBlockByNumber(int(text.size()) - 2);
    const auto lineStarts = [](const QTextBlock &block) {
        QList<int> starts;
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            starts << block.layout()->lineAt(i).textStart();
        return starts;
    };
    const QList<int> laidOut = lineStarts(first);
    QVERIFY(laidOut.size() > 100);
    QTextCursor inFirst(first);
    inFirst.setPosition(first.position() + 30000);
    const QRect caret = memo.cursorRect(inFirst);

    bar->setValue(bar->maximum());
    memo.viewport()->grab();
    QCOMPARE(first.layout()->lineCount(), 0);                // off screen: let go of
    QVERIFY(lineStarts(last).size() > 100);                  // on screen: kept
    QCOMPARE(memo.cursorRect(inFirst).size(), caret.size()); // laid out again where asked
    const int range = bar->maximum();

    bar->setValue(3);
    const QImage back = memo.viewport()->grab().toImage();
    QCOMPARE(lineStarts(first), laidOut);
    QCOMPARE(bar->maximum(), range);
    QCOMPARE(memo.FirstVisibleBlock(), first);
    // The same again from the end shows the same.
    bar->setValue(bar->maximum());
    memo.viewport()->grab();
    bar->setValue(3);
    QCOMPARE(memo.viewport()->grab().toImage(), back);
}

namespace {

QString NumberedLine(int i)
{
    // Lines of every length, some of them wrapping in the box below.
    return QStringLiteral("строка %1 ").arg(i) + QStringLiteral("слово ").repeated(i % 23);
}

// Changes made to a memo already on screen, by name.
void Change(vcl::TMemo &memo, const QString &change)
{
    QTextDocument *text = memo.document();
    QTextCursor cursor(text);
    if (change == QLatin1String("zoom in"))
        memo.ZoomIn();
    else if (change == QLatin1String("zoom out"))
        memo.ZoomOut();
    else if (change == QLatin1String("no wrap"))
        memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    else if (change == QLatin1String("wrap"))
        memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    else if (change == QLatin1String("left"))
        memo.setAlignment(Qt::AlignLeft);
    else if (change == QLatin1String("to the end"))
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    else if (change == QLatin1String("remove lines on screen")) {
        cursor.setPosition(text->findBlockByNumber(150).position());
        cursor.setPosition(text->findBlockByNumber(160).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else if (change == QLatin1String("insert lines above")) {
        cursor.setPosition(text->findBlockByNumber(20).position());
        cursor.insertText(QStringLiteral("новая\nещё одна\n"));
    } else if (change == QLatin1String("change a line on screen")) {
        cursor.setPosition(text->findBlockByNumber(152).position());
        cursor.insertText(QStringLiteral("вставка "));
    } else if (change == QLatin1String("append lines")) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\nпоследняя"));
    } else
        QFAIL(qPrintable(QStringLiteral("no such change: ") + change));
}

} // namespace

// The lines on screen keep their shaped text, those that leave it let go of it: scrolled
// through a whole text, the viewer holds what the toolkit's own box holds (a layout a line
// shown), not the text shaped.
void ControlsTest::memoKeepsShapedTextOnlyForTheScreen()
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    QSKIP("measures the heap through glibc's malloc");
#else
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("Уровень %1: идите налево, возьмите ключ и откройте дверь в башню.").arg(i);
    const auto held = [&](QPlainTextEdit &box, const auto &fill) {
        box.resize(300, 400);
        box.show();
        if (!QTest::qWaitForWindowExposed(&box))
            return qint64(-1);
        fill();
        box.viewport()->repaint();
        const qint64 before = qint64(mallinfo2().uordblks);
        QScrollBar *bar = box.verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += 20) {
            bar->setValue(value);
            box.viewport()->repaint();
        }
        return qint64(mallinfo2().uordblks) - before;
    };
    vcl::TMemo memo;
    vcl::TStringList text;
    text.SetText(lines.join(QLatin1Char('\n')));
    const qint64 memoHeld = held(memo, [&] { memo.AssignLines(text); });
    QPlainTextEdit plain;
    const qint64 plainHeld = held(plain, [&] { plain.setPlainText(lines.join(QLatin1Char('\n'))); });
    QVERIFY(plainHeld > 0);
    // The text shaped would be some 40 bytes a character, 50 MB here; a line's place in the
    // viewer's lists is 32 bytes.
    QVERIFY2(memoHeld < plainHeld + 20000 * 32 + (1 << 20),
        qPrintable(QStringLiteral("viewer %1 bytes, toolkit %2").arg(memoHeld).arg(plainHeld)));
#endif
}

void ControlsTest::memoChangedAfterShowingPaintsAsAFreshOne_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("longLine"); // one on screen, long enough to keep its shaped text there
    QTest::newRow("zoomed in") << QStringList{"zoom in"} << false;
    QTest::newRow("zoomed out twice") << QStringList{"zoom out", "zoom out"} << false;
    QTest::newRow("zoomed at the end") << QStringList{"to the end", "zoom in"} << false;
    QTest::newRow("aligned anew") << QStringList{"left"} << false;
    QTest::newRow("lines removed on screen, then zoomed") << QStringList{"remove lines on screen", "zoom in"} << false;
    QTest::newRow("lines inserted above, then zoomed") << QStringList{"insert lines above", "zoom in"} << false;
    QTest::newRow("a line on screen changed, then zoomed") << QStringList{"change a line on screen", "zoom out"}
                                                           << false;
    QTest::newRow("lines appended, then zoomed") << QStringList{"append lines", "zoom in"} << false;
    QTest::newRow("a line on screen changed") << QStringList{"change a line on screen"} << false;
    QTest::newRow("lines removed on screen") << QStringList{"remove lines on screen"} << false;
    QTest::newRow("not wrapping, zoomed") << QStringList{"no wrap", "zoom in"} << false;
    QTest::newRow("wrapping again, zoomed") << QStringList{"no wrap", "zoom in", "wrap", "zoom out", "zoom out"}
                                            << false;
    QTest::newRow("a long line on screen, zoomed in") << QStringList{"zoom in"} << true;
    QTest::newRow("a long line on screen, zoomed out twice") << QStringList{"zoom out", "zoom out"} << true;
}

// The viewer lays out again, after a change of font or options, only the lines it has laid
// out: whatever was shown and changed before, the lines on screen look as the toolkit's own box
// given the same text and look from the start shows them.
void ControlsTest::memoChangedAfterShowingPaintsAsAFreshOne()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, longLine);
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << NumberedLine(i);
    if (longLine)
        lines[149] = QStringLiteral("длинное слово ").repeated(1500);
    vcl::TMemo changed;
    changed.setFont(QFont(QStringLiteral("Liberation Mono"), 10));
    QVERIFY(ShowCentred(changed, lines));
    // Shown at the middle, so that the lines there are laid out before the changes.
    changed.verticalScrollBar()->setValue(changed.document()->findBlockByNumber(148).firstLineNumber());
    changed.viewport()->grab();
    for (const QString &change : std::as_const(changes)) {
        Change(changed, change);
        changed.viewport()->grab();
    }

    QPlainTextEdit fresh;
    QVERIFY(ShowAsTheToolkit(fresh, changed));
    for (int top : {148, 390, 0}) {
        const auto showFrom = [top](QPlainTextEdit &memo) {
            const QTextBlock block = memo.document()->findBlockByNumber(std::min(top, memo.document()->blockCount() - 1));
            memo.verticalScrollBar()->setValue(block.firstLineNumber());
            // Lines laid out as they are painted can bring the scroll bar that shrinks the text area.
            memo.viewport()->grab();
            QCoreApplication::processEvents();
            return memo.viewport()->grab().toImage();
        };
        const QImage expected = showFrom(fresh);
        QCOMPARE(showFrom(changed), expected);
    }
}

void ControlsTest::memoMarksALongLineAsTheToolkitDoes_data()
{
    QTest::addColumn<QString>("unit");   // the long line is this, many times over
    QTest::addColumn<QString>("marked"); // every place it is found, overlapping ones too, is marked
    QTest::addColumn<int>("selected");   // the mark the caret selects, or none
    QTest::addColumn<bool>("focus");     // and the caret is drawn
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("marks") << u"длинное слово "_qs << u"слово"_qs << -1 << false << false;
    QTest::newRow("one of them selected") << u"длинное слово "_qs << u"слово"_qs << 20 << false << false;
    QTest::newRow("selected, with the focus and the caret") << u"длинное слово "_qs << u"слово"_qs << 20 << true
                                                            << false;
    QTest::newRow("the caret at a mark's start") << u"длинное слово "_qs << u"слово"_qs << -20 << true << false;
    QTest::newRow("marks reaching past their screen lines") << u"длинное слово "_qs << u"слово длинное"_qs << 7
                                                             << false << false;
    QTest::newRow("overlapping marks under the selection") << u"ааааа б "_qs << u"аа"_qs << 41 << false << false;
    QTest::newRow("zoomed in") << u"длинное слово "_qs << u"слово"_qs << 20 << false << true;
}

// Marks in a long line, which the viewer draws itself, look as the toolkit's own box draws the
// same marks as extra selections, under its caret's selection and caret.
void ControlsTest::memoMarksALongLineAsTheToolkitDoes()
{
    QFETCH(QString, unit);
    QFETCH(QString, marked);
    QFETCH(int, selected);
    QFETCH(bool, focus);
    QFETCH(bool, zoomed);
    QGuiApplication::styleHints()->setCursorFlashTime(0); // a caret that does not blink
    const QStringList lines{u"первая строка"_qs, unit.repeated(20000 / int(unit.size())), u"последняя строка"_qs};
    vcl::TMemo memo;
    memo.setFont(QFont(QStringLiteral("Liberation Mono"), 10));
    QVERIFY(ShowCentred(memo, lines));
    if (zoomed)
        memo.ZoomIn();
    // The long line from its third screen line on.
    const QTextBlock block = memo.document()->findBlockByNumber(1);
    memo.verticalScrollBar()->setValue(block.firstLineNumber() + 2);
    memo.viewport()->grab();

    std::vector<vcl::TMemo::Mark> marks;
    QTextCharFormat look;
    look.setBackground(QColor(0xff, 0xee, 0x80));
    look.setForeground(Qt::black);
    const QString text = block.text().left(3000);
    for (qsizetype at = text.indexOf(marked); at >= 0; at = text.indexOf(marked, at + 1))
        marks.push_back({block.position() + int(at), int(marked.size()), look});
    QVERIFY(qsizetype(marks.size()) > std::abs(selected));
    QTextCursor caret = memo.textCursor();
    const vcl::TMemo::Mark &chosen = marks[size_t(std::abs(selected))];
    caret.setPosition(chosen.start);
    if (selected >= 0) {
        caret.setPosition(chosen.start + chosen.length, QTextCursor::KeepAnchor);
        marks[size_t(selected)].format.setBackground(QColor(0xff, 0x96, 0x32));
    }
    memo.setTextCursor(caret);
    memo.SetHighlights(marks);
    QCOMPARE(memo.Highlights().size(), marks.size());

    QPlainTextEdit fresh;
    QVERIFY(ShowAsTheToolkit(fresh, memo));
    QTextCursor same(fresh.document());
    same.setPosition(caret.anchor());
    same.setPosition(caret.position(), QTextCursor::KeepAnchor);
    fresh.setTextCursor(same);
    fresh.verticalScrollBar()->setValue(memo.verticalScrollBar()->value());
    QList<QTextEdit::ExtraSelection> freshMarks;
    for (const vcl::TMemo::Mark &mark : std::as_const(marks)) {
        QTextCursor cursor(fresh.document());
        cursor.setPosition(mark.start);
        cursor.setPosition(mark.start + mark.length, QTextCursor::KeepAnchor);
        freshMarks.append({cursor, mark.format});
    }
    fresh.setExtraSelections(freshMarks);

    const auto shown = [focus](QPlainTextEdit &box) {
        if (focus) {
            box.activateWindow();
            box.setFocus();
            if (!QTest::qWaitFor([&box] { return box.hasFocus(); }))
                return QImage();
        }
        QCoreApplication::processEvents();
        return box.viewport()->grab().toImage();
    };
    const QImage expected = shown(fresh);
    QVERIFY(!expected.isNull());
    QCOMPARE(shown(memo), expected);
}

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
