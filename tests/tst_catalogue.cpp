// The catalogue scan: what the list shows and which path stands behind each line.
#include "Catalogue.h"
#include "ProgramTest.h"

#include <QtTest>

// Drives the program's form against small folder trees made on disk and checks what a scan puts in
// the list. Most tests build a tree, set the search, press the scan button, then compare the
// visible lines with the path kept for each row. Qt Test runs the private slots as tests and feeds
// a slot from its _data twin, one run per row. Tests about the section chooser create a form of
// their own, because the chooser's content depends on the first scan that form makes.
class CatalogueTest : public ProgramTest {
    Q_OBJECT

public:
    CatalogueTest() : ProgramTest("files/", false) {}

private slots:
    void listsWhatTheCatalogueHolds_data();
    void listsWhatTheCatalogueHolds();
    void moreThanAThousandMatchesAreAllListedAndPaired();
    void chooserIsFilledOnceByTheFirstScanThatFindsSections();
    void aChosenSectionListsTheSectionsWhoseNameHoldsIt_data();
    void aChosenSectionListsTheSectionsWhoseNameHoldsIt();
    void everySectionOfTheChooserListsItsWalkthroughs();
    void scanKeepsTheViewerTextAndDropsTheSelection();
    void clearButtonEmptiesTheSearchAndListsEverything();
    void namesThatWouldLookAlikeAreToldApart_data();
    void namesThatWouldLookAlikeAreToldApart();
};

// In a tree, | parts the entries and a trailing slash makes a folder. An expected path is
// section//name, or the bare name for a file lying in the catalogue itself. Lines and paths are
// given in list order, so entry n of one belongs to entry n of the other.
void CatalogueTest::listsWhatTheCatalogueHolds_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("paths"); // percent-encoded bytes

    QTest::newRow("an empty catalogue gives an empty list")
        << QByteArray("files/") << QString() << QStringList() << QStringList();
    // "PC" takes Game.txt down with it, although that name is long enough. "Ъx" is two characters
    // but three UTF-8 bytes, so a length counted in bytes would wrongly list it.
    QTest::newRow("names shorter than three characters are skipped with all they hold")
        << QByteArray("files/|files/PC/|files/PC/Game.txt|files/RPG/|files/RPG/ab|files/RPG/abc|files/RPG/Ъx|files/ab")
        << QString() << QStringList{"abc"} << QStringList{"RPG//abc"};
    // Four UTF-16 units, two characters: too short, however the units are counted.
    QTest::newRow("names of two characters beyond the BMP are skipped, three are listed")
        << QByteArray("files/|files/RPG/|files/RPG/\xF0\x9D\x94\xB8\xF0\x9D\x94\xB9|files/RPG/"
                      "\xF0\x9D\x94\xB8\xF0\x9D\x94\xB9\xF0\x9D\x94\xBA"
                      "|files/\xF0\x9D\x94\xB8\xF0\x9D\x94\xB9/|files/\xF0\x9D\x94\xB8\xF0\x9D\x94\xB9/inner.txt")
        << QString() << QStringList{QStringLiteral("\U0001D538\U0001D539\U0001D53A")}
        << QStringList{"RPG//%F0%9D%94%B8%F0%9D%94%B9%F0%9D%94%BA"};
    // "Игра.txt" differs from the search just in its capital letter, so this fails if case is
    // folded for letters outside ASCII.
    QTest::newRow("Cyrillic search is case-sensitive")
        << QByteArray("files/|files/RPG/|files/RPG/Игра.txt|files/RPG/Моя игра.txt") << QStringLiteral("игра")
        << QStringList{QStringLiteral("Моя игра.txt")}
        << QStringList{"RPG//%D0%9C%D0%BE%D1%8F%20%D0%B8%D0%B3%D1%80%D0%B0.txt"};
    QTest::newRow("Latin search is case-sensitive")
        << QByteArray("files/|files/RPG/|files/RPG/Game.txt|files/RPG/endgame.txt") << QStringLiteral("game")
        << QStringList{"endgame.txt"} << QStringList{"RPG//endgame.txt"};
    QTest::newRow("the extension takes part in the match")
        << QByteArray("files/|files/RPG/|files/RPG/one.txt|files/RPG/two.doc|files/RTS/|files/RTS/three.txt")
        << QStringLiteral(".txt") << QStringList{"one.txt", "three.txt"}
        << QStringList{"RPG//one.txt", "RTS//three.txt"};
    // The search filters what lies in sections only: zzz.txt is dropped by the same text that
    // leaves readme.txt in place.
    QTest::newRow("a file in the catalogue itself is listed whatever the search")
        << QByteArray("files/|files/readme.txt|files/RPG/|files/RPG/zzz.txt") << QStringLiteral("nothing matches")
        << QStringList{"readme.txt"} << QStringList{"readme.txt"};
    // The folder bbb gets no line of its own. Rows numbered by entries read instead of lines shown
    // would shift ccc.txt away from its path.
    QTest::newRow("lines stay paired with paths after a file in the catalogue itself")
        << QByteArray("files/|files/aaa.txt|files/bbb/|files/bbb/x1.txt|files/ccc.txt") << QString()
        << QStringList{"aaa.txt", "x1.txt", "ccc.txt"} << QStringList{"aaa.txt", "bbb//x1.txt", "ccc.txt"};
    // Deeper counts as an ordinary entry of RPG, is matched by name like a file, and is not
    // opened. Its path has no trailing slash.
    QTest::newRow("a folder inside a section is listed, and nothing deeper")
        << QByteArray("files/|files/RPG/|files/RPG/Deeper/|files/RPG/Deeper/inner.txt") << QString()
        << QStringList{"Deeper"} << QStringList{"RPG//Deeper"};
    // These bytes are not valid UTF-8, so the name is read as Windows-1251. The search works on
    // the decoded letters, while the path must keep the raw bytes or the file could not be opened.
    QTest::newRow("a Windows-1251 name is listed readably and keeps its bytes")
        << QByteArray("files/|files/RPG/|files/RPG/\xC8\xE3\xF0\xE0.txt") << QStringLiteral("Игра")
        << QStringList{QStringLiteral("Игра.txt")} << QStringList{"RPG//%C8%E3%F0%E0.txt"};
    QTest::newRow("a section's name does not match for its walkthroughs")
        << QByteArray("files/|files/RPG/|files/RPG/Игра.txt") << QStringLiteral("RPG") << QStringList()
        << QStringList();
    // Z.txt before _x.txt shows that case is folded upwards: Z is 0x5A and _ is 0x5F, while a
    // small z, 0x7A, would sort after it. A.txt and a.txt are equal when folded, so the code
    // points 0x41 and 0x61 decide.
    QTest::newRow("entries come sorted case-insensitively, ties by code points")
        << QByteArray("files/|files/zeta/|files/zeta/b.txt|files/zeta/A.txt|files/zeta/a.txt|files/Alpha/|files/Alpha/"
                      "_x.txt|files/Alpha/Z.txt|files/Mid.txt")
        << QString() << QStringList{"Z.txt", "_x.txt", "Mid.txt", "A.txt", "a.txt", "b.txt"}
        << QStringList{"Alpha//Z.txt", "Alpha//_x.txt", "Mid.txt", "zeta//A.txt", "zeta//a.txt", "zeta//b.txt"};
}

void CatalogueTest::listsWhatTheCatalogueHolds()
{
    QFETCH(QByteArray, tree);
    QFETCH(QString, search);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, paths);

    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, tree));
    Form1->Edit1->setText(search);
    // The click starts the scan, so the tree and the search text must both be in place by now.
    QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
    QCOMPARE(Form1->ListBox1->Items(), lines);
    QCOMPARE(Paths(), paths);
}

void CatalogueTest::namesThatWouldLookAlikeAreToldApart_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown"); // "what the line shows|its path", in any order

    // Normalizing here makes the two forms certain, however an editor saved the literal. Composed,
    // the first letter is U+0419; decomposed, it is U+0418 followed by U+0306. The other
    // characters are the same in both.
    const QByteArray composed = QStringLiteral("Йошкар.txt").normalized(QString::NormalizationForm_C).toUtf8();
    const QByteArray decomposed = QStringLiteral("Йошкар.txt").normalized(QString::NormalizationForm_D).toUtf8();
    const QByteArray privet = QStringLiteral("Привет.txt").toUtf8(), privet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2.txt";
    // The mark has no width, so both lines would read Guide.txt. The search text occurs in both
    // names, and so both are listed.
    QTest::newRow("a UTF-8 byte-order mark at the start is shown coded")
        << QByteArray("files/|files/RPG/|files/RPG/Guide.txt|files/RPG/\xEF\xBB\xBFGuide.txt")
        << QStringLiteral("Guide")
        << QStringList{"Guide.txt|RPG//Guide.txt", "<U+FEFF>Guide.txt|RPG//%EF%BB%BFGuide.txt"};
    // Just the character that differs is coded: the base letter И stays readable and U+0306 after
    // it becomes a code. The composed name is left plain.
    QTest::newRow("the decomposed twin shows its combining mark coded")
        << "files/|files/RPG/|files/RPG/" + composed + "|files/RPG/" + decomposed << QString()
        << QStringList{QStringLiteral("Йошкар.txt|RPG//") + QString::fromLatin1(composed.toPercentEncoding()),
               QStringLiteral("И<U+0306>ошкар.txt|RPG//") + QString::fromLatin1(decomposed.toPercentEncoding())};
    // Once decoded, the two names are equal letter for letter, so no single character tells them
    // apart. The first letter, U+041F, is coded instead, and on the 8-bit name, not the UTF-8 one.
    QTest::newRow("the Windows-1251 twin shows its first letter coded")
        << "files/|files/RPG/|files/RPG/" + privet + "|files/RPG/" + privet1251 << QString()
        << QStringList{QStringLiteral("Привет.txt|RPG//") + QString::fromLatin1(privet.toPercentEncoding()),
               QStringLiteral("<U+041F>ривет.txt|RPG//%CF%F0%E8%E2%E5%F2.txt")};
    // U+212A is the Kelvin sign, which Unicode normalization turns into a plain K, so the names
    // are alike without being equal.
    QTest::newRow("a sign that composes to a letter is coded in its twin")
        << QByteArray("files/|files/RPG/|files/RPG/Kit.txt|files/RPG/\xE2\x84\xAAit.txt") << QString()
        << QStringList{"Kit.txt|RPG//Kit.txt", "<U+212A>it.txt|RPG//%E2%84%AAit.txt"};
    // The search holds И and the combining mark, so the composed name is not listed. It still
    // counts as a twin: marking looks at the whole folder, not at the matches, and a name keeps
    // its look from one search to the next.
    QTest::newRow("a twin is marked when the search leaves the other out")
        << "files/|files/RPG/|files/RPG/" + composed + "|files/RPG/" + decomposed << QStringLiteral("И\u0306")
        << QStringList{
               QStringLiteral("И<U+0306>ошкар.txt|RPG//") + QString::fromLatin1(decomposed.toPercentEncoding())};
    QTest::newRow("the search matches the composed name's own letters")
        << "files/|files/RPG/|files/RPG/" + composed + "|files/RPG/" + decomposed << QStringLiteral("Йош")
        << QStringList{QStringLiteral("Йошкар.txt|RPG//") + QString::fromLatin1(composed.toPercentEncoding())};
    // Both names here would be coded beside a twin. These two do not resemble each other, so even
    // the combining mark is shown raw.
    QTest::newRow("names without a twin show as they are")
        << "files/|files/RPG/|files/RPG/" + decomposed + "|files/RPG/" + privet1251 << QString()
        << QStringList{QStringLiteral("Йошкар.txt").normalized(QString::NormalizationForm_D) + QStringLiteral("|RPG//")
                   + QString::fromLatin1(decomposed.toPercentEncoding()),
               QStringLiteral("Привет.txt|RPG//%CF%F0%E8%E2%E5%F2.txt")};
    // Names are compared within one folder. The same pair that gets a code inside RPG gets none
    // when split between RPG and RTS.
    QTest::newRow("names alike in two sections show as they are")
        << "files/|files/RPG/|files/RPG/" + privet + "|files/RTS/|files/RTS/" + privet1251 << QString()
        << QStringList{QStringLiteral("Привет.txt|RPG//") + QString::fromLatin1(privet.toPercentEncoding()),
               QStringLiteral("Привет.txt|RTS//%CF%F0%E8%E2%E5%F2.txt")};
    const QString mayak = QStringLiteral("Тайна старого маяка.txt");
    const QByteArray mayakKoi8 = QStringEncoder("KOI8-R").encode(mayak),
                     mayak1251 = QStringEncoder("windows-1251").encode(mayak);
    // Nothing detects KOI8-R: its bytes are read as Windows-1251 and come out as other letters.
    // The names then no longer look alike, so neither is coded, and the expected line is computed
    // by the same misreading.
    QTest::newRow("names alike in two code pages are both read as Windows-1251")
        << "files/|files/RPG/|files/RPG/" + mayakKoi8 + "|files/RPG/" + mayak1251 << QString()
        << QStringList{mayak + QStringLiteral("|RPG//") + QString::fromLatin1(mayak1251.toPercentEncoding()),
               QString(QStringDecoder("windows-1251").decode(mayakKoi8)) + QStringLiteral("|RPG//")
                   + QString::fromLatin1(mayakKoi8.toPercentEncoding())};
    // The search matches what the name holds, never the codes the list shows for it.
    QTest::newRow("a search for a zero-width space finds the name holding it") << QByteArray(
        "files/|files/RPG/|files/RPG/ab.txt|files/RPG/a\xE2\x80\x8B"
        "b.txt") << QStringLiteral("a\u200B") << QStringList{"a<U+200B>b.txt|RPG//a%E2%80%8Bb.txt"};
    QTest::newRow("a search for a right-to-left override finds the name holding it")
        << QByteArray("files/|files/RPG/|files/RPG/txt.exe|files/RPG/\xE2\x80\xAEtxt.exe") << QStringLiteral("\u202Et")
        << QStringList{"<U+202E>txt.exe|RPG//%E2%80%AEtxt.exe"};
    // The name does hold U+200B, but the letters "U+200B" exist only in its displayed form, so the
    // list must stay empty.
    QTest::newRow("a search for the text of a code finds no name that only shows it") << QByteArray(
        "files/|files/RPG/|files/RPG/a\xE2\x80\x8B"
        "b.txt") << QStringLiteral("U+200B") << QStringList();
    // A real < is shown as a code itself, so a file name that spells out <U+41> cannot be mistaken
    // for a coded character. The search still meets the name as it is on disk.
    QTest::newRow("a search holding a < finds the name that holds it")
        << QByteArray("files/|files/RPG/|files/RPG/x<U+41>.txt|files/RPG/x.txt") << QStringLiteral("x<U+4")
        << QStringList{"x<U+003C>U+41>.txt|RPG//x%3CU%2B41%3E.txt"};
    // The 8-bit name reads as the composed letters: only the decomposed one is told apart.
    QTest::newRow("a Windows-1251 name beside a decomposed twin shows as it is")
        << "files/|files/RPG/|files/RPG/\xC9\xEE\xF8\xEA\xE0\xF0.txt|files/RPG/" + decomposed << QString()
        << QStringList{QStringLiteral("Йошкар.txt|RPG//%C9%EE%F8%EA%E0%F0.txt"),
               QStringLiteral("И<U+0306>ошкар.txt|RPG//") + QString::fromLatin1(decomposed.toPercentEncoding())};
    QTest::newRow("twins in the catalogue itself are told apart too")
        << "files/|files/" + privet + "|files/" + privet1251 << QString()
        << QStringList{QStringLiteral("Привет.txt|") + QString::fromLatin1(privet.toPercentEncoding()),
               QStringLiteral("<U+041F>ривет.txt|%CF%F0%E8%E2%E5%F2.txt")};
}

// No two names of a folder show alike: a twin shows the characters that tell it apart as
// codes, a name without one shows exactly as it is, and the search matches the real names.
void CatalogueTest::namesThatWouldLookAlikeAreToldApart()
{
    QFETCH(QByteArray, tree);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);

    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, tree));
    Form1->Edit1->setText(search);
    QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton);
    const QStringList paths = Paths();
    // This check also keeps paths[row] in range in the loop below.
    QCOMPARE(paths.size(), Form1->ListBox1->Count());
    QStringList lines;
    for (int row = 0; row < Form1->ListBox1->Count(); ++row)
        lines << Form1->ListBox1->model()->index(row, 0).data().toString() + QLatin1Char('|') + paths[row];
    // Row order is not the point here, so both sides are sorted. Each line was joined to its path
    // first, so sorting cannot hide a wrong pairing.
    lines.sort();
    shown.sort();
    QCOMPARE(lines, shown);
}

void CatalogueTest::moreThanAThousandMatchesAreAllListedAndPaired()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/Big/"));
    // Padding to four digits makes name order equal number order, so row 1499 must be
    // walk1499.txt. Unpadded, walk999.txt would come last.
    for (int i = 0; i < 1500; ++i)
        QVERIFY(fixture.File("files/Big/walk" + QByteArray::number(i).rightJustified(4, '0') + ".txt"));
    Form1->Edit1->clear();
    Form1->BitBtn1->click();
    QCOMPARE(Form1->ListBox1->Count(), 1500);
    QCOMPARE(Form1->ListBox1->Items().at(1499), QStringLiteral("walk1499.txt"));
    QCOMPARE(Form1->PathOf(1499), QByteArray("Big//walk1499.txt"));
    // One past the last row gives an empty path, not a failure.
    QCOMPARE(Form1->PathOf(1500), QByteArray());
}

void CatalogueTest::chooserIsFilledOnceByTheFirstScanThatFindsSections()
{
    CatalogueFixture fixture;
    QVERIFY(fixture.Folder("files"));
    // A form of its own, whose chooser no earlier test can have filled.
    TForm1 form;
    form.DoCreate();
    QCOMPARE(form.ComboBox1->count(), 0);

    // The catalogue folder already exists, so the tree only adds to it. "ab" is too short to be
    // offered and plain.txt is no section, which leaves two names, sorted without regard to case.
    QVERIFY(BuildTree(fixture, "files/Zeta/|files/alpha/|files/ab/|files/plain.txt|files/Zeta/one.txt"));
    form.BitBtn1->click();
    const QStringList sections{"alpha", "Zeta"};
    auto chooser = [&form] {
        QStringList items;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            items << form.ComboBox1->itemText(i);
        return items;
    };
    QCOMPARE(chooser(), sections);
    // Filling the chooser must not select a section, since a chosen one narrows the list.
    QCOMPARE(form.ComboBox1->currentIndex(), -1);

    QVERIFY(BuildTree(fixture, "files/Later/|files/Later/two.txt"));
    form.BitBtn1->click();
    QCOMPARE(chooser(), sections);
    // The new section is scanned and listed, though the chooser does not offer it. Order follows
    // Later, plain.txt, Zeta; the empty alpha adds nothing.
    QCOMPARE(form.ListBox1->Items(), (QStringList{"two.txt", "plain.txt", "one.txt"}));
}

void CatalogueTest::aChosenSectionListsTheSectionsWhoseNameHoldsIt_data()
{
    // The chooser is hidden, so no user ever chooses: the program's own rule, exercised.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("paths");
    // The rule is "name contains the choice", so RPG also brings in RPG2. "quest rpg" stays out
    // because case counts, and its d.txt4 is expected in no row of this table.
    QTest::newRow("RPG: RPG and RPG2, and the plain file")
        << "RPG" << QString() << QStringList{"plain.txt", "a.txt1", "b.txt2"}
        << QStringList{"plain.txt", "RPG//a.txt1", "RPG2//b.txt2"};
    // It does not work the other way round: "RPG" does not contain "RPG2".
    QTest::newRow("RPG2: only RPG2") << "RPG2" << QString() << QStringList{"plain.txt", "b.txt2"}
                                     << QStringList{"plain.txt", "RPG2//b.txt2"};
    QTest::newRow("Quest, case as written")
        << "Quest" << QString() << QStringList{"plain.txt", "c.txt3"} << QStringList{"plain.txt", "Quest//c.txt3"};
    // Both filters apply together: the section has to contain RPG and the file name has to contain
    // 2. plain.txt passes by both.
    QTest::newRow("RPG and a search") << "RPG"
                                      << "2" << QStringList{"plain.txt", "b.txt2"}
                                      << QStringList{"plain.txt", "RPG2//b.txt2"};
}

void CatalogueTest::aChosenSectionListsTheSectionsWhoseNameHoldsIt()
{
    QFETCH(QString, chosen);
    QFETCH(QString, search);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, paths);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture,
        "files/|files/plain.txt|files/RPG/|files/RPG/a.txt1|files/RPG2/|files/RPG2/b.txt2"
        "|files/Quest/|files/Quest/c.txt3|files/quest rpg/|files/quest rpg/d.txt4"));
    TForm1 form;
    form.DoCreate();
    // findText matches the whole text and its case by default, so "RPG" cannot land on RPG2.
    const int index = form.ComboBox1->findText(chosen);
    QVERIFY2(index >= 0, qPrintable(chosen));
    form.Edit1->setText(search);
    // As a user's choice: the change event, and with it a scan.
    form.ComboBox1->setCurrentIndex(index);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test has
    // to emit it.
    emit form.ComboBox1->activated(index);
    QCOMPARE(form.ListBox1->Items(), lines);
    QStringList scanned;
    for (int line = 0; line < form.ListBox1->Count(); ++line)
        scanned << QString::fromUtf8(form.PathOf(line));
    QCOMPARE(scanned, paths);
}

// The chooser holds the sections' own names, and matches them, not the names as the list would
// show them (a zero-width space as <U+200B>, a "<" as <U+003C>, the first letter of an 8-bit
// twin as a code): every section it offers lists what it holds.
void CatalogueTest::everySectionOfTheChooserListsItsWalkthroughs()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture,
        "files/|files/\xD0\xA0\xD0\xB0\xD0\xB7\xE2\x80\x8B\xD0\xB4\xD0\xB5\xD0\xBB/" // "Раз" U+200B "дел"
        "|files/\xD0\xA0\xD0\xB0\xD0\xB7\xE2\x80\x8B\xD0\xB4\xD0\xB5\xD0\xBB/zero.txt"
        "|files/<U+0041>x/|files/<U+0041>x/code.txt"
        "|files/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/|files/"
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82/utf8.txt"
        "|files/\xCF\xF0\xE8\xE2\xE5\xF2/|files/\xCF\xF0\xE8\xE2\xE5\xF2/twin.txt")); // "Привет" twice
    TForm1 form;
    form.DoCreate();
    QStringList items;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        items << form.ComboBox1->itemText(i);
    // Only the set of names is checked, not their order. "Привет" is expected twice, as the UTF-8
    // folder and the Windows-1251 folder read the same.
    items.sort();
    QStringList names{QStringLiteral("Раз\u200Bдел"), QStringLiteral("<U+0041>x"), QStringLiteral("Привет"),
        QStringLiteral("Привет")};
    names.sort();
    QCOMPARE(items, names);
    // Going by index reaches both entries named "Привет"; looking them up by text would find the
    // first one twice.
    for (int i = 0; i < form.ComboBox1->count(); ++i) {
        form.ComboBox1->setCurrentIndex(i);
        emit form.ComboBox1->activated(i);
        // The tree has no file outside the sections. Such a file is listed whatever is chosen and
        // would make this check pass for an entry that matches nothing.
        QVERIFY2(form.ListBox1->Count() > 0,
            qPrintable(form.ComboBox1->itemText(i) + QStringLiteral(" lists nothing")));
    }
}

void CatalogueTest::scanKeepsTheViewerTextAndDropsTheSelection()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt=first|files/RPG/two.txt=second"));
    Form1->BitBtn1->click();
    Form1->ListBox1->SetItemIndex(1);
    // The handler is called directly after the row is set, standing in for a user's click that
    // opens the file.
    Form1->ListBox1Click();
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("second\n"));
    Form1->BitBtn1->click();
    // The rescan builds the list anew, so an old row number could point at another file. The text
    // already open does not depend on the list and stays.
    QCOMPARE(Form1->ListBox1->ItemIndex(), -1);
    QCOMPARE(Form1->Memo1->toPlainText(), QStringLiteral("second\n"));
}

void CatalogueTest::clearButtonEmptiesTheSearchAndListsEverything()
{
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "files/|files/RPG/|files/RPG/one.txt|files/RPG/two.txt"));
    Form1->Edit1->setText(QStringLiteral("one"));
    Form1->BitBtn1->click();
    // Shows that the search did narrow the list, without which the full list at the end would
    // prove nothing.
    QCOMPARE(Form1->ListBox1->Count(), 1);
    // The scan button is not pressed again, so this one click must both empty the search and
    // rescan.
    QTest::mouseClick(Form1->BitBtn2, Qt::LeftButton);
    QVERIFY(Form1->Edit1->text().isEmpty());
    QCOMPARE(Form1->ListBox1->Items(), (QStringList{"one.txt", "two.txt"}));
}

// Supplies main with the application object that widgets need. The include after it brings in the
// generated code for Q_OBJECT, needed because the class is declared in a .cpp and not in a header.
QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
