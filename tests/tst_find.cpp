// Finding in the open walkthrough and zooming the viewer, through the keys and controls a
// user has.
#include "Child.h"
#include "FindRow.h"
#include "ProgramTest.h"
#include "vcl/Graphics.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Four lines of 29 characters and a newline, starting at 0, 30, 60 and 90. "босс" in any case
// stands at 11, 90 and 105, Latin "boss" at 30 and 46, and "ежик" with either letter at 60 and 67.
// The counts and positions in the tests rest on these places, so a word changed here changes them
// too.
const QByteArray Boss = "Уровень 1: Босс ждёт у моста.\n"
                        "BOSS fight: the boss is weak.\n"
                        "Ёжик и ежик спят. Кнопка [X].\n"
                        "босс побеждён, БОСС повержен.\n";

// The last line gets its newline like the others, so 3 lines of "short" make 18 bytes; a count of
// zero gives an empty text.
QByteArray ManyLines(int lines, const QByteArray &line)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += line + '\n';
    return text;
}

// Entries are parted by "|", a folder ends in "/", and a file's text follows its "="; none of the
// texts holds a "|". Boss must stay defined above, since globals of one source file are built in
// the order they stand. The sizes are chosen: 1000 and 1001 matches lie on both sides of the
// count's limit, and dense.txt has 150 matches on each of its 200 lines.
const QByteArray Tree = "files/|files/RPG/|files/RPG/boss.txt=" + Boss
    + "|files/RPG/other.txt=Другой текст. Босс здесь один.\n"
      "|files/RPG/aaaa.txt=аааа\n"
      "|files/RPG/big.txt="
    + ManyLines(2000, "Глава: идите налево, возьмите ключ и откройте дверь")
    + "|files/RPG/wide.txt=" + ManyLines(3, "short") + ManyLines(1, QByteArray(20, 'w') + QByteArray(" w").repeated(60))
    + "|files/RPG/thousand.txt=" + ManyLines(1000, "жук") + "|files/RPG/thousand-one.txt=" + ManyLines(1001, "жук")
    + "|files/RPG/numbered.txt=" +
    [] {
        QByteArray text;
        for (int line = 1; line <= 400; ++line)
            text += "строка " + QByteArray::number(line) + ".\n";
        return text;
    }()
    + "|files/RPG/dense.txt=" + ManyLines(200, QByteArray("е ").repeated(150)) + "|files/RPG/chapters.txt=" + [] {
          // One line of 1000 numbered sentences, 56,893 characters long, and then a line of 32,767
          // ё. The numbers keep a long stretch of the first line from occurring twice, so a query
          // cut from it can expect exactly one match.
          QByteArray text;
          for (int chapter = 1; chapter <= 1000; ++chapter)
              text += "Глава " + QByteArray::number(chapter) + ": идите налево, возьмите ключ и откройте дверь. ";
          return text + '\n' + QString(32767, u'ё').toUtf8() + '\n';
      }();

// Must follow the number of files in Tree. The tests tell a list that was searched, with 1 line
// left, from one that was not by comparing with this.
const int AllWalkthroughs = 10; // in Tree

// The positions of the matches of text on screen: those whose first character shows, in the
// text area grown by edge pixels (a caret's rectangle, which tells, is rounded to whole pixels).
QList<int> MatchesOnScreen(const QString &text, int edge)
{
    // A negative edge shrinks the area: in a viewport 300 pixels high, -1 leaves rows 1 to 298 and
    // 1 takes in -1 to 300. The sides are not moved.
    const QRect area = Form1->Memo1->viewport()->rect().adjusted(0, -edge, 0, edge);
    QList<int> found;
    const vcl::TTextSearch search(text);
    const vcl::TText &shown = Form1->Memo1->Text();
    for (qsizetype line = 0; line < shown.LineCount(); ++line) {
        const qsizetype at = shown.LineStart(line);
        // A line is searched by itself, and match.start counts from the start of that line, so the
        // line's own position is added before CaretRect is asked. The lines are walked downwards,
        // which leaves the found positions in ascending order for std::includes.
        search.Each(shown.Line(line), 0, shown.Line(line).size() + 1, [&](const vcl::TRange &match) {
            if (area.intersects(Form1->Memo1->CaretRect(at + match.start)))
                found << int(at + match.start);
            return true;
        });
    }
    return found;
}

// The starts come in whatever order the viewer keeps them; a caller comparing them with sorted
// positions has to sort them first.
QList<int> Highlighted()
{
    QList<int> starts;
    for (const vcl::TMemo::Highlight &highlight : Form1->Memo1->Highlights())
        starts << int(highlight.start);
    return starts;
}

// Opens a walkthrough with a mouse click on its line, so the list's own handling is tested on the
// way. The line is looked up at each call because a search changes what is listed. A name not in
// the list fails the test here, and no click is sent.
void Open(const QString &name)
{
    const int line = int(Form1->ListBox1->Items().indexOf(name));
    QVERIFY2(line >= 0, qPrintable(name));
    // visualRect answers in the viewport's coordinates, so the click has to go to the viewport;
    // sent to the list itself it would be off by the list's frame.
    const QRect rect = Form1->ListBox1->visualRect(Form1->ListBox1->model()->index(line, 0));
    QTest::mouseClick(Form1->ListBox1->viewport(), Qt::LeftButton, {}, rect.center());
}

// Null if the window has no find row. Started checks for that before a test body uses the pointer.
TFindRow *Row()
{
    return Form1->findChild<TFindRow *>();
}
// Looked up by object name, as the row's other controls are: FindEdit, FindNext, FindPrevious,
// FindCount and FindClose are names the program and these tests have to agree on.
QLineEdit *Field()
{
    return Form1->findChild<QLineEdit *>(QStringLiteral("FindEdit"));
}
// The text reads "current из total", such as "2 из 3"; "Не найдено" stands for no match, and an
// empty query leaves it empty. Beyond the limit the total becomes "1000+".
QString CountText()
{
    return Form1->findChild<QLabel *>(QStringLiteral("FindCount"))->text();
}

// Presses keys where the focus is, as a user would: "Ctrl+F", "Shift+F3", "Enter"...
void Press(const QString &keys)
{
    // In a key sequence "Enter" means the key of the number pad, so the bare word is turned into
    // "Return", the main key. Only that exact word is replaced: "Shift+Enter" passes as written
    // and sends Qt::Key_Enter with Shift.
    const QKeySequence sequence(keys == QLatin1String("Enter") ? QStringLiteral("Return") : keys);
    const QKeyCombination combination = sequence[0];
    // With no focus anywhere the key goes to the window, so a shortcut of the window can still be
    // tried.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form1;
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

void Wheel(int delta, Qt::KeyboardModifiers modifiers)
{
    // A scroll area takes its wheel events through the viewport, so the event is made in the
    // viewport's coordinates and sent there.
    QWidget *viewport = Form1->Memo1->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // The empty point is the pixel delta and the other the angle delta, where 120 is one notch of
    // a common wheel; 60 is half a notch. A positive value turns the wheel away from the user.
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

// Types text a character at a time, as a keyboard of any layout does.
void Type(QWidget *widget, const QString &text)
{
    // Key_unknown with the character as its text makes the field insert the text whatever key
    // would carry it. The events go straight to the widget, past focus and shortcuts, so the
    // widget must be the one meant; each character is a text change of its own, and the search
    // runs on every prefix.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// The user's way to ask for the row and type into it.
void Find(const QString &text)
{
    // The focus starts in the viewer, so Ctrl+F is pressed from outside the row even when the row
    // is already open. An empty text just opens the row and puts the focus in its field, which
    // tests use before they set the whole query at once.
    Form1->Memo1->setFocus();
    Press(QStringLiteral("Ctrl+F"));
    QVERIFY(Row()->isVisible());
    QCOMPARE(QApplication::focusWidget(), Field());
    Type(Field(), text);
}

} // namespace

// A function ending in _data fills the table for the test named before it: one run for each row,
// with the columns fetched by name. Qt Test runs the slots in the order declared here, which the
// first two tests depend on.
class FindTest : public ProgramTest {
    Q_OBJECT

public:
    FindTest() : ProgramTest(Tree, true) {}

protected:
    void Started() override;

private slots:

    void leavesTheWindowChanged();
    void startsFromTheWindowAsTheProgramStarts();
    void findsAsTheUserTypes_data();
    void findsAsTheUserTypes();
    void stepsThroughTheMatchesBothWays_data();
    void stepsThroughTheMatchesBothWays();
    void typingFindsFromTheViewersPosition();
    void anotherWalkthroughIsSearchedAgain();
    void deletingBackToAFoundTextFindsItAgain();
    void countStopsAtAThousand_data();
    void countStopsAtAThousand();
    void anyQueryTheFieldTakesIsLookedFor_data();
    void anyQueryTheFieldTakesIsLookedFor();
    void everyMatchOnScreenIsHighlightedAfterZoomAndScroll();
    void rowKeepsItsGeometryAsTheCountChanges_data();
    void rowKeepsItsGeometryAsTheCountChanges();
    void matchComesOnScreenAsTheCaretBringsIt_data();
    void matchComesOnScreenAsTheCaretBringsIt();
    void zoomKeepsTheCurrentMatchOnScreen_data();
    void zoomKeepsTheCurrentMatchOnScreen();
    void closeButtonHasAPictureOfItsOwn();
    void enterOnEveryControlOfTheRowActsThere();
    void rowLeavesTheViewersOtherMarginsAlone();
    void aMatchReachingOntoTheScreenFromAboveIsHighlighted();
    void pasteNeverWaitsOnAnotherProgram_data();
    void pasteNeverWaitsOnAnotherProgram();
    void enterAndEscKeepTheirMeaningOutsideTheField_data();
    void enterAndEscKeepTheirMeaningOutsideTheField();
    void findKeysOpenTheRowWhereverTheFocusIs_data();
    void findKeysOpenTheRowWhereverTheFocusIs();
    void closeButtonHidesTheRowAndItsHighlights();
    void rowSpeaksToAScreenReader();

    void zoomStepsWithinItsLimits_data();
    void zoomStepsWithinItsLimits();
    void zoomStaysWhileOtherWalkthroughsOpen();
    void zoomedTextStillWrapsAndIsCentred();
    void fontChangedAfterTheLayoutIsBuiltStays();
};

// Brings the window to the state the tests count on: active, with a find row that exists and is
// hidden.
void FindTest::Started()
{
    // In a window that is not active no control has the focus, and Press would then send its keys
    // to the window instead of the control a test has chosen.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QVERIFY(Row());
    QVERIFY(Row()->isHidden());
}

// Each test function gets a program of its own: the second finds nothing the first left behind.
void FindTest::leavesTheWindowChanged()
{
    // Leaves behind a search text, a shortened list, an open walkthrough, a find query and a zoom
    // of 110%. The list is searched first, and boss.txt is still in it because it alone has Latin
    // "boss" in its name or text.
    Form1->Edit1->setText(QStringLiteral("boss"));
    Form1->BitBtn1->click();
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("босс"));
    Press(QStringLiteral("Ctrl++"));
    QCOMPARE(Form1->Memo1->Zoom(), 110);
}

// Means something only straight after the test above: each value it compares is a starting value,
// and a window kept from that test would show "boss", 1 line, "босс" and 110 instead. Keep the two
// together and in this order.
void FindTest::startsFromTheWindowAsTheProgramStarts()
{
    QCOMPARE(Form1->Edit1->text(), QString());
    QCOMPARE(Form1->ComboBox1->currentIndex(), -1);
    QCOMPARE(Form1->ListBox1->Count(), AllWalkthroughs);
    QVERIFY(Row()->isHidden());
    QCOMPARE(Field()->text(), QString());
    QCOMPARE(Form1->Memo1->Zoom(), 100);
}

// selected is the match as the text spells it, not as it was typed, so it also shows which of the
// matches was taken; an empty one means that nothing may be found.
void FindTest::findsAsTheUserTypes_data()
{
    QTest::addColumn<QString>("walkthrough");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("count");
    QTest::newRow("Cyrillic, whatever the case") << "boss.txt"
                                                 << "босс"
                                                 << "Босс"
                                                 << "1 из 3";
    QTest::newRow("Latin, whatever the case") << "boss.txt"
                                              << "boss"
                                              << "BOSS"
                                              << "1 из 2";
    QTest::newRow("е finds ё") << "boss.txt"
                               << "ежик"
                               << "Ёжик"
                               << "1 из 2";
    QTest::newRow("ё finds е") << "boss.txt"
                               << "ёжик"
                               << "Ёжик"
                               << "1 из 2";
    QTest::newRow("capital Ё") << "boss.txt"
                               << "ЁЖИК"
                               << "Ёжик"
                               << "1 из 2";
    QTest::newRow("е inside a word") << "boss.txt"
                                     << "ждет"
                                     << "ждёт"
                                     << "1 из 1";
    QTest::newRow("brackets are only text") << "boss.txt"
                                            << "[x]"
                                            << "[X]"
                                            << "1 из 1";
    // The text has "1:" but no "1.". Read as a pattern, the dot would stand for the colon and the
    // query would be found.
    QTest::newRow("a dot is only text") << "boss.txt"
                                        << "1."
                                        << ""
                                        << "Не найдено";
    QTest::newRow("nothing matches") << "boss.txt"
                                     << "дракон"
                                     << ""
                                     << "Не найдено";
    // "е" occurs five times in each of the 2000 lines, 10,000 in all, so the count stops at its
    // limit and says so with a plus.
    QTest::newRow("one letter in a long text is counted to a bound") << "big.txt"
                                                                     << "е"
                                                                     << "е"
                                                                     << "1 из 1000+";
}

// Types the query letter by letter and then checks three things that must agree: the selection,
// the count and the highlights.
void FindTest::findsAsTheUserTypes()
{
    QFETCH(QString, walkthrough);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, count);
    Open(walkthrough);
    Find(text);
    QCOMPARE(Form1->Memo1->SelectedText(), selected);
    QCOMPARE(CountText(), count);

    // Every match on screen is highlighted, and nothing else.
    const std::vector<vcl::TMemo::Highlight> highlights = Form1->Memo1->Highlights();
    // Something is highlighted exactly when something is selected; a query without a match must
    // also clear what its shorter beginnings had highlighted. For "дракон" that is the "д" found
    // first.
    QCOMPARE(highlights.empty(), selected.isEmpty());
    const vcl::TTextSearch search(text);
    for (const vcl::TMemo::Highlight &highlight : highlights) {
        // The highlighted stretch is cut out of the text and matched again by itself, so a
        // highlight shifted or too long by one character fails.
        const QString marked = Form1->Memo1->toPlainText().mid(highlight.start, highlight.length);
        QVERIFY2(search.Matches(marked), qPrintable(marked));
    }
    // boss.txt is short enough to be on screen whole, so here the highlights must be as many as
    // the count says.
    if (count.endsWith(QLatin1String("из 3")))
        QCOMPARE(highlights.size(), 3);
    // At the starting zoom highlights are bounded by what is on screen: for big.txt a handful of
    // lines, not its 10,000 matches.
    QVERIFY(highlights.size() <= TFindRow::MatchLimit);
}

// The query is typed first, which already selects match 1; the keys then step on from there. start
// tells apart matches that are spelled alike.
void FindTest::stepsThroughTheMatchesBothWays_data()
{
    QTest::addColumn<QString>("walkthrough");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys"); // keys, or "next"/"previous" for the row's buttons
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("count");
    // Positions are taken in the decoded text, because the viewer counts characters while Cyrillic
    // letters take two bytes each in Boss. They come to 11, 90 and 105.
    const QString boss = QString::fromUtf8(Boss);
    const int first = int(boss.indexOf(QStringLiteral("Босс")));
    const int second = int(boss.indexOf(QStringLiteral("босс побеждён")));
    const int third = int(boss.indexOf(QStringLiteral("БОСС")));
    QTest::newRow("Enter goes to the next") << "boss.txt"
                                            << "босс" << QStringList{"Enter"} << "босс" << second << "2 из 3";
    QTest::newRow("F3 goes to the next") << "boss.txt"
                                         << "босс" << QStringList{"F3"} << "босс" << second << "2 из 3";
    QTest::newRow("the Next button") << "boss.txt"
                                     << "босс" << QStringList{"next"} << "босс" << second << "2 из 3";
    // The selection goes 11, 90, 105 and back to 11.
    QTest::newRow("after the last comes the first")
        << "boss.txt"
        << "босс" << QStringList{"Enter", "Enter", "Enter"} << "Босс" << first << "1 из 3";
    QTest::newRow("Shift+Enter before the first goes to the last")
        << "boss.txt"
        << "босс" << QStringList{"Shift+Enter"} << "БОСС" << third << "3 из 3";
    QTest::newRow("Shift+F3 goes back") << "boss.txt"
                                        << "босс" << QStringList{"Enter", "Enter", "Shift+F3"} << "босс" << second
                                        << "2 из 3";
    QTest::newRow("the Back button") << "boss.txt"
                                     << "босс" << QStringList{"previous"} << "БОСС" << third << "3 из 3";
    // Matches do not overlap: in "аааа" they are at 0 and 2, and 1 is not one. Going back from 0
    // has to wrap round to 2; a backward search made on its own terms could stop at places the
    // forward one passes over.
    QTest::newRow("overlapping text: back visits what next visits")
        << "aaaa.txt"
        << "аа" << QStringList{"Shift+Enter"} << "аа" << 2 << "2 из 2";
    QTest::newRow("overlapping text: round the end") << "aaaa.txt"
                                                     << "аа" << QStringList{"Enter", "Enter"} << "аа" << 0 << "1 из 2";
    // Both directions wrap round to the same match, at 14, and the count stays as it is.
    QTest::newRow("a single match stays") << "other.txt"
                                          << "босс" << QStringList{"Enter", "Shift+Enter"} << "Босс"
                                          << int(QStringLiteral("Другой текст. ").size()) << "1 из 1";
    // Typing "дракон", the viewer stayed where "д" was found.
    QTest::newRow("nothing to step to") << "boss.txt"
                                        << "дракон" << QStringList{"Enter", "Shift+F3"} << ""
                                        << int(boss.indexOf(QStringLiteral("д"))) << "Не найдено";
}

// Replays the steps and compares the end state only, so a row with three keys checks where the
// third one leads.
void FindTest::stepsThroughTheMatchesBothWays()
{
    QFETCH(QString, walkthrough);
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(QString, selected);
    QFETCH(int, start);
    QFETCH(QString, count);
    Open(walkthrough);
    Find(text);
    for (const QString &key : keys) {
        // The two words stand for clicks on the row's buttons; anything else is pressed as a key
        // wherever the focus is, which after Find is the query field.
        if (key == QLatin1String("next") || key == QLatin1String("previous"))
            Row()->findChild<QPushButton *>(key == QLatin1String("next") ? "FindNext" : "FindPrevious")->click();
        else
            Press(key);
    }
    QCOMPARE(Form1->Memo1->SelectedText(), selected);
    QCOMPARE(Form1->Memo1->SelectionStart(), start);
    QCOMPARE(CountText(), count);
    QVERIFY(Row()->isVisible());
}

void FindTest::typingFindsFromTheViewersPosition()
{
    Open(QStringLiteral("boss.txt"));
    // The reader has clicked into the third line.
    const qsizetype third = Form1->Memo1->Text().LineStart(2);
    // An empty selection places the caret at 60, the start of the third line, with the first match
    // behind it.
    Form1->Memo1->Select(third, third);
    Find(QStringLiteral("босс"));
    // The search goes forward from the caret, so it takes the match at 90 and not the one at 11.
    // The number is still counted from the top of the text: 2 of 3.
    QCOMPARE(Form1->Memo1->SelectionStart(), Form1->Memo1->Text().LineStart(3));
    QCOMPARE(CountText(), QStringLiteral("2 из 3"));
}

void FindTest::anotherWalkthroughIsSearchedAgain()
{
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("босс"));
    Press(QStringLiteral("Enter"));
    QCOMPARE(CountText(), QStringLiteral("2 из 3"));
    Open(QStringLiteral("other.txt"));
    QVERIFY(Row()->isVisible());
    // No key was pressed in the row: opening the walkthrough repeats the query by itself and
    // starts again at the first match, though the old text stood at its second.
    QCOMPARE(Form1->Memo1->SelectedText(), QStringLiteral("Босс"));
    QCOMPARE(CountText(), QStringLiteral("1 из 1"));
    QCOMPARE(Form1->Memo1->Highlights().size(), 1);
    // A text not found in one walkthrough is looked for in the next.
    Open(QStringLiteral("aaaa.txt"));
    // aaaa.txt has no "босс". The query must outlive this failure, or the next walkthrough would
    // not be searched.
    QCOMPARE(CountText(), QStringLiteral("Не найдено"));
    Open(QStringLiteral("other.txt"));
    QCOMPARE(CountText(), QStringLiteral("1 из 1"));
}

// Goes through "босх", "босха", "бос" and "босС": each change is a fresh search, and a failed one
// must not hold back the next.
void FindTest::deletingBackToAFoundTextFindsItAgain()
{
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("босх"));
    QCOMPARE(CountText(), QStringLiteral("Не найдено"));
    Type(Field(), QStringLiteral("а"));
    QCOMPARE(CountText(), QStringLiteral("Не найдено"));
    // The first Backspace leaves "босх", still without a match, and the second leaves "бос", which
    // all three places have.
    QTest::keyClick(Field(), Qt::Key_Backspace);
    QTest::keyClick(Field(), Qt::Key_Backspace);
    QCOMPARE(Field()->text(), QStringLiteral("бос"));
    QCOMPARE(CountText(), QStringLiteral("1 из 3"));
    // A capital letter, so "босС" matches "Босс" by folding case. The selection grows over the
    // same match and the number stays 1.
    Type(Field(), QStringLiteral("С"));
    QCOMPARE(Form1->Memo1->SelectedText(), QStringLiteral("Босс"));
    QCOMPARE(CountText(), QStringLiteral("1 из 3"));
}

// The pair stands on both sides of the limit: 1000 matches are an exact total, and 1001 are not
// counted to the end.
void FindTest::countStopsAtAThousand_data()
{
    QTest::addColumn<QString>("walkthrough");
    QTest::addColumn<QString>("count");
    QTest::newRow("exactly a thousand") << "thousand.txt"
                                        << "1 из 1000";
    QTest::newRow("one more is a thousand and more") << "thousand-one.txt"
                                                     << "1 из 1000+";
}

void FindTest::countStopsAtAThousand()
{
    QFETCH(QString, walkthrough);
    QFETCH(QString, count);
    Open(walkthrough);
    Find(QStringLiteral("жук"));
    QCOMPARE(CountText(), count);
    Press(QStringLiteral("Shift+Enter")); // the last
    // When counting stopped early, the last match's own number is not known, so only "1000+" is
    // shown, without "из". With an exact total the last is number 1000.
    QCOMPARE(CountText(), count.endsWith(u'+') ? QStringLiteral("1000+") : QStringLiteral("1000 из 1000"));
}

// from is an offset into the first line of chapters.txt, or a mark: -1 asks for a run of е, and -2
// for a stretch with one character changed.
void FindTest::anyQueryTheFieldTakesIsLookedFor_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("selected"); // how much of the query is selected, "all" or "none"
    // The first sentence is 55 characters long, so the query begins at "Глава 2:" and takes in
    // chapter numbers that occur once; that is why one match is expected.
    const int second = int(QStringLiteral("Глава 1: идите налево, возьмите ключ и откройте дверь. ").size());
    QTest::newRow("22,000 characters of a line") << second << 22000 << "all";
    // 32,767 is the length a QLineEdit takes by default, so this is the longest query. The second
    // line holds exactly as many ё, which leaves room for a single match.
    QTest::newRow("32,767 е against as many ё") << -1 << 32767 << "all";
    // The character changed is the middle one, so the query agrees with the text for 11,000
    // characters before it fails. "#" is nowhere in the text.
    QTest::newRow("22,000 characters, one of them changed") << -2 << 22000 << "none";
}

void FindTest::anyQueryTheFieldTakesIsLookedFor()
{
    // Pasted whole; a long query is no pattern that could be too large, and finding never
    // prints anything.
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, selected);
    // Set before the walkthrough is opened, so a warning printed at any later point of this test
    // fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Open(QStringLiteral("chapters.txt"));
    const QString first = Form1->Memo1->Text().Line(0).toString();
    // mid cuts without complaint when the text is too short, which is why the length of the query
    // is compared below. The first line has 56,893 characters, enough for 22,000 from either
    // offset.
    QString query = from == -1 ? QString(length, u'е') : first.mid(from < 0 ? 100 : from, length);
    if (from == -2)
        query[length / 2] = u'#';
    QCOMPARE(query.size(), length);
    Form1->Memo1->setFocus();
    Press(QStringLiteral("Ctrl+F"));
    // insert makes one change of the text, where typing would start 22,000 searches. The length
    // compared next shows that the field did not cut the query.
    Field()->insert(query);
    QCOMPARE(Field()->text().size(), length);
    if (selected == QLatin1String("all")) {
        QCOMPARE(Form1->Memo1->SelectedText().size(), length);
        QCOMPARE(CountText(), QStringLiteral("1 из 1"));
    } else {
        QVERIFY(!Form1->Memo1->HasSelection());
        QCOMPARE(CountText(), QStringLiteral("Не найдено"));
    }
}

// Compares the highlights with positions worked out separately from the caret's rectangles, after
// each way the visible part can change: opening, zoom, the scroll bar and the viewer's keys.
void FindTest::everyMatchOnScreenIsHighlightedAfterZoomAndScroll()
{
    Open(QStringLiteral("dense.txt"));
    Find(QStringLiteral("е"));
    const auto check = [](const char *when) {
        QTest::qWait(100); // the viewer paints, then the highlights follow
        // Every match on screen, and none off it; a line within a pixel of the screen's edge
        // may be either.
        const QList<int> inside = MatchesOnScreen(QStringLiteral("е"), -1);
        // Two sets enclose the right answer: the matches surely inside must all be highlighted,
        // and nothing beyond the wider set may be. A line lying right on the edge is in the second
        // set only.
        const QList<int> near = MatchesOnScreen(QStringLiteral("е"), 1);
        QVERIFY2(!inside.isEmpty(), when);
        QList<int> shown = Highlighted();
        // std::includes needs both ranges sorted; the other two lists already are.
        std::sort(shown.begin(), shown.end());
        const bool all = std::includes(shown.begin(), shown.end(), inside.begin(), inside.end());
        const bool only = std::includes(near.begin(), near.end(), shown.begin(), shown.end());
        QVERIFY2(all && only,
            qPrintable(QStringLiteral("%1: %2 highlighted, %3 to %4 on screen")
                           .arg(when)
                           .arg(shown.size())
                           .arg(inside.size())
                           .arg(near.size())));
    };
    check("at first");
    for (int step = 0; step < 5; ++step)
        Press(QStringLiteral("Ctrl+-"));
    QCOMPARE(Form1->Memo1->Zoom(), 50);
    check("zoomed out to 50%");
    // So many matches fit on the screen at 50% that this holds; the limit bounds the count and
    // must not cut the highlights short.
    QVERIFY(Highlighted().size() > TFindRow::MatchLimit); // more than are counted
    // The middle leaves room in both directions, so the keys tried further down have somewhere to
    // scroll.
    Form1->Memo1->verticalScrollBar()->setValue(Form1->Memo1->verticalScrollBar()->maximum() / 2);
    check("scrolled");
    Press(QStringLiteral("Ctrl+0"));
    check("zoomed back");
    // The viewer's own keys scroll it without telling its scroll bar's listeners.
    Form1->Memo1->setFocus();
    QVERIFY(QTest::qWaitFor([] { return Form1->Memo1->hasFocus(); }));
    // In this order each key has room to move: down from the middle, to the end, a page up from
    // there, and to the start.
    for (const char *keys : {"PgDown", "PgDown", "Ctrl+End", "PgUp", "Ctrl+Home"}) {
        const int top = Form1->Memo1->verticalScrollBar()->value();
        Press(QString::fromLatin1(keys));
        // Without this a key that did nothing would pass, since the old highlights would still fit
        // the old screen.
        QVERIFY2(Form1->Memo1->verticalScrollBar()->value() != top, keys);
        check(keys);
    }
}

// Five steps up from 100% lead to 200%. The row is tried there too because it lies over the
// viewer, whose font has grown.
void FindTest::rowKeepsItsGeometryAsTheCountChanges_data()
{
    QTest::addColumn<int>("zoomSteps");
    QTest::newRow("at 100%") << 0;
    QTest::newRow("at 200%") << 5;
}

void FindTest::rowKeepsItsGeometryAsTheCountChanges()
{
    QFETCH(int, zoomSteps);
    for (int step = 0; step < zoomSteps; ++step)
        Press(QStringLiteral("Ctrl++"));
    // Takes the places of the row's five controls, so a wider count that pushes a button or
    // narrows the field shows in the comparison.
    const auto geometry = [] {
        QList<QRect> places;
        for (const char *name : {"FindEdit", "FindNext", "FindPrevious", "FindCount", "FindClose"})
            places << Row()->findChild<QWidget *>(QLatin1String(name))->geometry();
        return places;
    };
    // Each walkthrough and text gives the count another text: one a row.
    const QList<QPair<QString, QString>> finds{{"boss.txt", "босс"}, {"boss.txt", "дракон"},
        {"thousand-one.txt", "жук"}, {"thousand.txt", "жук"}, {"boss.txt", ""}};
    QList<QRect> first;
    QStringList counts;
    // The five finds give the five kinds of count text. The places seen with the first one are the
    // measure for the rest.
    for (const auto &find : finds) {
        Open(find.first);
        Find(QString());
        // Sets the query whole, replacing what the find before it left in the field.
        Field()->setText(find.second);
        if (find.first == QLatin1String("thousand.txt"))
            Press(QStringLiteral("Shift+Enter"));
        // A layout may settle on a later event, so pending events are handled before the places
        // are read.
        QCoreApplication::processEvents();
        counts << CountText();
        if (first.isEmpty())
            first = geometry();
        QCOMPARE(geometry(), first);
    }
    // Checks the test itself: had two finds given the same text, equal places would have proved
    // less.
    QCOMPARE(counts, (QStringList{"1 из 3", "Не найдено", "1 из 1000+", "1000 из 1000", ""}));
    // The longest text shows whole.
    QLabel *count = Form1->findChild<QLabel *>(QStringLiteral("FindCount"));
    // Set on the label directly, as no find above gives it: it is longer than the texts the row
    // did show, and its measured width must fit inside the label.
    count->setText(QStringLiteral("1000 из 1000+"));
    QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->contentsRect().width());
}

void FindTest::matchComesOnScreenAsTheCaretBringsIt_data()
{
    QTest::addColumn<bool>("fromTheEnd");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("atTheBottom");
    QTest::newRow("near below: to the bottom") << false << 50 << true;
    QTest::newRow("far below: to the bottom") << false << 300 << true;
    QTest::newRow("near above: to the top") << true << 340 << false;
    QTest::newRow("far above: to the top") << true << 20 << false;
}

// A match off screen comes on it as the caret brings a line, the least scroll that shows it
// whole: from below to the bottom, from above to the top; a far one too, which the viewer
// reaches without laying out the lines between.
void FindTest::matchComesOnScreenAsTheCaretBringsIt()
{
    QFETCH(bool, fromTheEnd);
    QFETCH(int, line);
    QFETCH(bool, atTheBottom);
    Open(QStringLiteral("numbered.txt"));
    QCoreApplication::processEvents();
    const qsizetype end = fromTheEnd ? Form1->Memo1->Text().Size() : 0;
    // An empty selection moves the caret and takes the viewer along, either to the start or to the
    // last line.
    Form1->Memo1->Select(end, end);
    QCoreApplication::processEvents();
    // One comparison for both starts: from the end the top line must lie beyond 300, and from the
    // start it must not. If it fails, the rows no longer begin where their names say.
    QCOMPARE(Form1->Memo1->TopLine() > 300, fromTheEnd);
    // Given at once, as pasted, so that the viewer goes straight from where it is to the line.
    Find(QString());
    Field()->setText(QStringLiteral("строка %1.").arg(line));
    QCoreApplication::processEvents();
    QCOMPARE(CountText(), QStringLiteral("1 из 1"));
    // LineAt counts from 0 and the text from 1, hence the 1 taken off.
    QCOMPARE(Form1->Memo1->Text().LineAt(Form1->Memo1->SelectionStart()), line - 1);
    // In the viewport's coordinates: 0 is the top of the text area, and the line is whole when its
    // rectangle lies between 0 and the height.
    const QRectF shown = Form1->Memo1->LineRect(Form1->Memo1->SelectionStart());
    const qreal height = Form1->Memo1->viewport()->height();
    QVERIFY2(shown.top() >= 0 && shown.bottom() <= height,
        qPrintable(QStringLiteral("%1 to %2 of %3").arg(shown.top()).arg(shown.bottom()).arg(height)));
    if (atTheBottom)
        QVERIFY(shown.bottom() + shown.height() > height); // no whole line below it
    else
        QCOMPARE(shown.top(), 0.0);
}

// The edges are the hard places: zooming in leaves fewer lines on screen, so a match on the first
// or last one is the easiest to lose.
void FindTest::zoomKeepsTheCurrentMatchOnScreen_data()
{
    QTest::addColumn<bool>("lastLine"); // the match on the last line on screen, or the first
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("last line, zoom in") << true << QStringList{"Ctrl++", "Ctrl++", "Ctrl++"};
    QTest::newRow("last line, zoom out") << true << QStringList{"Ctrl+-", "Ctrl+-"};
    QTest::newRow("first line, zoom in") << false << QStringList{"Ctrl++", "Ctrl++", "Ctrl++"};
    QTest::newRow("first line, zoom out") << false << QStringList{"Ctrl+-", "Ctrl+-"};
}

void FindTest::zoomKeepsTheCurrentMatchOnScreen()
{
    QFETCH(bool, lastLine);
    QFETCH(QStringList, keys);
    Open(QStringLiteral("numbered.txt"));
    QScrollBar *bar = Form1->Memo1->verticalScrollBar();
    bar->setValue(100);
    QCoreApplication::processEvents();
    const QRect area = Form1->Memo1->viewport()->rect();
    // The line wholly on screen at the top, or at the bottom above the find row.
    Find(QStringLiteral("строка"));
    // Read again because the open row has taken the bottom of the viewer, and the text area may be
    // shorter than before.
    const QRect shown = Form1->Memo1->viewport()->rect();
    // For the last line the point is one line height above the bottom, so a line that is cut off
    // there is not taken; for the first it is half a line below the top.
    const QPoint probe = lastLine ? QPoint(shown.center().x(), shown.bottom() - Form1->Memo1->fontMetrics().height())
                                  : QPoint(shown.center().x(), Form1->Memo1->fontMetrics().height() / 2);
    // The line under the point is found by its index, and 1 is added to get the number written in
    // it. Searching for that number then makes this line the current match.
    const qsizetype number = Form1->Memo1->Text().LineAt(Form1->Memo1->PositionAt(probe)) + 1;
    Field()->setText(QStringLiteral("строка %1.").arg(number));
    QCOMPARE(CountText(), QStringLiteral("1 из 1"));
    QVERIFY(area.contains(Form1->Memo1->CaretRect()));
    for (const QString &key : keys) {
        // Given back before each key, so all the steps are pressed from the viewer.
        Form1->Memo1->setFocus();
        Press(key);
        QCoreApplication::processEvents();
        // Read after each key and the events it causes; checking every step catches a match that
        // leaves the screen and comes back by the last one.
        const QRect viewport = Form1->Memo1->viewport()->rect();
        QVERIFY2(viewport.contains(Form1->Memo1->CaretRect()),
            qPrintable(QStringLiteral("after %1, at %2%").arg(key).arg(Form1->Memo1->Zoom())));
    }
}

void FindTest::closeButtonHasAPictureOfItsOwn()
{
    auto *close = Row()->findChild<QToolButton *>(QStringLiteral("FindClose"));
    QVERIFY(close);
    QCOMPARE(close->accessibleName(), QStringLiteral("Закрыть поиск"));
    QVERIFY(close->height() >= Field()->sizeHint().height());
    // Drawn from the program's own picture: the same with no icon theme at all.
    const QString theme = QIcon::themeName();
    // With a theme that does not exist, an icon taken from a theme would come out empty or
    // different.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    const QImage drawn = close->icon().pixmap(QSize(16, 16), 2.0).toImage();
    // Restored before anything is compared, because a failed comparison returns at once and would
    // leave the wrong theme for the tests that follow.
    QIcon::setThemeName(theme);
    QCOMPARE(drawn, vcl::SvgIcon(QStringLiteral(":/close.svg")).pixmap(QSize(16, 16), 2.0).toImage());
    // Two null images are equal, so the comparison alone would pass with no picture at all.
    QVERIFY(!drawn.isNull());
}

// The number of lines shows whether the list was searched: 1 after a search for "boss", 10
// otherwise. The text shows whether Esc cleared it. Together they tell whether the row or the
// window took the key.
void FindTest::enterAndEscKeepTheirMeaningOutsideTheField_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<bool>("rowOpen");
    QTest::addColumn<QString>("searchText"); // afterwards
    QTest::addColumn<int>("lines");          // listed afterwards
    // Before each row: the search field holds "boss", not yet searched; five lines are listed.
    QTest::newRow("Esc in the find field closes the row only") << "FindEdit"
                                                               << "Esc" << false << false << "boss" << AllWalkthroughs;
    QTest::newRow("Enter in the find field never searches") << "FindEdit"
                                                            << "Enter" << false << true << "boss" << AllWalkthroughs;
    QTest::newRow("Esc in the list still clears") << "ListBox1"
                                                  << "Esc" << false << true << "" << AllWalkthroughs;
    QTest::newRow("Esc in the viewer still clears") << "Memo1"
                                                    << "Esc" << false << true << "" << AllWalkthroughs;
    QTest::newRow("Esc on the row's Next button closes the row only")
        << "FindNext"
        << "Esc" << false << false << "boss" << AllWalkthroughs;
    QTest::newRow("Esc on the row's close button closes the row only")
        << "FindClose"
        << "Esc" << false << false << "boss" << AllWalkthroughs;
    QTest::newRow("Enter in the search field still searches") << "Edit1"
                                                              << "Enter" << false << true << "boss" << 1;
    QTest::newRow("Enter in the list still searches") << "ListBox1"
                                                      << "Enter" << false << true << "boss" << 1;
    QTest::newRow("zoomed: Esc in the list still clears") << "ListBox1"
                                                          << "Esc" << true << true << "" << AllWalkthroughs;
    QTest::newRow("zoomed: Enter in the search field still searches") << "Edit1"
                                                                      << "Enter" << true << true << "boss" << 1;
}

void FindTest::enterAndEscKeepTheirMeaningOutsideTheField()
{
    QFETCH(QString, focus);
    QFETCH(QString, key);
    QFETCH(bool, zoomed);
    QFETCH(bool, rowOpen);
    QFETCH(QString, searchText);
    QFETCH(int, lines);
    QCOMPARE(Form1->ListBox1->Count(), AllWalkthroughs);
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("босс"));
    if (zoomed)
        Press(QStringLiteral("Ctrl++"));
    // Put in without searching, so the list keeps its 10 lines until a key starts the search; this
    // has to come after Find, which needs the whole window in its starting state.
    Form1->Edit1->setText(QStringLiteral("boss"));
    QWidget *target = Form1->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    Press(key == QLatin1String("Esc") ? QStringLiteral("Escape") : key);
    QCOMPARE(Row()->isVisible(), rowOpen);
    QCOMPARE(Form1->Edit1->text(), searchText);
    QCOMPARE(Form1->ListBox1->Count(), lines);
    // Closing the row hides the control that had the focus, so the focus must move on to the
    // viewer.
    if (!rowOpen)
        QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    // Neither key may touch the zoom: 110 after the one step pressed above, 100 without it.
    QCOMPARE(Form1->Memo1->Zoom(), zoomed ? 110 : 100);
}

// Enter on any control of the find row, each reached by Tab as a user would, acts on that
// control or on the row (the close button closes it), never on the list's search.
void FindTest::enterOnEveryControlOfTheRowActsThere()
{
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("босс"));
    Form1->Edit1->setText(QStringLiteral("boss"));
    QStringList walked;
    // tabs is the number of Tab presses from the field to the control in turn. The walk ends when
    // the focus leaves the row or comes to a control already seen; 10 only bounds it.
    for (int tabs = 0; tabs < 10; ++tabs) {
        // Enter on the close button hid the row and ended the walk's chain of Tabs. It is reopened
        // with the focus in the field and walked again: closed while tabs was 3, it now gets four
        // Tabs and lands on the control after the close button.
        if (!Row()->isVisible()) {
            Find(QString());
            for (int i = 0; i < tabs; ++i)
                Press(QStringLiteral("Tab"));
        }
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !Row()->isAncestorOf(focused))
            break;
        const QString name = focused->objectName();
        if (walked.contains(name))
            break;
        walked << name;
        // Kept to see whether Enter did something: with three matches a step either way changes
        // the number, as from "1 из 3" to "2 из 3".
        const QString count = CountText();
        Press(QStringLiteral("Enter"));
        QVERIFY2(Form1->ListBox1->Count() == AllWalkthroughs, qPrintable(name + QStringLiteral(" searched the list")));
        QCOMPARE(Form1->Edit1->text(), QStringLiteral("boss"));
        if (name == QLatin1String("FindClose"))
            QVERIFY2(!Row()->isVisible(), "the close button did not close the row");
        else
            QVERIFY2(Row()->isVisible() && CountText() != count, qPrintable(name + QStringLiteral(" did nothing")));
        if (Row()->isVisible())
            Press(QStringLiteral("Tab"));
    }
    // Guards against a walk that ended early and checked too little: the field, the two step
    // buttons and the close button make four.
    QVERIFY2(walked.contains(QStringLiteral("FindClose")) && walked.size() >= 4, qPrintable(walked.join(u' ')));
}

namespace {
// A viewer with margins of its own, as a gutter drawn beside the text would need.
class MarginedViewer : public vcl::TMemo {
public:
    // The viewport's margins are protected in Qt's scroll area, so the test needs a subclass to
    // set and read them.
    void KeepMargins(QMargins margins) { setViewportMargins(margins); }
    QMargins Margins() const { return viewportMargins(); }
};
} // namespace

// The find row takes the viewer's bottom margin only, and lies over the text area where that
// starts and ends.
void FindTest::rowLeavesTheViewersOtherMarginsAlone()
{
    MarginedViewer viewer;
    viewer.resize(400, 300);
    viewer.setPlainText(QStringLiteral("один\nдва\n"));
    // Four different values, so a margin swapped or overwritten is noticed. The bottom one starts
    // at 0, and any value above that is the row's doing.
    viewer.KeepMargins(QMargins(30, 3, 7, 0));
    // Declared after the viewer it works on, so it is destroyed before it.
    TFindRow row(&viewer);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    row.Open();
    QTRY_VERIFY(row.isVisible());
    QCOMPARE(viewer.Margins().left(), 30);
    QCOMPARE(viewer.Margins().top(), 3);
    QCOMPARE(viewer.Margins().right(), 7);
    QVERIFY(viewer.Margins().bottom() > 0);
    // Left edge and width follow the text area, which begins 30 pixels in and ends 7 before the
    // right, and not the whole viewer.
    QCOMPARE(row.geometry().left(), viewer.viewport()->geometry().left());
    QCOMPARE(row.geometry().width(), viewer.viewport()->geometry().width());
    row.Close();
    // Closing has to give back the bottom margin exactly and still leave the other three.
    QCOMPARE(viewer.Margins(), QMargins(30, 3, 7, 0));
}

// A match is on screen by any part of it: one that begins on the screen line above the screen
// and ends on the first one shown is highlighted.
void FindTest::aMatchReachingOntoTheScreenFromAboveIsHighlighted()
{
    const QString phrase = QStringLiteral("начало длинной фразы, которая переносится на следующую строку экрана");
    // A single line without a newline: 60 characters, then the phrase of 68, from 60 to 128, then
    // a long tail that gives the scroll bar room. The viewer has to wrap it, and the phrase can
    // begin on one screen line and end on the next.
    Form1->Memo1->setPlainText(QStringLiteral("а ").repeated(30) + phrase + QStringLiteral(" б").repeated(6000));
    Find(phrase);
    QCOMPARE(CountText(), QStringLiteral("1 из 1"));
    const qsizetype start = Form1->Memo1->toPlainText().indexOf(phrase), end = start + phrase.size();
    // The screen scrolled a screen line at a time until the match's first part is above it.
    QScrollBar *bar = Form1->Memo1->verticalScrollBar();
    // Moves down by the smallest step and stops once the first position shown is past 60. A larger
    // step could jump over the phrase altogether.
    for (int value = 0; value <= bar->maximum() && Form1->Memo1->Shown().start <= start; ++value) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    const vcl::TRange shown = Form1->Memo1->Shown();
    // If the fonts or the window's size put the phrase on one screen line, it would be gone from
    // the screen by now; this reports that as a fault of the setup and not of the highlighting.
    QVERIFY2(shown.start > start && shown.start < end, "the fixture: the match does not reach over a screen line");
    const std::vector<vcl::TMemo::Highlight> &highlights = Form1->Memo1->Highlights();
    // The highlight must cover the whole match, its unseen beginning too, and not start at the
    // edge of the screen.
    QVERIFY(std::any_of(highlights.begin(), highlights.end(),
        [&](const vcl::TMemo::Highlight &highlight) { return highlight.start == start && highlight.End() == end; }));
}

// expected is what the field holds in the end: the typed "x" when the paste was given up, or the
// owner's text when it came at once.
void FindTest::pasteNeverWaitsOnAnotherProgram_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("gesture"); // "Ctrl+V" or "middle click"
    QTest::addColumn<QString>("owner");   // how the program that owns the selection answers
    QTest::addColumn<QString>("expected");
    // An owner that answers in 3 s: the toolkit waits 5 s for each question and pastes then;
    // the field gives up after a second, and a letter typed meanwhile is there at once.
    QTest::newRow("Ctrl+V in the search field, answered late") << "Edit1"
                                                               << "Ctrl+V"
                                                               << "late"
                                                               << "x";
    QTest::newRow("Ctrl+V in the find field, answered late") << "FindEdit"
                                                             << "Ctrl+V"
                                                             << "late"
                                                             << "x";
    QTest::newRow("a middle click in the search field, answered late") << "Edit1"
                                                                       << "middle click"
                                                                       << "late"
                                                                       << "x";
    QTest::newRow("Ctrl+V, answered in pieces that come late") << "Edit1"
                                                               << "Ctrl+V"
                                                               << "incr-late"
                                                               << "x";
    // An owner that answers at once is pasted from.
    QTest::newRow("Ctrl+V in the search field, answered at once") << "Edit1"
                                                                  << "Ctrl+V"
                                                                  << "now"
                                                                  << "now text";
    QTest::newRow("a middle click in the find field, answered at once") << "FindEdit"
                                                                        << "middle click"
                                                                        << "now"
                                                                        << "now text";
}

// Under X (ctest's tst_find_x11): a paste from a program that answers late, or in pieces that
// never come in time, leaves the field unchanged and the window answering meanwhile.
void FindTest::pasteNeverWaitsOnAnotherProgram()
{
    QFETCH(QString, field);
    QFETCH(QString, gesture);
    QFETCH(QString, owner);
    QFETCH(QString, expected);
    // Platforms without a primary selection skip every row, as the helper program works with X
    // selections.
    if (!QGuiApplication::clipboard()->supportsSelection())
        QSKIP("no X selections on this platform: run under X (ctest's tst_find_x11)");
    Open(QStringLiteral("boss.txt"));
    if (field == QLatin1String("FindEdit"))
        Find(QString());
    auto *target = Form1->findChild<QLineEdit *>(field);
    QVERIFY(target);
    // Starting empty, the field can be compared with the exact text afterwards.
    target->clear();
    target->activateWindow();
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    TestProcess selection;
    QByteArray said;
    // A separate process has to own the selection: text owned by this program would be pasted
    // without asking anyone. Ctrl+V reads the clipboard, and a middle click the primary selection.
    selection.start(QStringLiteral(KESTRUNE_SELECTION_OWNER),
        {gesture == QLatin1String("middle click") ? QStringLiteral("primary") : QStringLiteral("clipboard"), owner});
    // The output can arrive in pieces, so it is gathered in said and searched again at each try.
    // Pasting before the helper reports that it owns the selection would ask the wrong owner.
    QTRY_VERIFY((said += selection.readAllStandardOutput()).contains("owner"));
    if (gesture == QLatin1String("middle click"))
        QTest::mouseClick(target, Qt::MiddleButton, {}, QPoint(5, target->height() / 2));
    else
        Press(gesture);
    if (owner == QLatin1String("now")) {
        QTRY_COMPARE(target->text(), expected);
        return;
    }
    // Typed right after the gesture and compared without waiting, so the letter must be there
    // while the paste is still open.
    Type(target, QStringLiteral("x"));
    QCOMPARE(target->text(), QStringLiteral("x"));
    // The owner's late answer comes, and changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT((said += selection.readAllStandardOutput()).contains("answered"), 30000);
    // The helper's report can come before this program has handled the answer; the pause gives a
    // late paste time to show itself.
    QTest::qWait(300);
    QCOMPARE(target->text(), expected);
}

void FindTest::findKeysOpenTheRowWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("key");
    // Four controls and two keys make eight rows, named like "F3 from Edit1".
    for (const char *focus : {"ListBox1", "Edit1", "BitBtn1", "Memo1"})
        for (const char *key : {"Ctrl+F", "F3"})
            QTest::addRow("%s from %s", key, focus) << QString::fromLatin1(focus) << QString::fromLatin1(key);
}

// The find keys belong to the window: from any of its controls they open the row on the open
// walkthrough and put the focus in its field, typing nothing where the focus was.
void FindTest::findKeysOpenTheRowWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    QFETCH(QString, key);
    Open(QStringLiteral("boss.txt"));
    // Half a word, so a letter that a find key typed into the search field would change it and be
    // seen.
    Form1->Edit1->setText(QStringLiteral("bo"));
    QWidget *target = Form1->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    Press(key);
    QVERIFY(Row()->isVisible());
    QCOMPARE(QApplication::focusWidget(), Field());
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("bo"));
    Type(Field(), QStringLiteral("босс"));
    QCOMPARE(CountText(), QStringLiteral("1 из 3"));
}

void FindTest::closeButtonHidesTheRowAndItsHighlights()
{
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("босс"));
    // All three matches are on screen, so there are highlights for the button to remove.
    QCOMPARE(Form1->Memo1->Highlights().size(), 3);
    Row()->findChild<QToolButton *>(QStringLiteral("FindClose"))->click();
    QVERIFY(Row()->isHidden());
    QVERIFY(Form1->Memo1->Highlights().empty());
    QCOMPARE(QApplication::focusWidget(), Form1->Memo1);
    // F3 brings it back with its text, found again from where the viewer is.
    Press(QStringLiteral("F3"));
    QVERIFY(Row()->isVisible());
    QCOMPARE(Field()->text(), QStringLiteral("босс"));
    // The whole query is selected, so typing at once replaces it.
    QCOMPARE(Field()->selectedText(), QStringLiteral("босс"));
    // Reopening with F3 counts as a new search from the match still in place, not as a step: the
    // number is 1 and not 2.
    QCOMPARE(CountText(), QStringLiteral("1 из 3"));
}

void FindTest::rowSpeaksToAScreenReader()
{
    Open(QStringLiteral("boss.txt"));
    Find(QStringLiteral("boss"));
    // Gives an empty name when a control has no accessible interface, so the comparison fails with
    // a readable message instead of a crash.
    const auto named = [](const char *name) {
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(Row()->findChild<QWidget *>(name));
        return control ? control->text(QAccessible::Name) : QString();
    };
    QCOMPARE(named("FindEdit"), QStringLiteral("Найти:"));
    QCOMPARE(named("FindNext"), QStringLiteral("Далее"));
    QCOMPARE(named("FindPrevious"), QStringLiteral("Назад"));
    QCOMPARE(named("FindClose"), QStringLiteral("Закрыть поиск"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Row())->text(QAccessible::Name), QStringLiteral("Поиск в тексте"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Field())->role(), QAccessible::EditableText);
    // The count is said while the focus stays in the field.
    QCOMPARE(QAccessible::queryAccessibleInterface(Field())->text(QAccessible::Description), QStringLiteral("1 из 2"));
    // A step must renew the description as well, or a screen reader would go on saying the old
    // number.
    Press(QStringLiteral("Enter"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Field())->text(QAccessible::Description), QStringLiteral("2 из 2"));
}

// The base size is 11 pixels and the result is rounded to whole ones: 110% is 12.1 and gives 12,
// 125% is 13.75 and gives 14, 50% is 5.5 and gives 6. From 100 the steps lead up to 110 and 125,
// and down to 90 and 80.
void FindTest::zoomStepsWithinItsLimits_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("steps"); // keys, or "wheel N" for a Ctrl+wheel turn, "scroll N" without Ctrl
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("pixels");
    QTest::newRow("Ctrl+plus") << "Memo1" << QStringList{"Ctrl++"} << 110 << 12;
    QTest::newRow("Ctrl+equals, where plus needs Shift") << "Memo1" << QStringList{"Ctrl+="} << 110 << 12;
    QTest::newRow("Ctrl+minus") << "Memo1" << QStringList{"Ctrl+-"} << 90 << 10;
    QTest::newRow("with the focus in the search field") << "Edit1" << QStringList{"Ctrl++", "Ctrl++"} << 125 << 14;
    QTest::newRow("with the focus in the list") << "ListBox1" << QStringList{"Ctrl+-"} << 90 << 10;
    QTest::newRow("Ctrl+0 back to the layout's size")
        << "Memo1" << QStringList{"Ctrl++", "Ctrl++", "Ctrl+0"} << 100 << 11;
    // Twenty presses are more than either limit needs, so the surplus ones must change nothing.
    QTest::newRow("no bigger than 400%") << "Memo1" << QStringList(20, "Ctrl++") << 400 << 44;
    QTest::newRow("no smaller than 50%") << "Memo1" << QStringList(20, "Ctrl+-") << 50 << 6;
    QTest::newRow("Ctrl+wheel away zooms in") << "Memo1" << QStringList{"wheel 120"} << 110 << 12;
    QTest::newRow("Ctrl+wheel back zooms out") << "Memo1" << QStringList{"wheel -240"} << 80 << 9;
    // 60 and 60 make the 120 of one notch, as finely divided wheels send it.
    QTest::newRow("parts of a notch add up") << "Memo1" << QStringList{"wheel 60", "wheel 60"} << 110 << 12;
    QTest::newRow("a wheel without Ctrl scrolls") << "Memo1" << QStringList{"scroll 120"} << 100 << 11;
    QTest::newRow("half a notch scrolled, then half with Ctrl: no step")
        << "Memo1" << QStringList{"scroll 60", "wheel 60"} << 100 << 11;
    // Scrolling in between drops the half notch gathered with Ctrl; were it kept, the two halves
    // would make a step.
    QTest::newRow("half with Ctrl, half scrolled, half with Ctrl: no step")
        << "Memo1" << QStringList{"wheel 60", "scroll 60", "wheel 60"} << 100 << 11;
    QTest::newRow("half a notch in, half out: no step") << "Memo1" << QStringList{"wheel 60", "wheel -60"} << 100 << 11;
}

void FindTest::zoomStepsWithinItsLimits()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, steps);
    QFETCH(int, percent);
    QFETCH(int, pixels);
    Open(QStringLiteral("boss.txt"));
    Form1->findChild<QWidget *>(focus)->setFocus();
    for (const QString &step : steps) {
        // The number begins after the word and its space: at 6 for "wheel ", at 7 for "scroll ".
        // toInt reads the minus sign too.
        if (step.startsWith(QLatin1String("wheel ")))
            Wheel(step.mid(6).toInt(), Qt::ControlModifier);
        else if (step.startsWith(QLatin1String("scroll ")))
            Wheel(step.mid(7).toInt(), Qt::NoModifier);
        else
            Press(step);
    }
    QCOMPARE(Form1->Memo1->Zoom(), percent);
    QCOMPARE(Form1->Memo1->font().pixelSize(), pixels);
    QCOMPARE(Form1->Memo1->font().family(), QStringLiteral("Liberation Mono"));
    // The font asked for and the one the system found can differ in size; QFontInfo tells the size
    // really used.
    QCOMPARE(QFontInfo(Form1->Memo1->font()).pixelSize(), pixels);
    // The search row and every other control keep their size.
    QCOMPARE(Form1->Edit1->font().pixelSize(), 13);
}

void FindTest::zoomStaysWhileOtherWalkthroughsOpen()
{
    Open(QStringLiteral("boss.txt"));
    Press(QStringLiteral("Ctrl++"));
    Press(QStringLiteral("Ctrl++"));
    Open(QStringLiteral("other.txt"));
    QCOMPARE(Form1->Memo1->Zoom(), 125);
    QCOMPARE(Form1->Memo1->font().pixelSize(), 14);
    // Shows that the other walkthrough really is open, so the zoom was kept through a change of
    // text.
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("Другой текст. Босс здесь один.\n"));
}

void FindTest::zoomedTextStillWrapsAndIsCentred()
{
    Open(QStringLiteral("wide.txt"));
    // The screen lines of the fourth line, told apart by where the caret stands in them.
    const vcl::TText &text = Form1->Memo1->Text();
    // Counts screen lines by the different tops the caret has along the fourth line, its end
    // included: a line wrapped twice gives three tops.
    const auto tops = [&text] {
        QList<int> found;
        for (qsizetype at = text.LineStart(3); at <= text.LineEnd(3); ++at)
            if (const int top = Form1->Memo1->CaretRect(at).top(); !found.contains(top))
                found << top;
        return found;
    };
    const auto lines = [&] { return tops().size(); };
    // Taken before zooming, as the measure for the count at 400%.
    const qsizetype plain = lines();
    // Fourteen presses reach the upper limit, which the next line confirms.
    for (int i = 0; i < 14; ++i)
        Press(QStringLiteral("Ctrl++"));
    QCOMPARE(Form1->Memo1->Zoom(), 400);
    QVERIFY2(lines() > plain, qPrintable(QStringLiteral("%1 lines at 100%, %2 at 400%").arg(plain).arg(lines())));
    const int width = Form1->Memo1->viewport()->width();
    // No caret position may lie beyond the right edge: the text has to wrap even where 20 letters
    // stand without a space.
    for (qsizetype at = text.LineStart(3); at <= text.LineEnd(3); ++at)
        QVERIFY(Form1->Memo1->CaretRect(at).right() <= width);
    // A short line sits in the middle, at the same distance from both edges.
    const qreal left = Form1->Memo1->CaretRect(0).left();
    const qreal right = width - Form1->Memo1->CaretRect(text.LineEnd(0)).left();
    // The gap of over 100 pixels rules out a line set at the left edge, and 30 pixels of
    // difference are allowed between the two sides.
    QVERIFY2(left > 100 && qAbs(left - right) < 30,
        qPrintable(QStringLiteral("%1 px left, %2 px right").arg(left).arg(right)));
}

void FindTest::fontChangedAfterTheLayoutIsBuiltStays()
{
    // The search field's layout names 13 pixels; a change made later is not undone.
    QFont font = Form1->Edit1->font();
    QCOMPARE(font.pixelSize(), 13);
    font.setPixelSize(20);
    Form1->Edit1->setFont(font);
    QCOMPARE(Form1->Edit1->font().pixelSize(), 20);
    font.setPixelSize(13);
    // Puts the size from the layout back after the check.
    Form1->Edit1->setFont(font);
}

// Makes the main function, with an application object, and runs the slots of FindTest. The class
// is declared in a source file and not in a header, so the code moc writes for it is included
// after this line.
QTEST_MAIN(FindTest)
#include "tst_find.moc"
