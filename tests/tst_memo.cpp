// The viewer on its own, held to the toolkit's read-only plain-text box given the same text,
// size, font and options: the same pixels, the same caret and selection after the same keys
// and clicks, the same answers to a screen reader, the same context menu and clipboard.
#include "Child.h"
#include "Listening.h"
#include "vcl/Classes.h"
#include "vcl/StdCtrls.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QFont ViewerFont()
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(11);
    return font;
}

// Lines of every length, some wrapping in the boxes below, some empty, Cyrillic and Latin.
QString Prose(int lines)
{
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << (i % 11 == 5 ? QString()
                             : QStringLiteral("Глава %1: ").arg(i)
                    + QStringLiteral("идите налево, возьмите ключ (key) и откройте дверь. ").repeated(i % 7));
    return text.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A megabyte's line between two short ones.
QString LongLine()
{
    return QStringLiteral("первая строка\n") + QStringLiteral("длинное слово ").repeated((1 << 20) / 14)
        + QStringLiteral("\nпоследняя строка\n");
}

void Look(QAbstractScrollArea &box)
{
    box.setFrameShape(QFrame::Box);
    box.setFrameShadow(QFrame::Plain);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.resize(400, 300);
}

// The viewer and the toolkit's box, each in a window of its own, with the same text and look.
struct Boxes {
    vcl::TMemo memo;
    QPlainTextEdit box;

    bool Show(const QString &text, QFont font = ViewerFont())
    {
        Look(memo);
        memo.setReadOnly(true);
        memo.setAlignment(Qt::AlignHCenter);
        memo.setFont(font);
        vcl::TStringList lines;
        lines.SetText(text);
        memo.AssignLines(lines);
        Look(box);
        box.setReadOnly(true);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.setFont(font);
        box.setWordWrapMode(
            memo.WrapsAnywhere() ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTextOption option = box.document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        box.document()->setDefaultTextOption(option);
        box.setPlainText(memo.toPlainText());
        memo.move(0, 0);
        box.move(500, 0);
        memo.show();
        box.show();
        return QTest::qWaitForWindowExposed(&memo) && QTest::qWaitForWindowExposed(&box) && AtRest();
    }

    // The viewer has found every screen line of its long lines, as the toolkit's box has at
    // once: what the oracle rows compare is the two at rest, on any machine's speed.
    bool AtRest()
    {
        return QTest::qWaitFor([this] { return !memo.Counting(); }, 60000);
    }

    void Zoom(int steps)
    {
        for (; steps > 0; --steps)
            memo.ZoomIn();
        for (; steps < 0; ++steps)
            memo.ZoomOut();
        box.setFont(memo.font());
        QVERIFY(AtRest());
    }

    // Both boxes as they are drawn now, the focus given to each first if asked.
    std::pair<QImage, QImage> Grab(bool focus = false)
    {
        const auto shown = [focus](QAbstractScrollArea &area) {
            if (focus) {
                area.activateWindow();
                area.setFocus();
                if (!QTest::qWaitFor([&area] { return area.hasFocus(); }))
                    return QImage();
            } else {
                // Had and lost, as a user's keys leave it.
                area.activateWindow();
                area.setFocus();
                if (!QTest::qWaitFor([&area] { return area.hasFocus(); }))
                    return QImage();
                area.clearFocus();
                if (area.hasFocus())
                    return QImage();
            }
            QCoreApplication::processEvents();
            return area.viewport()->grab().toImage();
        };
        QImage expected = shown(box);
        QImage actual = shown(memo);
        return {actual, expected};
    }

    // The box's caret and selection as positions of the text.
    qsizetype BoxPosition() const { return box.textCursor().position(); }
    qsizetype BoxAnchor() const { return box.textCursor().anchor(); }
};

// A picture's rows that differ from another's, for a failure's message.
QString Differences(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    QStringList rows;
    for (int y = 0; y < actual.height() && rows.size() < 8; ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                rows << QStringLiteral("(%1,%2)").arg(x).arg(y);
                break;
            }
    return rows.join(QLatin1Char(' '));
}

// KESTRUNE_TEST_PICTURES=folder keeps the two pictures of a failed comparison there.
void Keep(const QImage &actual, const QImage &expected)
{
    const QString folder = qEnvironmentVariable("KESTRUNE_TEST_PICTURES");
    if (folder.isEmpty())
        return;
    const QString name = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-')
        + QString::fromLatin1(QTest::currentDataTag())
              .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    actual.save(folder + QLatin1Char('/') + name + QStringLiteral("-viewer.png"));
    expected.save(folder + QLatin1Char('/') + name + QStringLiteral("-toolkit.png"));
}

#define COMPARE_PIXELS(pair)                                                                                           \
    do {                                                                                                               \
        const auto shown_ = (pair);                                                                                    \
        QVERIFY(!shown_.second.isNull());                                                                              \
        if (shown_.first != shown_.second)                                                                             \
            Keep(shown_.first, shown_.second);                                                                         \
        QVERIFY2(shown_.first == shown_.second, qPrintable(Differences(shown_.first, shown_.second)));                 \
    } while (false)

// Keys as a user presses them: "Down", "Shift+PgDown", "Ctrl+End", "x"...
void Press(QWidget *widget, const QString &keys)
{
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QKeySequence sequence(key);
        const QKeyCombination combination = sequence[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

// The accessible text of a widget.
QAccessibleTextInterface *TextOf(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->textInterface() : nullptr;
}

QString Boundary(QAccessibleTextInterface *text, const QString &how, int offset, QAccessible::TextBoundaryType type)
{
    int start = -7, end = -7;
    QString said;
    if (how == QLatin1String("at"))
        said = text->textAtOffset(offset, type, &start, &end);
    else if (how == QLatin1String("before"))
        said = text->textBeforeOffset(offset, type, &start, &end);
    else
        said = text->textAfterOffset(offset, type, &start, &end);
    return QStringLiteral("%1..%2 \"%3\"").arg(start).arg(end).arg(said);
}

// The toolkit's box warns of an offset outside its text, which the tests ask it on purpose:
// the viewer keeps quiet there.
QtMessageHandler previousHandler = nullptr;
void QuietOracle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1String("QTextCursor::setPosition: Position")))
        previousHandler(type, context, message);
}

// What a screen reader is told, in order.
QStringList *toldTo = nullptr;
void Record(QAccessibleEvent *event)
{
    if (!toldTo)
        return;
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        *toldTo << QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        *toldTo << QStringLiteral("selection %1 %2").arg(selection->selectionStart()).arg(selection->selectionEnd());
        break;
    }
    default:
        break;
    }
}

} // namespace

class MemoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void paintsAsTheToolkitsBox_data();
    void paintsAsTheToolkitsBox();
    void highlightsPaintAsTheToolkitsExtraSelections_data();
    void highlightsPaintAsTheToolkitsExtraSelections();
    void keysMoveAndSelectAsInTheToolkitsBox_data();
    void keysMoveAndSelectAsInTheToolkitsBox();
    void mouseSelectsAsInTheToolkitsBox_data();
    void mouseSelectsAsInTheToolkitsBox();
    void wheelScrollsAsTheToolkitsBox();
    void scrollBarStepsAsTheToolkitsBox();
    void takesFocusAndShowsThePointerAsTheToolkitsBox();
    void screenReaderIsToldWhatTheToolkitsBoxTellsWordsWithTheirSpaces_data();
    void screenReaderIsToldWhatTheToolkitsBoxTellsWordsWithTheirSpaces();
    void screenReaderHearsTheCaretAndTheSelectionMove();
    void contextMenuOffersWhatTheToolkitsBoxOffers();
    void copiesTheSelectionAsTheToolkitsBox();
    void offersTheSelectionToOtherProgramsOnce();
    void endOfTheTextIsReachedByKeyAndByTheBar();
    void textReplacedStartsAtTheTop();
    void wrapsAnywhereOnlyForATextThatNeedsIt();
    void lettersTypedChangeNothing();
    void aLetterWithThousandsOfMarksKeepsItsText();
    void holdsLittleMoreThanTheTextWhenScrolledThrough();
    void aLongLineIsLaidOutAsItIsShownAndCountedWhileIdle();
};

void MemoTest::initTestCase()
{
    // A caret that does not blink, in the toolkit's box too.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    previousHandler = qInstallMessageHandler(QuietOracle);
}

void MemoTest::paintsAsTheToolkitsBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("where"); // "top", "middle", "end", or a key sequence
    QTest::addColumn<int>("zoom");      // steps in or out
    QTest::addColumn<bool>("focus");
    const QString prose = Prose(400);
    QTest::newRow("prose at the top") << prose << "top" << 0 << false;
    QTest::newRow("prose in the middle") << prose << "middle" << 0 << false;
    QTest::newRow("prose at the end") << prose << "end" << 0 << false;
    QTest::newRow("prose at 50%") << prose << "middle" << -5 << false;
    QTest::newRow("prose at 400%") << prose << "middle" << 8 << false;
    QTest::newRow("prose at 125%, paged up from the end") << prose << "Ctrl+End PgUp" << 2 << false;
    QTest::newRow("the caret, focused") << prose << "Down Down Right Right Right" << 0 << true;
    QTest::newRow("the caret, not focused: not drawn") << prose << "Down Down Right Right Right" << 0 << false;
    QTest::newRow("a selection made by keys, focused") << prose << "Down Shift+Down Shift+Down Shift+End" << 0 << true;
    QTest::newRow("a selection, not focused") << prose << "Down Shift+PgDown" << 0 << false;
    QTest::newRow("a line of a megabyte, in its middle") << LongLine() << "middle" << 0 << false;
    QTest::newRow("a line of a megabyte, zoomed in") << LongLine() << "middle" << 2 << false;
    QTest::newRow("a line of a megabyte, with the caret in it")
        << LongLine() << "Down PgDown PgDown Right" << 0 << true;
    QTest::newRow("an empty text") << QString() << "top" << 0 << true;
    QTest::newRow("tabs and a lone break") << QStringLiteral("\tтаб\tуляция\n\nконец") << "top" << 0 << false;
}

void MemoTest::paintsAsTheToolkitsBox()
{
    QFETCH(QString, text);
    QFETCH(QString, where);
    QFETCH(int, zoom);
    QFETCH(bool, focus);
    Boxes boxes;
    QVERIFY(boxes.Show(text));
    boxes.Zoom(zoom);
    QCoreApplication::processEvents();
    if (where == QLatin1String("middle") || where == QLatin1String("end")) {
        // Each bar as its box counts: the same lines are laid out in both by now.
        for (QAbstractScrollArea *area :
            {static_cast<QAbstractScrollArea *>(&boxes.memo), static_cast<QAbstractScrollArea *>(&boxes.box)}) {
            QScrollBar *bar = area->verticalScrollBar();
            bar->setValue(where == QLatin1String("end") ? bar->maximum() : bar->maximum() / 2);
        }
        QCOMPARE(boxes.memo.verticalScrollBar()->value(), boxes.box.verticalScrollBar()->value());
    } else if (where != QLatin1String("top")) {
        Press(&boxes.memo, where);
        Press(&boxes.box, where);
    }
    COMPARE_PIXELS(boxes.Grab(focus));
    QCOMPARE(boxes.memo.verticalScrollBar()->value(), boxes.box.verticalScrollBar()->value());
    QCOMPARE(boxes.memo.verticalScrollBar()->maximum(), boxes.box.verticalScrollBar()->maximum());
    // Scrolled away and back, both show the same again, from lines laid out anew.
    for (QAbstractScrollArea *area :
        {static_cast<QAbstractScrollArea *>(&boxes.memo), static_cast<QAbstractScrollArea *>(&boxes.box)}) {
        QScrollBar *bar = area->verticalScrollBar();
        const int value = bar->value();
        bar->setValue(value > 0 ? 0 : bar->maximum());
        area->viewport()->grab();
        bar->setValue(value);
    }
    COMPARE_PIXELS(boxes.Grab(focus));
}

void MemoTest::highlightsPaintAsTheToolkitsExtraSelections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // every place it is found, overlapping ones too, is highlighted
    QTest::addColumn<int>("selected");  // the highlight the caret selects, or none
    QTest::addColumn<bool>("focus");    // and the caret is drawn
    QTest::addColumn<int>("zoom");
    const QString prose = Prose(60);
    const QString longLine = QStringLiteral("первая строка\n") + QStringLiteral("длинное слово ").repeated(20000 / 14)
        + QStringLiteral("\nпоследняя строка\n");
    QTest::newRow("in prose") << prose << "ключ" << -1 << false << 0;
    QTest::newRow("in prose, one selected, focused") << prose << "ключ" << 3 << true << 0;
    QTest::newRow("in prose, reaching over a wrap") << prose << "дверь. идите" << 2 << false << 0;
    QTest::newRow("in a long line") << longLine << "слово" << -1 << false << 0;
    QTest::newRow("in a long line, one selected, focused") << longLine << "слово" << 20 << true << 0;
    QTest::newRow("in a long line, the caret at a highlight's start") << longLine << "слово" << -20 << true << 0;
    QTest::newRow("in a long line, reaching past screen lines") << longLine << "слово длинное" << 7 << false << 0;
    QTest::newRow("overlapping, under the selection")
        << QStringLiteral("ааааа б ").repeated(3000) << "аа" << 41 << false << 0;
    QTest::newRow("in a long line, zoomed in") << longLine << "слово" << 20 << false << 1;
    QTest::newRow("a space after every word of a paragraph, drawn a screen line at a time")
        << QStringLiteral("идите налево, ").repeated(800) << " " << 30 << true << 0;
}

// The find row's highlights: drawn as the toolkit draws extra selections, under the caret's
// selection and the caret; a long line draws each screen line with its own highlights only.
void MemoTest::highlightsPaintAsTheToolkitsExtraSelections()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    QFETCH(int, selected);
    QFETCH(bool, focus);
    QFETCH(int, zoom);
    Boxes boxes;
    QVERIFY(boxes.Show(text));
    boxes.Zoom(zoom);
    // A few screen lines down, into the long line where there is one.
    Press(&boxes.memo, QStringLiteral("Down Down Down"));
    Press(&boxes.box, QStringLiteral("Down Down Down"));
    std::vector<vcl::TMemo::Highlight> highlights;
    const QString shown = text.left(4000);
    for (qsizetype at = shown.indexOf(found); at >= 0; at = shown.indexOf(found, at + 1))
        highlights.push_back({at, found.size(), QColor(0xff, 0xee, 0x80), QBrush(Qt::black)});
    QVERIFY(qsizetype(highlights.size()) > std::abs(selected));
    const vcl::TMemo::Highlight &chosen = highlights[size_t(std::abs(selected))];
    if (selected >= 0) {
        highlights[size_t(selected)].background = QColor(0xff, 0x96, 0x32);
        boxes.memo.Select(chosen.start, chosen.start + chosen.length);
    } else {
        boxes.memo.Select(chosen.start, chosen.start);
    }
    boxes.memo.SetHighlights(highlights);
    QTextCursor same(boxes.box.document());
    same.setPosition(int(boxes.memo.Anchor()));
    same.setPosition(int(boxes.memo.Position()), QTextCursor::KeepAnchor);
    boxes.box.setTextCursor(same);
    QList<QTextEdit::ExtraSelection> selections;
    for (const vcl::TMemo::Highlight &highlight : highlights) {
        QTextCursor cursor(boxes.box.document());
        cursor.setPosition(int(highlight.start));
        cursor.setPosition(int(highlight.start + highlight.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setBackground(highlight.background);
        format.setForeground(highlight.foreground);
        selections.append({cursor, format});
    }
    boxes.box.setExtraSelections(selections);
    QCOMPARE(boxes.memo.verticalScrollBar()->value(), boxes.box.verticalScrollBar()->value());
    COMPARE_PIXELS(boxes.Grab(focus));
}

void MemoTest::keysMoveAndSelectAsInTheToolkitsBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    const QString prose = Prose(300);
    const QString longLine = LongLine();
    const QStringList sequences{"Down", "Down Down Down Up", "Right Right Right Left", "End", "Down End Home", "PgDown",
        "PgDown PgDown PgUp", "Ctrl+End", "Ctrl+End PgUp PgUp", "Ctrl+End Ctrl+Home", "Ctrl+End Up Up Up",
        "Shift+Down Shift+Down", "Shift+Down Shift+Down Up", "Shift+PgDown", "Shift+PgDown Shift+PgDown Shift+PgUp",
        "Shift+End", "Down Shift+Home", "Ctrl+Right Ctrl+Right Ctrl+Right", "Ctrl+End Ctrl+Left Ctrl+Left",
        "Ctrl+Shift+Right Ctrl+Shift+Right", "Right Shift+Right Shift+Right Right", "Down Shift+Right Shift+Right Left",
        "Ctrl+A", "Ctrl+A Right", "Space", "Space Space Shift+Space", "Shift+Up", "Ctrl+End Shift+Down",
        "Ctrl+End Down", "Up", "Ctrl+Down Ctrl+Down", "Ctrl+Shift+End", "Down Down Down Down Down Down Down Down",
        "Right Right Right Down Down Down Down Down Down Down Down Down Down Down Down", "Shift+Ctrl+End Shift+Up",
        "PgDown Down Down PgUp", "End Down Down Down", "Right Right Right Shift+Up", "Ctrl+End Left Left Shift+Down"};
    for (const QString &keys : sequences) {
        QTest::addRow("prose: %s", qPrintable(keys)) << prose << keys;
        QTest::addRow("a long line: %s", qPrintable(keys)) << longLine << keys;
    }
    QTest::newRow("a short text: PgDown PgDown") << QStringLiteral("one\ntwo\nthree\nfour") << "PgDown PgDown";
    QTest::newRow("a short text: Ctrl+End, past the last line")
        << QStringLiteral("one\ntwo\nthree\nfour") << "Ctrl+End";
    QTest::newRow("an empty text: Down Right Ctrl+End") << QString() << "Down Right Ctrl+End";
}

// Where the caret is, what is selected and where the screen is after a table of key sequences:
// as in the toolkit's box.
void MemoTest::keysMoveAndSelectAsInTheToolkitsBox()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    Boxes boxes;
    QVERIFY(boxes.Show(text));
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        Press(&boxes.memo, key);
        Press(&boxes.box, key);
        const QString step = QStringLiteral("after %1 of %2").arg(key, keys);
        QVERIFY2(boxes.memo.Position() == boxes.BoxPosition(),
            qPrintable(QStringLiteral("caret %1, the box's %2, %3")
                           .arg(boxes.memo.Position())
                           .arg(boxes.BoxPosition())
                           .arg(step)));
        QVERIFY2(boxes.memo.Anchor() == boxes.BoxAnchor(),
            qPrintable(QStringLiteral("anchor %1, the box's %2, %3")
                           .arg(boxes.memo.Anchor())
                           .arg(boxes.BoxAnchor())
                           .arg(step)));
        QVERIFY2(boxes.memo.verticalScrollBar()->value() == boxes.box.verticalScrollBar()->value(),
            qPrintable(QStringLiteral("screen at %1, the box's at %2, %3")
                           .arg(boxes.memo.verticalScrollBar()->value())
                           .arg(boxes.box.verticalScrollBar()->value())
                           .arg(step)));
    }
    QCOMPARE(boxes.memo.SelectedText(),
        boxes.box.textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
}

void MemoTest::mouseSelectsAsInTheToolkitsBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gestures"); // "click x,y", "drag x,y x,y", "double x,y", "shift x,y", "triple x,y"
    const QString prose = Prose(300);
    const QStringList table{"click 200,40", "click 5,5", "click 390,280", "click 200,2", "drag 100,30 300,100",
        "drag 300,100 100,30", "double 200,40", "double 150,17", "double 200,40 drag 200,40 330,90",
        "double 200,40 drag 200,40 60,10", "triple 200,40", "triple 200,40 drag 200,40 200,120",
        "click 100,30 shift 300,150", "double 200,40 shift 300,150", "click 200,600"};
    for (const QString &gestures : table) {
        QTest::addRow("prose: %s", qPrintable(gestures)) << prose << gestures;
        QTest::addRow("a long line: %s", qPrintable(gestures)) << LongLine() << gestures;
    }
}

void MemoTest::mouseSelectsAsInTheToolkitsBox()
{
    QFETCH(QString, text);
    QFETCH(QString, gestures);
    Boxes boxes;
    QVERIFY(boxes.Show(text));
    const QStringList words = gestures.split(QLatin1Char(' '));
    const auto point = [](const QString &word) {
        const QStringList xy = word.split(QLatin1Char(','));
        return QPoint(xy.value(0).toInt(), xy.value(1).toInt());
    };
    for (QAbstractScrollArea *area :
        {static_cast<QAbstractScrollArea *>(&boxes.memo), static_cast<QAbstractScrollArea *>(&boxes.box)}) {
        QWidget *viewport = area->viewport();
        for (int i = 0; i < words.size(); ++i) {
            const QString &what = words[i];
            const QPoint at = point(words.value(i + 1));
            if (what == QLatin1String("click")) {
                QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            } else if (what == QLatin1String("shift")) {
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at);
            } else if (what == QLatin1String("double") || what == QLatin1String("triple")) {
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
                if (what == QLatin1String("triple"))
                    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
                if (what == QLatin1String("triple") && !(words.value(i + 2) == QLatin1String("drag")))
                    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
            } else if (what == QLatin1String("drag")) {
                const QPoint to = point(words.value(i + 2));
                const bool held = i > 0 && words[i - 2] == QLatin1String("triple");
                if (!held)
                    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
                for (int step = 1; step <= 4; ++step) {
                    const QPoint on = at + (to - at) * step / 4;
                    QMouseEvent move(QEvent::MouseMove, on, viewport->mapToGlobal(on), Qt::NoButton, Qt::LeftButton,
                        {});
                    QCoreApplication::sendEvent(viewport, &move);
                }
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
                ++i;
            }
            ++i;
        }
    }
    QCOMPARE(boxes.memo.Position(), boxes.BoxPosition());
    QCOMPARE(boxes.memo.Anchor(), boxes.BoxAnchor());
}

void MemoTest::wheelScrollsAsTheToolkitsBox()
{
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(300)));
    for (const int delta : {-120, -120, -360, 120, -60, -60}) {
        for (QAbstractScrollArea *area :
            {static_cast<QAbstractScrollArea *>(&boxes.memo), static_cast<QAbstractScrollArea *>(&boxes.box)}) {
            const QPointF at(100, 100);
            QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(area->viewport(), &wheel);
        }
        QCOMPARE(boxes.memo.verticalScrollBar()->value(), boxes.box.verticalScrollBar()->value());
    }
    QVERIFY(boxes.memo.verticalScrollBar()->value() > 0);
    COMPARE_PIXELS(boxes.Grab());
}

// The scroll bar's arrows step a screen line, its trough a page, as the toolkit box's do.
void MemoTest::scrollBarStepsAsTheToolkitsBox()
{
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(300)));
    for (const QAbstractSlider::SliderAction action :
        {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd,
            QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderPageStepAdd,
            QAbstractSlider::SliderPageStepSub}) {
        boxes.memo.verticalScrollBar()->triggerAction(action);
        boxes.box.verticalScrollBar()->triggerAction(action);
        QCOMPARE(boxes.memo.verticalScrollBar()->value(), boxes.box.verticalScrollBar()->value());
    }
    QVERIFY(boxes.memo.verticalScrollBar()->value() > 1);
    COMPARE_PIXELS(boxes.Grab());
}

void MemoTest::takesFocusAndShowsThePointerAsTheToolkitsBox()
{
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(5)));
    QCOMPARE(boxes.memo.focusPolicy(), boxes.box.focusPolicy());
    QCOMPARE(boxes.memo.viewport()->cursor().shape(), boxes.box.viewport()->cursor().shape());
    QCOMPARE(boxes.memo.viewport()->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(boxes.memo.viewport()->backgroundRole(), boxes.box.viewport()->backgroundRole());
    QCOMPARE(boxes.memo.verticalScrollBar()->singleStep(), boxes.box.verticalScrollBar()->singleStep());
}

void MemoTest::screenReaderIsToldWhatTheToolkitsBoxTellsWordsWithTheirSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    const QString text = QStringLiteral("Глава первая. Идите налево, возьмите ключ! Потом дверь.\n\nkey-door (x) y\n")
        + QStringLiteral("очень длинная строка, которая переносится на экране ").repeated(4)
        + QStringLiteral("\nконец");
    for (const int offset : {0, 1, 5, 6, 13, 14, 15, 27, 40, 55, 56, 57, 60, 61, 65, 70, 75, 120, 150, 160, 250,
             int(text.size()) - 2, int(text.size()) - 1, int(text.size()), int(text.size()) + 1, -1})
        QTest::addRow("offset %d", offset) << text << offset;
}

// Text at, before and after an offset, for every unit a reader asks for, as the toolkit's
// box's own accessible interface answers (words better: as AT-SPI defines them); and the rest
// of what it tells of itself.
void MemoTest::screenReaderIsToldWhatTheToolkitsBoxTellsWordsWithTheirSpaces()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    Boxes boxes;
    QVERIFY(boxes.Show(text));
    boxes.memo.setAccessibleName(QStringLiteral("Текст прохождения"));
    boxes.box.setAccessibleName(QStringLiteral("Текст прохождения"));
    QAccessibleInterface *memo = QAccessible::queryAccessibleInterface(&boxes.memo);
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(&boxes.box);
    QVERIFY(memo && box && TextOf(&boxes.memo) && TextOf(&boxes.box));
    QCOMPARE(memo->role(), box->role());
    QCOMPARE(memo->role(), QAccessible::EditableText);
    QCOMPARE(memo->text(QAccessible::Name), box->text(QAccessible::Name));
    QCOMPARE(memo->text(QAccessible::Value), box->text(QAccessible::Value));
    QCOMPARE(memo->state().readOnly, box->state().readOnly);
    QVERIFY(memo->state().readOnly);
    QCOMPARE(memo->state().multiLine, box->state().multiLine);
    QCOMPARE(memo->state().selectableText, box->state().selectableText);
    QAccessibleTextInterface *ours = TextOf(&boxes.memo);
    QAccessibleTextInterface *theirs = TextOf(&boxes.box);
    QCOMPARE(ours->characterCount(), theirs->characterCount());
    // The caret somewhere first, since the box answers from it for an offset outside the text.
    Press(&boxes.memo, QStringLiteral("Down Down Right"));
    Press(&boxes.box, QStringLiteral("Down Down Right"));
    QCOMPARE(ours->cursorPosition(), theirs->cursorPosition());
    for (const auto type : {QAccessible::CharBoundary, QAccessible::SentenceBoundary, QAccessible::LineBoundary,
             QAccessible::ParagraphBoundary, QAccessible::NoBoundary})
        for (const QString how : {"at", "before", "after"})
            QVERIFY2(Boundary(ours, how, offset, type) == Boundary(theirs, how, offset, type),
                qPrintable(QStringLiteral("%1 %2 %3: ours %4, the box's %5")
                               .arg(how)
                               .arg(int(type))
                               .arg(offset)
                               .arg(Boundary(ours, how, offset, type), Boundary(theirs, how, offset, type))));
    // Better than the box: a word is AT-SPI's, the box's bare word with the spaces after it, and
    // the words before and after it are its neighbours in its line.
    int start = 0, end = 0;
    theirs->textAtOffset(offset, QAccessible::WordBoundary, &start, &end);
    while (end < text.size() && text[end] != u'\n' && text[end].isSpace())
        ++end;
    const auto word = [&](int from, int to) {
        return QStringLiteral("%1..%2 \"%3\"").arg(from).arg(to).arg(text.mid(from, to - from));
    };
    QCOMPARE(Boundary(ours, QStringLiteral("at"), offset, QAccessible::WordBoundary), word(start, end));
    int nextStart = 0, nextEnd = 0, previousStart = 0, previousEnd = 0;
    ours->textAfterOffset(offset, QAccessible::WordBoundary, &nextStart, &nextEnd);
    ours->textBeforeOffset(offset, QAccessible::WordBoundary, &previousStart, &previousEnd);
    if (offset >= 0 && offset <= text.size() && end < text.size() && text[end] != u'\n')
        QCOMPARE(nextStart, end);
    if (offset >= 0 && offset <= text.size() && start > 0 && text[start - 1] != u'\n')
        QCOMPARE(previousEnd, start);
    QCOMPARE(ours->text(0, 20), theirs->text(0, 20));
    // A selection set by the reader, then read back.
    if (offset >= 0 && offset < text.size()) {
        ours->setSelection(0, offset, int(text.size()));
        theirs->setSelection(0, offset, int(text.size()));
        int ourStart = 0, ourEnd = 0, theirStart = 0, theirEnd = 0;
        ours->selection(0, &ourStart, &ourEnd);
        theirs->selection(0, &theirStart, &theirEnd);
        QCOMPARE(ours->selectionCount(), theirs->selectionCount());
        QCOMPARE(std::make_pair(ourStart, ourEnd), std::make_pair(theirStart, theirEnd));
        QCOMPARE(ours->cursorPosition(), theirs->cursorPosition());
        // A character's place is on the screen, over the character itself.
        const QRect letter = ours->characterRect(offset);
        if (boxes.memo.viewport()->rect().contains(boxes.memo.CaretRect(offset)) && text[offset] != u'\n') {
            QVERIFY(letter.isValid());
            QCOMPARE(ours->offsetAtPoint(QPoint(letter.left() + 1, letter.center().y())), offset);
        }
    }
}

void MemoTest::screenReaderHearsTheCaretAndTheSelectionMove()
{
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(100)));
    const ScreenReaderListening listening(Record);
    QStringList ours, theirs;
    qsizetype told = 0;
    for (const QString keys : {"Down", "Down Right", "Shift+Down", "Shift+Right", "Right", "PgDown", "Shift+End",
             "Ctrl+A", "Home", "Shift+Up", "Ctrl+End", "Shift+Up Shift+Left"}) {
        toldTo = &ours;
        Press(&boxes.memo, keys);
        toldTo = &theirs;
        Press(&boxes.box, keys);
        toldTo = nullptr;
        QVERIFY2(ours == theirs,
            qPrintable(QStringLiteral("after %1: ours [%2], the box's [%3]")
                           .arg(keys, ours.join(QStringLiteral(", ")), theirs.join(QStringLiteral(", ")))));
        // The selection a reader asks for runs from its start to its end, made backwards too.
        int ourStart = 0, ourEnd = 0, theirStart = 0, theirEnd = 0;
        TextOf(&boxes.memo)->selection(0, &ourStart, &ourEnd);
        TextOf(&boxes.box)->selection(0, &theirStart, &theirEnd);
        QCOMPARE(std::make_pair(ourStart, ourEnd), std::make_pair(theirStart, theirEnd));
        QVERIFY(ourStart <= ourEnd);
        told += ours.size();
        ours.clear();
        theirs.clear();
    }
    QVERIFY(told > 0); // the notices were made at all
}

void MemoTest::contextMenuOffersWhatTheToolkitsBoxOffers()
{
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(20)));
    const auto offered = [](QAbstractScrollArea &area) {
        const QPoint at(50, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, area.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(area.viewport(), &event);
        QStringList actions;
        const QList<QMenu *> menus = area.findChildren<QMenu *>();
        if (menus.isEmpty())
            return actions;
        for (const QAction *action : menus.last()->actions())
            actions << (action->isSeparator()
                    ? QStringLiteral("-")
                    : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        menus.last()->close();
        QCoreApplication::processEvents();
        return actions;
    };
    const QStringList nothingSelected = offered(boxes.memo);
    QCOMPARE(nothingSelected, offered(boxes.box));
    QCOMPARE(nothingSelected.size(), 3);
    Press(&boxes.memo, QStringLiteral("Shift+Down"));
    Press(&boxes.box, QStringLiteral("Shift+Down"));
    QCOMPARE(offered(boxes.memo), offered(boxes.box));
    // The menu's actions act.
    const QPoint at(50, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, boxes.memo.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(boxes.memo.viewport(), &event);
    QMenu *menu = boxes.memo.findChildren<QMenu *>().last();
    menu->actions().last()->trigger();
    QCOMPARE(boxes.memo.SelectedText(), boxes.memo.toPlainText());
}

void MemoTest::copiesTheSelectionAsTheToolkitsBox()
{
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(50)));
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const QString keys :
        {"Shift+Down Shift+Down Shift+Right Ctrl+C", "Ctrl+A Ctrl+C", "Ctrl+End Shift+Up Ctrl+C"}) {
        clipboard->clear();
        Press(&boxes.memo, keys);
        const QString ours = clipboard->text();
        clipboard->clear();
        Press(&boxes.box, keys);
        QCOMPARE(ours, clipboard->text());
        QVERIFY(!ours.isEmpty());
    }
}

namespace {

// What another X client reads of a selection ("primary" or "clipboard"); the viewer answers
// while the test waits, so the wait runs the event loop.
QString ReadByAnotherProgram(const char *selection)
{
    TestProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        {QStringLiteral("-o"), QStringLiteral("-selection"), QLatin1String(selection)});
    if (!xclip.waitForStarted() || !QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 20000))
        return QStringLiteral("<xclip did not end>");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace

// Under X (ctest's tst_memo_x11): a selection made by keys goes to the primary selection once
// the keys stop, never to the clipboard, which only Ctrl+C fills; another program reads
// either whole.
void MemoTest::offersTheSelectionToOtherProgramsOnce()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("no primary selection on this platform: run under X (ctest's tst_memo_x11)");
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QSKIP("xclip is not installed");
    Boxes boxes;
    QVERIFY(boxes.Show(Prose(60)));
    boxes.memo.activateWindow();
    boxes.memo.setFocus();
    QVERIFY(QTest::qWaitFor([&] { return boxes.memo.hasFocus(); }));
    clipboard->setText(QStringLiteral("what the user copied"));
    QSignalSpy offered(clipboard, &QClipboard::selectionChanged);
    Press(&boxes.memo, QStringLiteral("Down Down Shift+Down Shift+Down Shift+Down Shift+Right Shift+Down"));
    QTRY_COMPARE(offered.count(), 1);
    QTest::qWait(300); // and no more after the keys
    QCOMPARE(offered.count(), 1);
    const QString selected = boxes.memo.SelectedText();
    QVERIFY(selected.size() > 100);
    QCOMPARE(ReadByAnotherProgram("primary"), selected);
    QCOMPARE(ReadByAnotherProgram("clipboard"), QStringLiteral("what the user copied"));
    // Made backwards, and all of it: what is selected, not what was before.
    Press(&boxes.memo, QStringLiteral("Ctrl+End Shift+Up Shift+Up Shift+Left"));
    QTRY_COMPARE(offered.count(), 2);
    QCOMPARE(ReadByAnotherProgram("primary"), boxes.memo.SelectedText());
    Press(&boxes.memo, QStringLiteral("Ctrl+A Ctrl+A Ctrl+A"));
    QTRY_COMPARE(offered.count(), 3);
    QCOMPARE(ReadByAnotherProgram("primary"), boxes.memo.toPlainText());
    QCOMPARE(ReadByAnotherProgram("clipboard"), QStringLiteral("what the user copied"));
    Press(&boxes.memo, QStringLiteral("Ctrl+C"));
    QCOMPARE(ReadByAnotherProgram("clipboard"), boxes.memo.toPlainText());
}

// The bar counts the screen lines of the lines laid out and one for each of the rest: however
// wrong that count, the end is the text's end.
void MemoTest::endOfTheTextIsReachedByKeyAndByTheBar()
{
    vcl::TMemo memo;
    Look(memo);
    memo.setAlignment(Qt::AlignHCenter);
    memo.setPlainText(Prose(20000));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const qsizetype end = memo.Text().Size();
    Press(&memo, QStringLiteral("Ctrl+End"));
    memo.viewport()->grab();
    QCOMPARE(memo.Position(), end);
    QCOMPARE(memo.Shown().End(), end);
    QVERIFY(memo.viewport()->rect().contains(memo.CaretRect()));
    Press(&memo, QStringLiteral("Ctrl+Home"));
    QCOMPARE(memo.Shown().start, 0);
    QScrollBar *bar = memo.verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    memo.viewport()->grab();
    QCOMPARE(memo.Shown().End(), end);
}

void MemoTest::textReplacedStartsAtTheTop()
{
    vcl::TMemo memo;
    Look(memo);
    memo.setPlainText(Prose(500));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QSignalSpy replaced(&memo, &vcl::TMemo::TextChanged);
    memo.SetHighlights({{3, 2, Qt::yellow, Qt::black}});
    Press(&memo, QStringLiteral("Ctrl+End Shift+Up"));
    QVERIFY(memo.verticalScrollBar()->value() > 0);
    vcl::TStringList lines;
    lines.SetText(QStringLiteral("другой\nтекст"));
    memo.AssignLines(lines);
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(memo.toPlainText(), QStringLiteral("другой\nтекст\n"));
    QCOMPARE(memo.verticalScrollBar()->value(), 0);
    QCOMPARE(memo.Position(), 0);
    QVERIFY(!memo.HasSelection());
    QVERIFY(memo.Highlights().empty());
    QCOMPARE(memo.Text().LineCount(), 3);
}

void MemoTest::wrapsAnywhereOnlyForATextThatNeedsIt()
{
    vcl::TMemo memo;
    vcl::TStringList lines;
    lines.SetText(QString(1001, QLatin1Char('x')));
    memo.AssignLines(lines);
    QVERIFY(memo.WrapsAnywhere());
    // The next text goes back to wrapping at words, not the last text's way.
    lines.SetText(QStringLiteral("short words\n"));
    memo.AssignLines(lines);
    QVERIFY(!memo.WrapsAnywhere());
    QCOMPARE(memo.toPlainText(), QStringLiteral("short words\n"));
}

void MemoTest::lettersTypedChangeNothing()
{
    Boxes boxes;
    QVERIFY(boxes.Show(QStringLiteral("one\ntwo\nthree\nfour")));
    boxes.memo.setFocus();
    const QString text = boxes.memo.toPlainText();
    Press(&boxes.memo, QStringLiteral("x Backspace Del Ctrl+V Ctrl+X Tab"));
    QCOMPARE(boxes.memo.toPlainText(), text);
    QVERIFY(boxes.memo.isReadOnly());
}

// A letter with more marks than any script stacks is laid out in pieces: the text, the caret's
// moves over it, a selection and a copy still hold every mark.
void MemoTest::aLetterWithThousandsOfMarksKeepsItsText()
{
    const QString text = QStringLiteral("a") + QString(3000, QChar(0x0301)) + QStringLiteral(" b ")
        + QString::fromUcs4(std::u32string(2000, U'\U0001D165').c_str()) + QStringLiteral("\nконец\n");
    vcl::TMemo memo;
    Look(memo);
    memo.setPlainText(text);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.viewport()->grab();
    QCOMPARE(memo.toPlainText(), text);
    // The caret goes over the letter a piece at a time, forward only, and reaches the end.
    for (qsizetype before = 0; memo.Position() < text.indexOf(u'\n'); before = memo.Position()) {
        Press(&memo, QStringLiteral("Right"));
        QVERIFY(memo.Position() > before);
    }
    Press(&memo, QStringLiteral("Ctrl+Home Ctrl+Shift+End"));
    QCOMPARE(memo.SelectedText(), text);
    Press(&memo, QStringLiteral("Ctrl+C"));
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

// Scrolled through a whole text, the viewer holds the screen's layouts, not one for each line
// the toolkit's box would keep (and its shaped text, some 40 bytes a character).
void MemoTest::holdsLittleMoreThanTheTextWhenScrolledThrough()
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    QSKIP("measures the heap through glibc's malloc");
#else
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("Уровень %1: идите налево, возьмите ключ и откройте дверь в башню.").arg(i);
    const QString text = lines.join(QLatin1Char('\n'));
    const auto held = [&](QAbstractScrollArea &box, const auto &fill) {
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
            QCoreApplication::processEvents(); // what a scroll posts, as the event loop would
        }
        return qint64(mallinfo2().uordblks) - before;
    };
    {
        // The font's glyphs are cached once for the process, at every place they are drawn at:
        // a box of its own pays for that first.
        QPlainTextEdit first;
        held(first, [&] { first.setPlainText(text); });
    }
    vcl::TMemo memo;
    const qint64 memoHeld = held(memo, [&] { memo.setPlainText(text); });
    QPlainTextEdit plain;
    const qint64 plainHeld = held(plain, [&] { plain.setPlainText(text); });
    QVERIFY(plainHeld > 0);
    // What the viewer keeps is the screen's lines and the count of screen lines of each line
    // that wraps (an entry of a map, some 64 bytes): not the lines' layouts.
    QVERIFY2(memoHeld < 20000 * 80 + (1 << 20) && memoHeld < plainHeld / 4,
        qPrintable(QStringLiteral("viewer %1 bytes, toolkit %2").arg(memoHeld).arg(plainHeld)));
#endif
}

// A line of a megabyte is laid out as far as the screen shows it, not whole as the toolkit's box
// lays it out (some 40 bytes a character): the first screen is the box's, and the scroll bar
// comes to count the box's screen lines while the viewer is idle. Walked to its end, it still
// holds only the screen's layouts.
void MemoTest::aLongLineIsLaidOutAsItIsShownAndCountedWhileIdle()
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    QSKIP("measures the heap through glibc's malloc");
#else
    // What is allocated, in the heap and in blocks of their own.
    const auto Heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
    };
    Boxes boxes;
    QVERIFY(boxes.Show(QStringLiteral("x")));
    const QString text = LongLine();
    vcl::TStringList lines;
    lines.SetText(text);
    const qint64 before = Heap();
    boxes.memo.AssignLines(lines);
    boxes.memo.viewport()->repaint();
    const qint64 allowed = text.size() * 2 + (4 << 20); // the text, its line starts and a screen
    const qint64 opened = Heap() - before;
    QVERIFY2(opened < allowed, qPrintable(QStringLiteral("%1 bytes held after the open").arg(opened)));
    // The bar moved at once to its end, past the screen lines found so far: the screen shows
    // text from as far on.
    QScrollBar *bar = boxes.memo.verticalScrollBar();
    bar->setValue(bar->maximum());
    boxes.memo.viewport()->grab();
    QVERIFY(boxes.memo.Shown().length > 0);
    QVERIFY(boxes.memo.Shown().start > text.size() / 2);
    bar->setValue(0);
    boxes.box.setPlainText(text);
    COMPARE_PIXELS(boxes.Grab());
    QVERIFY(boxes.AtRest());
    QCOMPARE(boxes.memo.verticalScrollBar()->maximum(), boxes.box.verticalScrollBar()->maximum());
    for (const QString keys : {"Ctrl+End", "PgUp PgUp Up", "Ctrl+Home PgDown"}) {
        Press(&boxes.memo, keys);
        Press(&boxes.box, keys);
        QCOMPARE(boxes.memo.verticalScrollBar()->value(), boxes.box.verticalScrollBar()->value());
        COMPARE_PIXELS(boxes.Grab(true));
    }
    const qint64 walked = Heap() - before;
    QVERIFY2(walked < allowed, qPrintable(QStringLiteral("%1 bytes held after the walk").arg(walked)));
#endif
}

QTEST_MAIN(MemoTest)
#include "tst_memo.moc"
