// Folder enumeration, attribute queries and whole-file reads by the file system's bytes.
#include "Catalogue.h"

#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"
#include "vcl/TextCodec.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <algorithm>

// Builds small folder trees and compares what vcl::ListFolder, vcl::IsFolder, vcl::ReadText and
// vcl::DecodePath return with results written out by hand or worked out by a slower method. Qt
// Test calls a slot ending in _data first and then runs its partner once per row. The tests that
// need a tree make a CatalogueFixture before anything else and then use relative names such as
// "d", so the fixture has to stay in scope until the last check. ComesBefore serves as an
// independent model of the listing order.
class FoldersTest : public QObject {
    Q_OBJECT

private slots:
    void listsEveryNameSortedAsTheCatalogueExpects_data();
    void listsEveryNameSortedAsTheCatalogueExpects();
    void orderAgreesWithAPlainComparison();
    void nameThatIsNotUtf8KeepsItsBytes();
    void folderThatCannotBeOpenedIsReported_data();
    void folderThatCannotBeOpenedIsReported();
    void folderQueryFollowsLinksAndFailsQuietly_data();
    void folderQueryFollowsLinksAndFailsQuietly();
    void fileIsReadToItsEndWhateverSizeItReports();
    void pathIsShownComponentByComponent();
};

void FoldersTest::listsEveryNameSortedAsTheCatalogueExpects_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QStringList>("names");
    // The order rests on upper-case keys: "_" is U+005F, after "Z" (U+005A) but before "a"
    // (U+0061). Folding to lower case instead would move "_x" ahead of the letters.
    QTest::newRow("Latin ignoring case, ties by code points, '_' after letters") << QByteArray(
        "d/|d/b.txt|d/a.txt|d/A.txt|d/_x|d/Z") << QStringList{".", "..", "A.txt", "a.txt", "b.txt", "Z", "_x"};
    // This is code point order, not the alphabet: Ё is U+0401 and comes before А (U+0410), so both
    // Ёж names precede Арбуз.
    QTest::newRow("Cyrillic ignoring case") << QByteArray("d/|d/яблоко|d/Арбуз|d/ель|d/Ёж|d/ёж")
                                            << QStringList{".", "..", "Ёж", "ёж", "Арбуз", "ель", "яблоко"};
    // U+1D538 is stored in UTF-16 as D835 DD38. Compared by units, D835 would come before E000 and
    // the name would be first instead of last.
    QTest::newRow("code points, not UTF-16 units: a surrogate pair after U+E000 and U+FF21")
        << QByteArray("d/|d/\xF0\x9D\x94\xB8|d/\xEE\x80\x80|d/\xEF\xBC\xA1")
        << QStringList{".", "..", "\uE000", "\uFF21", "\U0001D538"};
    // A name that is the start of another goes first, and the tie rule applies only to equal keys:
    // "ABCD" and "abcd" tie and are split by case, then "abcde" follows both.
    QTest::newRow("one name the start of another, at and around four characters")
        << QByteArray("d/|d/abcde|d/abcd|d/ABCD|d/abc|d/abcdefgh|d/abcdefghi|d/abcdefgH")
        << QStringList{".", "..", "abc", "ABCD", "abcd", "abcde", "abcdefgH", "abcdefgh", "abcdefghi"};
    // Three names share one upper-case key, so their own code points decide: "W" before "w" at the
    // first character, then "T" before "t" in the extension.
    QTest::newRow("a long shared start, told apart late or by case alone")
        << QByteArray("d/|d/Walkthrough part 0002.txt|d/walkthrough part 0001.txt|d/Walkthrough part "
                      "0001.txt|d/Walkthrough part 0001.TXT")
        << QStringList{".", "..", "Walkthrough part 0001.TXT", "Walkthrough part 0001.txt", "walkthrough part 0001.txt",
               "Walkthrough part 0002.txt"};
    // Folders are not grouped: "readme.txt" stands between two of them because "RE" is less than
    // "RP".
    QTest::newRow("folders and files together")
        << QByteArray("d/|d/Quests/|d/readme.txt|d/RPG/") << QStringList{".", "..", "Quests", "readme.txt", "RPG"};
}

void FoldersTest::listsEveryNameSortedAsTheCatalogueExpects()
{
    QFETCH(QByteArray, tree);
    QFETCH(QStringList, names);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, tree));
    std::vector<vcl::TSearchRec> entries;
    QVERIFY(vcl::ListFolder("d", entries));
    QStringList listed;
    for (const vcl::TSearchRec &entry : entries) {
        listed << entry.Name;
        // These names are valid UTF-8, so encoding the decoded name again must give back the bytes
        // on disk.
        QCOMPARE(entry.Bytes, entry.Name.toUtf8());
    }
    QCOMPARE(listed, names);
}

// The order spelled out the slow way: upper case one UTF-16 unit at a time (surrogates as
// they are), compared by code points, ties by the names' own code points.
bool ComesBefore(const QString &a, const QString &b)
{
    // Changing one unit for one unit keeps the length, and only toUcs4 joins surrogate pairs into
    // single code points.
    const auto key = [](const QString &name) {
        QString upper = name;
        for (QChar &c : upper)
            if (!c.isSurrogate())
                c = c.toUpper();
        return upper.toUcs4();
    };
    const QList<uint> ka = key(a), kb = key(b);
    // "a" and "A" share the key U+0041, so the second comparison puts "A" (U+0041) before "a"
    // (U+0061). Two identical names give false both ways, as std::sort requires.
    if (ka != kb)
        return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
    const QList<uint> ca = a.toUcs4(), cb = b.toUcs4();
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

void FoldersTest::orderAgreesWithAPlainComparison()
{
    // Many names from a few letters share long starts and differ by case alone, which is where
    // sorting a few characters at a time can go wrong.
    const QStringList letters{"a", "A", "b", "B", "ё", "Ё", "я", "Я", "_", " ", "\U0001D538", "\uE000", "\uFF21"};
    // The fixed seed produces the same names on every run, so a failure can be repeated.
    QRandomGenerator random(20261216);
    // A folder cannot hold the same name twice. The set drops repeats, and the loop runs until
    // there are 600 different names.
    QSet<QString> names;
    while (names.size() < 600) {
        QString name;
        // The upper bound is excluded, so a name has 1 to 13 letters.
        for (int length = random.bounded(1, 14); length > 0; --length)
            name += letters[random.bounded(int(letters.size()))];
        names.insert(name);
    }
    CatalogueFixture fixture;
    QVERIFY(fixture.Folder("d"));
    for (const QString &name : names)
        QVERIFY(fixture.File("d/" + name.toUtf8()));
    // The set gives its names in no useful order. Different names never compare as equal in
    // ComesBefore, so sorting leaves just one possible result.
    QStringList expected(names.begin(), names.end());
    // ListFolder reports these two entries as well. They are sorted with the rest because a name
    // that begins with a space (U+0020) belongs before "." (U+002E).
    expected << QStringLiteral(".") << QStringLiteral("..");
    std::sort(expected.begin(), expected.end(), ComesBefore);

    std::vector<vcl::TSearchRec> entries;
    QVERIFY(vcl::ListFolder("d", entries));
    QStringList listed;
    for (const vcl::TSearchRec &entry : entries)
        listed << entry.Name;
    QCOMPARE(listed, expected);
}

void FoldersTest::nameThatIsNotUtf8KeepsItsBytes()
{
    CatalogueFixture fixture;
    // C8 E3 F0 E0 is "Игра" in Windows-1251 and FF is "я". Neither is valid UTF-8: C8 needs a
    // continuation byte after it, and E3 is not one.
    QVERIFY(BuildTree(fixture, "d/|d/\xC8\xE3\xF0\xE0.txt|d/\xFF"));
    std::vector<vcl::TSearchRec> entries;
    QVERIFY(vcl::ListFolder("d", entries));
    // The four are ".", ".." and the two files, which puts the files at indexes 2 and 3, with И
    // (U+0418) ahead of Я (U+042F).
    QCOMPARE(entries.size(), size_t(4));
    QCOMPARE(entries[2].Name, QStringLiteral("Игра.txt"));
    QCOMPARE(entries[2].Bytes, QByteArray("\xC8\xE3\xF0\xE0.txt"));
    QCOMPARE(entries[3].Name, QStringLiteral("я"));
    QCOMPARE(entries[3].Bytes, QByteArray("\xFF"));
}

void FoldersTest::folderThatCannotBeOpenedIsReported_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("missing") << QByteArray("nowhere");
    QTest::newRow("a plain file") << QByteArray("plain");
    QTest::newRow("a dangling link") << QByteArray("dangling");
}

void FoldersTest::folderThatCannotBeOpenedIsReported()
{
    QFETCH(QByteArray, path);
    CatalogueFixture fixture;
    QVERIFY(fixture.File("plain", "x"));
    QVERIFY(fixture.Link("dangling", "nowhere"));
    // The vector starts with a leftover entry, so the last check shows that a failed listing
    // empties it and does not merely leave it alone.
    std::vector<vcl::TSearchRec> entries{{"stale", "stale"}};
    QVERIFY(!vcl::ListFolder(path, entries));
    QVERIFY(entries.empty());
}

void FoldersTest::folderQueryFollowsLinksAndFailsQuietly_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder") << QByteArray("d") << true;
    QTest::newRow("a plain file") << QByteArray("plain") << false;
    // The answer is about the target of the link, not the link itself.
    QTest::newRow("a link to a folder") << QByteArray("to-d") << true;
    QTest::newRow("a dangling link") << QByteArray("dangling") << false;
    QTest::newRow("a link loop") << QByteArray("loop") << false;
    QTest::newRow("missing") << QByteArray("nowhere") << false;
}

void FoldersTest::folderQueryFollowsLinksAndFailsQuietly()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, folder);
    CatalogueFixture fixture;
    QVERIFY(BuildTree(fixture, "d/|plain"));
    QVERIFY(fixture.Link("to-d", "d"));
    QVERIFY(fixture.Link("dangling", "nowhere"));
    // The link names itself as its target, so following it can never end at a folder.
    QVERIFY(fixture.Link("loop", "loop"));
    QCOMPARE(vcl::IsFolder(path), folder);
}

namespace {
QByteArray ReadFile(const QByteArray &path)
{
    // The reported size is passed on to ReadText, but the tests below expect the full content even
    // where that size is 0.
    vcl::TFileReader file(path, QString::fromLatin1(path));
    return vcl::ReadText(file, file.ReportedSize());
}
} // namespace

void FoldersTest::fileIsReadToItsEndWhateverSizeItReports()
{
    // The kernel reports a size of 0 for this file, yet it has content.
    const QByteArray status = ReadFile("/proc/self/status");
    QVERIFY(status.startsWith("Name:"));
    // The newline in front keeps "PPid:" from matching, and a hit past the first line shows that
    // reading went on.
    QVERIFY(status.contains("\nPid:"));

    CatalogueFixture fixture;
    const QByteArray content(100000, 'x');
    QVERIFY(fixture.File("big", content));
    QCOMPARE(ReadFile("big"), content);
    QVERIFY(fixture.File("empty"));
    QCOMPARE(ReadFile("empty"), QByteArray());
}

void FoldersTest::pathIsShownComponentByComponent()
{
    // One path mixes a Windows-1251 component, an empty one and a UTF-8 one. No single decoding of
    // the whole path would suit both names, and the double slash must survive.
    const QByteArray path = "files/\xC8\xE3\xF0\xE0//" + QStringLiteral("Игра.txt").toUtf8();
    QCOMPARE(vcl::DecodePath(path), QStringLiteral("files/Игра//Игра.txt"));
}

QTEST_GUILESS_MAIN(FoldersTest)
#include "tst_folders.moc"
