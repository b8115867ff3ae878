// Finding a text in a line as a reader means it: every spelling of a letter, never half of one.
#include "LineMatches.h"
#include "vcl/Text.h"
#include "vcl/TextSearch.h"

#include <QtTest>

using vcl::TTextSearch;

namespace {

// "start+length" for each match in the whole line.
QStringList MatchesIn(const QString &line, const QString &query)
{
    QStringList found;
    // The callback's return value steers the search: true asks for the next match, false would end
    // it after this one.
    TTextSearch(query).Each(line, 0, line.size(), [&](const vcl::TRange &match) {
        found << QStringLiteral("%1+%2").arg(match.start).arg(match.length);
        return true;
    });
    return found;
}

// The same through the whole text folded once, with the line set between two others: the
// matches of the middle line, in its own positions. A query that overlaps itself is not looked
// for there; only whether it is anywhere.
QStringList FoldedMatchesIn(const QString &line, const QString &query)
{
    // The text before the line is 15 characters and a U+2029 break, 16 units in all, so a match at
    // the line's first unit is reported at 16.
    const QString before = QStringLiteral("пролог и эпилог\u2029");
    vcl::TFoldedText text;
    // A refused text gives a list that no row expects. An empty list here would let the rows that
    // expect no match pass without a search.
    if (!text.Build(QString(before + line + QStringLiteral("\u2029эпилог"))))
        return {QStringLiteral("not folded")};
    const TTextSearch search(query);
    QStringList found;
    // The ranges come from the line matcher here, so the folded text contributes only its yes or
    // no. A wrong no turns into an empty list and fails the rows that expect matches.
    if (search.Overlaps())
        return text.Anywhere(search) ? MatchesIn(line, query) : QStringList{};
    text.Each(search, before.size(), before.size() + line.size() + 1, [&](const vcl::TRange &match) {
        found << QStringLiteral("%1+%2").arg(match.start - before.size()).arg(match.length);
        return true;
    });
    return found;
}

} // namespace

// The tests check the search in two ways: against ranges written out by hand, and against the
// line-by-line matcher on generated texts, where writing out the ranges is not practical.
class SearchTest : public QObject {
    Q_OBJECT

private slots:
    // init() runs before each test function and each data row. The pattern holds just for the test
    // that is running, so it has to be set again here for a warning to fail any of them.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void findsEverySpellingAndNoHalfLetter_data();
    void findsEverySpellingAndNoHalfLetter();
    void findsLongQueries_data();
    void findsLongQueries();
    void firstAndLastFollowThePosition();
    void aMatchAcrossTheFoldedWindowsIsFound();
    void foldedTextFindsWhatTheLinesFind();
    void foldedTextFindsMatchesAcrossItsBlocks();
    void foldedTextIsRefusedForTooManyUnits();
    void textKnowsWhereItsLinesAre_data();
    void textKnowsWhereItsLinesAre();
    void finderFindsTheSameFoldedOrLineByLine_data();
    void finderFindsTheSameFoldedOrLineByLine();
};

void SearchTest::findsEverySpellingAndNoHalfLetter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("matches");
    // The typed parameters let a row give its matches in braces, which the << operator could not
    // take. Empty braces mean that nothing may be found.
    const auto row = [](const char *name, const QString &line, const QString &query, const QStringList &matches) {
        QTest::newRow(name) << line << query << matches;
    };
    // Positions and lengths count UTF-16 units of the line, not letters and not units of the
    // query: the second word starts at 7, after four letters, a space, "и" and a space.
    row("Cyrillic, either case", u"Босс и БОСС"_qs, u"босс"_qs, {"0+4", "7+4"});
    row("Latin, either case", u"Boss, BOSS, boss"_qs, u"bOSS"_qs, {"0+4", "6+4", "12+4"});
    row("Greek, with its final sigma and an accent", u"ΣΟΦΊΑ σοφία"_qs, u"σοφια"_qs, {});
    row("Greek, accented both ways", u"ΣΟΦΊΑ σοφία"_qs, u"σοφία"_qs, {"0+5", "6+5"});
    row("Greek final sigma as sigma", u"λόγος ΛΌΓΟΣ"_qs, u"λόγοσ"_qs, {"0+5", "6+5"});
    // е and ё stand for each other in both directions. Other marks do count: σοφια above does not
    // find σοφία, and й and и below do not find each other.
    row("е finds ё", u"Ёлка и ёлка"_qs, u"елка"_qs, {"0+4", "7+4"});
    row("ё finds е", u"Елка и ЕЛКА"_qs, u"ёлка"_qs, {"0+4", "7+4"});
    row("capital Ё finds е", u"елка"_qs, u"ЁЛКА"_qs, {"0+4"});
    row("е with a diaeresis is ё", u"е\u0308лка"_qs, u"ёлка"_qs, {"0+5"});
    // The match takes in the combining mark, so its length is 5 although the query has 4 units. A
    // length taken from the query would cut off the last letter.
    row("е finds е with a diaeresis, the whole letter", u"е\u0308лка"_qs, u"елка"_qs, {"0+5"});
    row("Е with a diaeresis is Ё", u"Е\u0308ЛКА"_qs, u"елка"_qs, {"0+5"});
    row("decomposed й finds composed й", u"йод"_qs, u"и\u0306од"_qs, {"0+3"});
    row("composed й finds decomposed й", u"и\u0306од"_qs, u"йод"_qs, {"0+4"});
    row("и is not half of a decomposed й", u"и\u0306 и"_qs, u"и"_qs, {"3+1"});
    row("и is not й", u"йод"_qs, u"иод"_qs, {});
    row("й is not и", u"иод"_qs, u"йод"_qs, {});
    row("a letter without its mark does not end a match", u"cafe\u0301"_qs, u"cafe"_qs, {});
    // The two marks have different combining classes, so canonical ordering puts both spellings
    // into the same sequence. The match covers the letter and both marks, 3 units.
    row("marks in either order", u"a\u0323\u0301"_qs, u"a\u0301\u0323"_qs, {"0+3"});
    row("a query of marks only finds nothing", u"a\u0301 \u0301"_qs, u"\u0301"_qs, {});
    // A letter whose canonical form is another one alone, case folding aside (oxia and tonos).
    row("a letter that stands for another finds it", u"\u03AC"_qs, u"\u1F71"_qs, {"0+1"});
    row("and is found by it", u"\u1F71"_qs, u"\u03AC"_qs, {"0+1"});
    row("a composed Hangul syllable finds its letters", u"\u1112\u1161\u11AB"_qs, u"\uD55C"_qs, {"0+3"});
    row("half a Hangul syllable is not found", u"\uD55C"_qs, u"\u1161"_qs, {});
    row("brackets and dots are only text", u"[X] 1.5 a.b"_qs, u"[x]"_qs, {"0+3"});
    row("a dot is a dot", u"1x5 1.5"_qs, u"1.5"_qs, {"4+3"});
    // After the match at 0 the search goes on from 2, and after the one at 2 a single letter is
    // left at 4, too short for the query. Counting overlaps would give four matches.
    row("matches do not overlap", u"ааааа"_qs, u"аа"_qs, {"0+2", "2+2"});
    // The character is a surrogate pair, one letter of two units, hence the length 2.
    row("a letter beyond the first plane", u"x\U0001F600y"_qs, u"\U0001F600"_qs, {"1+2"});
    row("Deseret, either case", u"\U00010400"_qs, u"\U00010428"_qs, {"0+2"});
    row("a lone surrogate is a character", u"a"_qs + QChar(0xD800) + u"b"_qs, QString(QChar(0xD800)), {"1+1"});
    row("the replacement character", u"a\uFFFDb\uFFFD"_qs, u"\uFFFD"_qs, {"1+1", "3+1"});
    row("right-to-left text", u"אבג שלום"_qs, u"שלום"_qs, {"4+4"});
    row("nothing is found nowhere", u"босс"_qs, u"дракон"_qs, {});
}

void SearchTest::findsEverySpellingAndNoHalfLetter()
{
    QFETCH(QString, line);
    QFETCH(QString, query);
    QFETCH(QStringList, matches);
    QCOMPARE(MatchesIn(line, query), matches);
    QCOMPARE(FoldedMatchesIn(line, query), matches);
}

void SearchTest::findsLongQueries_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("matches");
    QString prose;
    for (int chapter = 1; chapter <= 1000; ++chapter)
        prose += QStringLiteral("Глава %1: идите налево, возьмите ключ и откройте дверь. ").arg(chapter);
    // The first sentence has 55 units with its closing space, so the query starts at that space,
    // just before "Глава 2:". The chapter number occurs once, which leaves a single place where
    // the query can match.
    QTest::newRow("22,000 characters of the line") << prose << prose.mid(54, 22000) << QStringList{"54+22000"};
    QTest::newRow("32,767 е against as many ё")
        << QString(32767, u'ё') << QString(32767, u'е') << QStringList{"0+32767"};
    // The line runs out one letter before the query does, so a match that ignored the line's end
    // would show here.
    QTest::newRow("32,767 е against one fewer") << QString(32766, u'ё') << QString(32767, u'е') << QStringList{};
}

void SearchTest::findsLongQueries()
{
    QFETCH(QString, line);
    QFETCH(QString, query);
    QFETCH(QStringList, matches);
    QCOMPARE(MatchesIn(line, query), matches);
    QCOMPARE(FoldedMatchesIn(line, query), matches);
}

void SearchTest::firstAndLastFollowThePosition()
{
    const QString line = u"ёж, ЕЖ и еж"_qs;
    const TTextSearch search(u"еж");
    // The matches start at 0, 4 and 9. First takes one that starts at the given position or later:
    // from 1 the match at 0 is passed over, and from 10 none is left, which a default TRange
    // stands for.
    QCOMPARE(search.First(line, 0), (vcl::TRange{0, 2}));
    QCOMPARE(search.First(line, 1), (vcl::TRange{4, 2}));
    QCOMPARE(search.First(line, 10), vcl::TRange{});
    QCOMPARE(search.Last(line, line.size()), (vcl::TRange{9, 2}));
    // The position given to Last is exclusive: a match that starts at 9 does not count as before
    // 9, so the one at 4 is the answer.
    QCOMPARE(search.Last(line, 9), (vcl::TRange{4, 2}));
    QCOMPARE(search.Last(line, 0), vcl::TRange{});
    // Matches asks whether the whole text is the query, not whether it contains it: "ежи" begins
    // with "еж" and is still refused.
    QVERIFY(search.Matches(u"Ёж"));
    QVERIFY(!search.Matches(u"ежи"));
}

void SearchTest::aMatchAcrossTheFoldedWindowsIsFound()
{
    // A long line is folded a piece at a time: a match across two pieces, with a decomposed
    // letter at the seam, is still one match.
    QString line(200000, u'x');
    const QString word = u"е\u0308лка"_qs;
    // The first two places are two units short of a multiple of 65,536, so "е" and its mark lie
    // before the multiple and "лка" after it. Each replacement is as long as what it replaces, so
    // the later positions stay true.
    for (const qsizetype at : {qsizetype(65534), qsizetype(131070), qsizetype(199990)})
        line.replace(at, word.size(), word);
    QCOMPARE(MatchesIn(line, u"ёлка"_qs), (QStringList{"65534+5", "131070+5", "199990+5"}));
    const TTextSearch search(u"ёлка");
    // 65535 is the mark inside the first match. A match that has already begun does not count, so
    // the next one is found.
    QCOMPARE(search.First(line, 65535), (vcl::TRange{131070, 5}));
    QCOMPARE(search.Last(line, 199990), (vcl::TRange{131070, 5}));
}

void SearchTest::foldedTextFindsWhatTheLinesFind()
{
    // Random texts of the pieces that fold in unusual ways, against the matcher line by line:
    // every match, the first from a position and the last before one.
    const QStringList pieces{u"е"_qs, u"ё"_qs, u"Ё"_qs, u"Е"_qs, u"и"_qs, u"й"_qs, u"Й"_qs, u"\u0306"_qs, u"\u0308"_qs,
        u"\u0301"_qs, u"a"_qs, u"A"_qs, u"σ"_qs, u"ς"_qs, u"Σ"_qs, u"\U0001F600"_qs, u"\uFFFD"_qs, u"\u1100"_qs,
        u"\u1161"_qs, u"\u11A8"_qs, u"\u0344"_qs, u"\u1F71"_qs, u"\u03AC"_qs, u"\u0304"_qs, u"\u01DF"_qs,
        u"a\u0308\u0304"_qs, u"е\u0308\u0301"_qs, u" "_qs, u"\u2029"_qs};
    // A fixed seed draws the same texts on every run, so a failing round can be repeated.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 3000; ++round) {
        QStringList drawn;
        const int length = 1 + int(random.bounded(60));
        for (int i = 0; i < length; ++i)
            drawn << pieces[int(random.bounded(qsizetype(pieces.size())))];
        const QString text = drawn.join(QString());
        // A query of pieces from the text, or drawn on their own.
        QString query;
        const int from = int(random.bounded(length));
        const int count = 1 + int(random.bounded(4));
        for (int i = 0; i < count; ++i) {
            // One piece in four comes from the whole list, with the bound one short so that the
            // break, its last entry, is not drawn. The others follow the text from piece `from`;
            // past its end value() gives an empty string.
            const QString piece = random.bounded(4) == 0 ? pieces[int(random.bounded(qsizetype(pieces.size()) - 1))]
                                                         : drawn.value(from + i);
            // A query lies within one line, so a break taken from the text is left out and the
            // pieces on either side of it join up. The query may then occur nowhere, which the
            // matcher's answer covers.
            if (piece != u"\u2029"_qs)
                query += piece;
        }
        const TTextSearch search(query);
        if (search.IsEmpty())
            continue;
        const std::vector<vcl::TRange> expected = LineByLineMatches(search, text);
        vcl::TFoldedText folded;
        QVERIFY(folded.Build(text));
        const QString where = QStringLiteral("text %1, query %2").arg(text.toUcs4().size()).arg(query);
        QCOMPARE(folded.Anywhere(search), !expected.empty());
        // For a query that overlaps itself the folded text is held to its yes or no alone, so the
        // check above has to come before this.
        if (search.Overlaps())
            continue;
        QVERIFY2(FoldedMatches(folded, search, 0, text.size() + 1) == expected, qPrintable(where));
        for (qsizetype at = 0; at <= text.size(); ++at) {
            vcl::TRange first, last;
            // The expected matches are in order of position: the first one at or after `at` is
            // kept, while `last` is overwritten until the starts reach `at`. With matches at 3 and
            // 8 and `at` 8, first is 8 and last is 3.
            for (const vcl::TRange &m : expected) {
                if (!first.Found() && m.start >= at)
                    first = m;
                if (m.start < at)
                    last = m;
            }
            vcl::TRange firstFolded;
            // Returning false stops at the first match. If there is none, firstFolded stays a
            // default TRange, as `first` does.
            folded.Each(search, at, text.size() + 1, [&](const vcl::TRange &m) {
                firstFolded = m;
                return false;
            });
            QVERIFY2(firstFolded == first, qPrintable(where + QStringLiteral(", first from %1").arg(at)));
            QVERIFY2(FoldedMatches(folded, search, 0, at) == StartingBefore(expected, at),
                qPrintable(where + QStringLiteral(", all before %1").arg(at)));
            // Last takes its bounds the other way round from Each: the position to search back
            // from, then the lower limit.
            QVERIFY2(folded.Last(search, at, 0) == last,
                qPrintable(where + QStringLiteral(", last before %1").arg(at)));
        }
    }
}

void SearchTest::foldedTextFindsMatchesAcrossItsBlocks()
{
    // A text of several blocks of 65,536 units, which the folded text indexes by the pairs of
    // units each holds: queries taken from the text where they straddle a block's end, whose
    // pairs lie in two blocks, among them a word whose pairs are nowhere else, and queries
    // drawn from the same letters, most of them nowhere. Every letter folds to one unit, so
    // that the blocks' ends fall where the text's units say.
    const QStringList words{u"ключ"_qs, u"дверь"_qs, u"Башня"_qs, u"ёлка"_qs, u"Ёж"_qs, u"лес"_qs, u"кот"_qs};
    QRandomGenerator random(20261217);
    QString text;
    // The text has at least 263,144 units, so the fourth block's end, at 262,144, still has text
    // after it.
    while (text.size() < 4 * 65536 + 1000) {
        text += words[int(random.bounded(qsizetype(words.size())))];
        text += random.bounded(9) == 0 ? u"\u2029"_qs : u" "_qs;
    }
    const QString rare = u"щэюъ"_qs;
    for (int block = 1; block <= 4; ++block)
        text.replace(block * 65536 - block, rare.size(), rare); // its first 1 to 4 units in the block before
    vcl::TFoldedText folded;
    QVERIFY(folded.Build(text));
    // "котёл" is in no line, as "кот" is not directly followed by "ёлка". "щ" is a single letter
    // and so has no pair to be looked up by.
    QStringList queries{u"ключ дверь"_qs, u"котёл"_qs, u"дверь башня"_qs, u"ёж лес"_qs, u"щ"_qs, u"ёлка ёлка ёлка"_qs,
        rare, rare.mid(1), rare.mid(2), rare.first(3)};
    for (int block = 1; block <= 4; ++block)
        for (const qsizetype back : {1, 2, 5, 11})
            queries << text.mid(block * 65536 - back, 12).remove(QChar(QChar::ParagraphSeparator));
    for (int i = 0; i < 20; ++i) {
        QString drawn;
        for (int letters = 2 + int(random.bounded(5)); letters > 0; --letters)
            drawn += text[random.bounded(text.size())];
        queries << drawn.remove(QChar(QChar::ParagraphSeparator));
    }
    for (const QString &query : std::as_const(queries)) {
        const TTextSearch search(query);
        if (search.IsEmpty())
            continue;
        const std::vector<vcl::TRange> expected = LineByLineMatches(search, text);
        QCOMPARE(folded.Anywhere(search), !expected.empty());
        if (search.Overlaps())
            continue;
        QVERIFY2(FoldedMatches(folded, search, 0, text.size() + 1) == expected, qPrintable(query));
        if (!expected.empty()) {
            const vcl::TRange middle = expected[expected.size() / 2];
            // The bound is exclusive, so one past the start of the middle match is the lowest
            // position from which that match itself is the last.
            QCOMPARE(folded.Last(search, middle.start + 1, 0), middle);
        }
    }
}

void SearchTest::foldedTextIsRefusedForTooManyUnits()
{
    QString text;
    // 255 different characters are accepted and one more is refused. The last of the 255 has to be
    // found as well, so that the limit is reached without losing a character.
    for (char16_t c = 0x4E00; c < 0x4E00 + 255; ++c)
        text += QChar(c);
    vcl::TFoldedText folded;
    QVERIFY(folded.Build(text));
    QVERIFY(folded.Anywhere(TTextSearch(QString(QChar(0x4E00 + 254)))));
    QVERIFY(!folded.Build(text + QChar(0x4E00 + 255)));
    // The earlier Build had succeeded, yet a refused one leaves nothing built, so matches of the
    // old text cannot be taken for those of the new one.
    QVERIFY(!folded.IsBuilt());
    // Letters that each fold to another length: the map back would outgrow the text.
    QString sparse, dense;
    // Both texts hold 10,000 decomposed letters, one in every 19 units of `sparse` and one in
    // every 3 of `dense`. The shorter text is the one refused, so it is how close together they
    // are that counts, not the text's size.
    for (int i = 0; i < 10000; ++i) {
        sparse += u"е\u0308 и еще семнадцать"_qs;
        dense += u"е\u0308 "_qs;
    }
    // The same object builds again after a refusal.
    QVERIFY(folded.Build(sparse));
    QVERIFY(folded.Anywhere(TTextSearch(u"ё и")));
    QVERIFY(!folded.Build(dense));
}

void SearchTest::textKnowsWhereItsLinesAre_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("every line ends in a break: an empty last line") << "one\ntwo\n" << QStringList{"one", "two", ""};
    QTest::newRow("no break at the end") << "one\ntwo" << QStringList{"one", "two"};
    QTest::newRow("an empty text is one empty line") << "" << QStringList{""};
    QTest::newRow("empty lines") << "\n\n" << QStringList{"", "", ""};
    QTest::newRow("a carriage return belongs to its line") << "a\rb\n" << QStringList{"a\rb", ""};
}

// Where each line starts and ends, and which line holds each position, its break included.
void SearchTest::textKnowsWhereItsLinesAre()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const vcl::TText shown(text);
    QCOMPARE(shown.LineCount(), lines.size());
    QStringList found;
    for (qsizetype line = 0; line < shown.LineCount(); ++line) {
        found << shown.Line(line).toString();
        QCOMPARE(shown.String().mid(shown.LineStart(line), shown.LineEnd(line) - shown.LineStart(line)), lines[line]);
        for (qsizetype at = shown.LineStart(line); at <= shown.LineEnd(line); ++at)
            QCOMPARE(shown.LineAt(at), line);
    }
    QCOMPARE(found, lines);
    // A position beyond the text is taken to the last line rather than refused.
    QCOMPARE(shown.LineAt(shown.Size() + 5), shown.LineCount() - 1);
}

void SearchTest::finderFindsTheSameFoldedOrLineByLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    const QString prose = QStringLiteral(
        "Глава: идите налево, возьмите Ключ и откройте дверь.\nЁж ест ёлку; ключ ЕСТЬ.\n")
                              .repeated(40);
    QTest::newRow("a word in prose") << prose << "ключ";
    QTest::newRow("one letter, ё as е") << prose << "е";
    QTest::newRow("a word over no break") << prose << "дверь.";
    QTest::newRow("found nowhere") << prose << "дракон";
    QTest::newRow("a letter found nowhere") << prose << "щ";
    QTest::newRow("a query that overlaps itself") << QStringLiteral("аааа\nааа\nа\n").repeated(30) << "аа";
    QTest::newRow("at the very end, no break") << QStringLiteral("начало\nконец") << "конец";
}

// The finder gives the same first, last and every match whether the text is folded or not,
// and the same as the matcher line by line.
void SearchTest::finderFindsTheSameFoldedOrLineByLine()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    const TTextSearch search(query);
    const vcl::TText plain(text), folded(text);
    // Fold() can be called on a const TText, and the folded text has to be ready when it returns,
    // as the next line checks. `plain` must stay unfolded, or the loop below would test one way of
    // searching twice.
    folded.Fold();
    QVERIFY(folded.Folded());
    QVERIFY(!plain.Folded());
    QString asLines = text;
    // The line-by-line matcher gets its breaks as U+2029, as in the tests above. One unit replaces
    // one unit, so its positions hold for the original text too.
    asLines.replace(QLatin1Char('\n'), QChar(QChar::ParagraphSeparator));
    const std::vector<vcl::TRange> expected = LineByLineMatches(search, asLines);
    for (const vcl::TText *shown : {&plain, &folded}) {
        const vcl::TFinder finder(*shown, search);
        std::vector<vcl::TRange> all;
        // Queries that overlap themselves are not skipped here: the finder has to give every match
        // of "аа" from a folded text as well.
        finder.Each(0, shown->Size() + 1, [&](const vcl::TRange &match) {
            all.push_back(match);
            return true;
        });
        QVERIFY2(all == expected, shown == &folded ? "folded" : "line by line");
        QCOMPARE(finder.Anywhere(), !expected.empty());
        // The start, two places inside and the end: at 0 nothing can come before, and at the
        // text's size no match can follow.
        for (const qsizetype at : {qsizetype(0), shown->Size() / 3, shown->Size() / 2, shown->Size()}) {
            const auto first = std::find_if(expected.begin(), expected.end(),
                [at](const vcl::TRange &m) { return m.start >= at; });
            QCOMPARE(finder.First(at, shown->Size() + 1), first == expected.end() ? vcl::TRange{} : *first);
            const std::vector<vcl::TRange> before = StartingBefore(expected, at);
            QCOMPARE(finder.Last(at, 0), before.empty() ? vcl::TRange{} : before.back());
        }
    }
}

// This main sets up a QCoreApplication, so the tests run without a display. The .moc include after
// it is needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(SearchTest)
#include "tst_search.moc"
