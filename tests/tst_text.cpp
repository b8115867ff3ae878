// Bytes to text: one rule for names and contents.
#include "vcl/SysUtils.h"
#include "vcl/TextCodec.h"

#include "ByteSource.h"

#include <QtTest>

#include <stdexcept>

#include <cstring>
#include <limits>

namespace {

// The text and lines an open holds, read in one pass in pieces of chunk bytes, against the
// same bytes decoded whole and then cut into lines. "" where they agree.
QString LoadedAsWhole(const QByteArray &bytes, qint64 hint, qsizetype chunk, vcl::TByteSource *source = nullptr)
{
    MemorySource memory(bytes);
    const vcl::TLoadedText loaded = vcl::LoadText(source ? *source : memory, hint, chunk);
    const vcl::TLoadedText whole = vcl::CutIntoLines(vcl::DecodeText(bytes));
    if (loaded.text != whole.text)
        return QStringLiteral("text \"%1\" against \"%2\" (chunk %3, hint %4)")
            .arg(loaded.text.left(200), whole.text.left(200))
            .arg(chunk)
            .arg(hint);
    if (loaded.starts != whole.starts)
        return QStringLiteral("%1 line starts against %2 (chunk %3)")
            .arg(loaded.starts.size())
            .arg(whole.starts.size())
            .arg(chunk);
    return QString();
}

} // namespace

class TextTest : public QObject {
    Q_OBJECT

private slots:
    void decodesByTheOneRule_data();
    void decodesByTheOneRule();
    void onePassReadsAsWholeDecoding_data();
    void onePassReadsAsWholeDecoding();
    void readingStopsWhereTheTextEnds_data();
    void readingStopsWhereTheTextEnds();
    void textIsDecodedFromTheBytesReadOnce();
    void aSourceWithoutAnEndIsRefused_data();
    void aSourceWithoutAnEndIsRefused();
    void aHugeClaimedSizeReadsWhatIsThere_data();
    void aHugeClaimedSizeReadsWhatIsThere();
    void memoryCostsThatDoNotFitAreRefused_data();
    void memoryCostsThatDoNotFitAreRefused();
    void cyrillicCodePagesReadRight_data();
    void cyrillicCodePagesReadRight();
    void namesAreWholeUtf8OrWindows1251_data();
    void namesAreWholeUtf8OrWindows1251();
    void windows1251MapsEveryByteToOneCharacter();
    void utf8EdgesDecideForTextsAndNames_data();
    void utf8EdgesDecideForTextsAndNames();
    void errorBoxEndsWithAFullStopWhereOneIsMissing_data();
    void errorBoxEndsWithAFullStopWhereOneIsMissing();
};

void TextTest::decodesByTheOneRule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QByteArray game = QStringLiteral("Игра").toUtf8();
    const QByteArray game1251("\xC8\xE3\xF0\xE0");
    QTest::newRow("no bytes give no text") << QByteArray() << QString();
    QTest::newRow("ASCII stays as it is") << QByteArray("Walkthrough 1") << QStringLiteral("Walkthrough 1");
    QTest::newRow("valid UTF-8 is UTF-8") << game << QStringLiteral("Игра");
    QTest::newRow("anything else is Windows-1251") << game1251 << QStringLiteral("Игра");
    QTest::newRow("a UTF-8 byte-order mark is dropped") << ("\xEF\xBB\xBF" + game) << QStringLiteral("Игра");
    // A UTF-8 byte-order mark settles it: what follows is never read as 8-bit letters.
    QTest::newRow("after a UTF-8 byte-order mark, bytes that are not UTF-8 show as U+FFFD")
        << ("\xEF\xBB\xBF" + game1251) << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
    QTest::newRow("after a UTF-8 byte-order mark, the UTF-8 around a bad byte reads")
        << ("\xEF\xBB\xBF" + game + "\xFF" + game) << QStringLiteral("Игра\uFFFDИгра");
    // A letter cut at the end (a file being written, a copy cut short) leaves the rest UTF-8.
    const QByteArray hello = QStringLiteral("Привет, мир").toUtf8();
    QTest::newRow("UTF-8 with its last letter cut") << hello.chopped(1) << QStringLiteral("Привет, ми\uFFFD");
    QTest::newRow("UTF-8 with its last letter cut, after a mark")
        << ("\xEF\xBB\xBF" + hello.chopped(1)) << QStringLiteral("Привет, ми\uFFFD");
    QTest::newRow("UTF-8 cut inside a letter of three bytes")
        << (QStringLiteral("Глава №").toUtf8().chopped(1)) << QStringLiteral("Глава \uFFFD");
    QTest::newRow("a thousand lines of UTF-8 ending in a lone D0")
        << (QStringLiteral("Привет, мир\n").toUtf8().repeated(1000) + "\xD0")
        << (QStringLiteral("Привет, мир\n").repeated(1000) + QChar(QChar::ReplacementCharacter));
    QTest::newRow("ASCII and one Windows-1251 letter at the end stay Windows-1251")
        << QByteArray("Level \xC4") << QStringLiteral("Level Д");
    QTest::newRow("an end no letter can grow from is no cut letter")
        << (game + "\xED\xA0") << QString(QStringDecoder("windows-1251").decode(game + "\xED\xA0"));
    QTest::newRow("only the first UTF-8 byte-order mark is dropped") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                                   "a")
                                                                     << QStringLiteral("\uFEFFa");
    QTest::newRow("a mark inside UTF-8 text is kept") << QByteArray("\xEF\xB3\xBF\xEF\xBB\xBF"
                                                                    "a")
                                                      << QStringLiteral("\uFCFF\uFEFFa");
    QTest::newRow("only the first UTF-16 byte-order mark is dropped") << QByteArray("\xFF\xFE\xFF\xFE"
                                                                                    "a\0",
        6) << QStringLiteral("\uFEFFa");
    QTest::newRow("UTF-16LE with its mark") << QByteArray("\xFF\xFE\x18\x04\x33\x04", 6) << QStringLiteral("Иг");
    QTest::newRow("UTF-16BE with its mark") << QByteArray("\xFE\xFF\x04\x18\x04\x33", 6) << QStringLiteral("Иг");
    QTest::newRow("UTF-16 ends at U+0000") << QByteArray("\xFF\xFE"
                                                         "A\0\0\0B\0",
        8) << QStringLiteral("A");
    QTest::newRow("an odd last UTF-16 byte is shown, not dropped") << QByteArray("\xFF\xFE"
                                                                                 "A\0B",
        5) << QStringLiteral("A\uFFFD");
    QTest::newRow("a UTF-16 byte-order mark and one odd byte") << QByteArray("\xFF\xFE"
                                                                             "A")
                                                               << QStringLiteral("\uFFFD");
    QTest::newRow("a UTF-16 byte-order mark alone") << QByteArray("\xFF\xFE") << QString();
    QTest::newRow("UTF-16: zero bytes that straddle two units are no end") << QByteArray("\xFF\xFE"
                                                                                         "A\0\0\x42"
                                                                                         "C\0\0\0D\0",
        12) << QStringLiteral("A\u4200C");
    QTest::newRow("UTF-16 keeps NUL bytes that are half a unit")
        << QByteArray("\xFE\xFF\x04\x00\x00\x41", 6) << QStringLiteral("\u0400A");
    QTest::newRow("the text ends at the first NUL") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("a NUL first gives no text") << QByteArray("\0abc", 4) << QString();
    QTest::newRow("bytes after a NUL do not change the encoding")
        << (game + QByteArray("\0\xFF", 2)) << QStringLiteral("Игра");
    QTest::newRow("an overlong form is not UTF-8") << QByteArray("\xC0\xAF") << QStringLiteral("АЇ");
    QTest::newRow("an encoded surrogate is not UTF-8") << QByteArray("\xED\xA0\x80") << QStringLiteral("н\u00A0\u0402");
    QTest::newRow("a sequence cut at the end is a letter cut short") << (game + "\xD0") << QStringLiteral("Игра\uFFFD");
    QTest::newRow("a four-byte UTF-8 character is UTF-8")
        << QByteArray("\xF0\x9F\x8E\xAE") << QString::fromUtf8("\xF0\x9F\x8E\xAE");
    QTest::newRow("UTF-8 sequences across every chunk boundary")
        << QStringLiteral("Пр\U0001F3AEхождение №1 — ёлка").toUtf8()
        << QStringLiteral("Пр\U0001F3AEхождение №1 — ёлка");
    QTest::newRow("above U+10FFFF is not UTF-8")
        << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("ф\u0452\u0402\u0402");
    // A letter cut at the end, at each edge of what may begin a letter: the lowest and highest
    // lead byte of each length, and the second bytes a lead allows. "Ёж" before it makes the
    // text one that holds a letter of more than one byte.
    const QByteArray before = QStringLiteral("Ёж ").toUtf8();
    const struct {
        const char *name;
        QByteArray cut;
        bool isCut;
    } cuts[] = {
        {"C2, the lowest two-byte lead", "\xC2", true},
        {"DF, the highest two-byte lead", "\xDF", true},
        {"C1, below the two-byte leads", "\xC1", false},
        {"E0 A0, the lowest three-byte start", "\xE0\xA0", true},
        {"E0 9F, an overlong three-byte start", "\xE0\x9F", false},
        {"ED 9F, below the surrogates", "\xED\x9F", true},
        {"ED A0, a surrogate's start", "\xED\xA0", false},
        {"EF, the highest three-byte lead", "\xEF", true},
        {"F0 90, the lowest four-byte start", "\xF0\x90\x80", true},
        {"F0 8F, an overlong four-byte start", "\xF0\x8F", false},
        {"F4 8F, the highest four-byte start", "\xF4\x8F\xBF", true},
        {"F4 90, above U+10FFFF", "\xF4\x90", false},
        {"F5, never a lead", "\xF5", false},
    };
    for (const auto &row : cuts)
        QTest::addRow("a text ending in %s", row.name)
            << before + row.cut
            << (row.isCut ? QStringLiteral("Ёж \uFFFD")
                          : QString(QStringDecoder("windows-1251").decode(before + row.cut)));
}

void TextTest::decodesByTheOneRule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(vcl::DecodeText(bytes), text);
    // Read in chunks so small that sequences, marks and NULs straddle them, whatever size the
    // source claims.
    for (const qsizetype chunk : {4, 5, 7, 64}) {
        for (const qint64 hint : {qint64(0), qint64(bytes.size()), qint64(3)}) {
            MemorySource source(bytes);
            QCOMPARE(vcl::DecodeText(vcl::ReadText(source, hint, chunk)), text);
            QCOMPARE(LoadedAsWhole(bytes, hint, chunk), QString());
        }
    }
}

void TextTest::onePassReadsAsWholeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray prose = QStringLiteral("Уровень 1: идите налево, возьмите ключ.").toUtf8();
    const QByteArray prose1251 = QStringEncoder("windows-1251").encode(QString::fromUtf8(prose));
    QTest::newRow("CR LF, CR and LF breaks across pieces") << QByteArray("a\r\nb\rc\nd\n\re\r\r\nf\r").repeated(50);
    QTest::newRow("UTF-8 prose with CR LF") << (prose + "\r\n").repeated(3000);
    QTest::newRow("Windows-1251 prose with CR LF") << (prose1251 + "\r\n").repeated(3000);
    // Proved not UTF-8 far in: what was decoded as UTF-8 is decoded again as 8-bit, the code
    // page judged from the bytes from the first one beyond ASCII.
    QTest::newRow("UTF-8 for 100 KB, then a Windows-1251 letter") << (prose + "\r\n").repeated(1500) + prose1251 + "\n";
    // The sample starts at the first byte beyond ASCII, though those bytes were UTF-8 letters.
    QTest::newRow("UTF-8 for 40 KB, then KOI8-R") << (prose + "\n").repeated(600)
            + QByteArray(QStringEncoder("KOI8-R").encode(QString::fromUtf8(prose) + "\n")).repeated(600);
    QTest::newRow("ASCII for 100 KB, then Windows-1251")
        << QByteArray("Level map: +--+\r\n").repeated(6000) + (prose1251 + "\r\n").repeated(100);
    QTest::newRow("UTF-8 four-byte letters, then a byte that is not UTF-8")
        << QStringLiteral("\U0001F3AE ёлка\r\n").toUtf8().repeated(5000) + "\xFF";
    QTest::newRow("a UTF-8 letter cut short at the end of 100 KB") << (prose + "\n").repeated(2500) + "\xD0";
    QTest::newRow("ASCII with a lead byte at its end") << QByteArray("ascii\r\n").repeated(20000) + "\xD0";
    QTest::newRow("a mark, then a byte that is not UTF-8 far in")
        << "\xEF\xBB\xBF" + (prose + "\r\n").repeated(1500) + "\xC8\xE3\r\n" + prose + "\r";
    QTest::newRow("a mark, then a letter cut short at the end") << "\xEF\xBB\xBF" + prose + "\xE0\xA0";
    QTest::newRow("a NUL right after a lead byte") << prose + QByteArray("\xD0\0\x90", 3);
    QTest::newRow("ASCII that CP866 reads otherwise (0x1C as U+007F) before its letters") << QByteArray::fromHex(
        "1c1c1cabababababababababababababababababab1e000000000000001c1c1c1c1c1c1c691c1c1c1c736f38381c1cef");
    QTest::newRow("a CR right before the NUL") << QByteArray("one\r\0\ntwo", 9);
    QTest::newRow("UTF-16LE with CR LF") << QByteArray("\xFF\xFEo\0n\0\r\0\n\0e\0", 12);
}

// The open reads a file once, a piece at a time, and holds what decoding its bytes whole and
// then cutting the text into lines gives, whatever the pieces' size.
void TextTest::onePassReadsAsWholeDecoding()
{
    QFETCH(QByteArray, bytes);
    for (const qsizetype chunk : {4, 7, 4096, 1 << 18})
        QCOMPARE(LoadedAsWhole(bytes, bytes.size(), chunk), QString());
    QCOMPARE(LoadedAsWhole(bytes, 0, 64), QString());
}

void TextTest::readingStopsWhereTheTextEnds_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("text");
    QTest::newRow("8-bit text at the first NUL byte") << QByteArray("Walkthrough") << QStringLiteral("Walkthrough");
    QTest::newRow("UTF-16LE at the first U+0000") << QByteArray("\xFF\xFE"
                                                                "A\0",
        4) << QStringLiteral("A");
    QTest::newRow("UTF-16BE at the first U+0000") << QByteArray("\xFE\xFF\0A", 4) << QStringLiteral("A");
    QTest::newRow("UTF-16 with an odd byte before the hole") << QByteArray("\xFF\xFE"
                                                                           "A\0B",
        5) << QStringLiteral("AB");
    // Ends that lie in a later read than the first (reads are 64 KB), where the search for the
    // end must go on from where the last one stopped.
    const QString prose = QStringLiteral("Глава первая, в которой герой выходит в путь. ").repeated(1500);
    QTest::newRow("Windows-1251 text ending in the second read")
        << QByteArray(QStringEncoder("windows-1251").encode(prose)) << prose;
    QTest::newRow("8-bit text ending at the first byte of the second read")
        << QByteArray(1 << 16, 'x') << QString(1 << 16, u'x');
    QTest::newRow("8-bit text ending in the third read")
        << QByteArray(3 << 16, 'x').append('y') << QString(3 << 16, u'x').append(u'y');
    QString letter(1, QChar(0x0430));
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (int i = 0; i < 40000; ++i) {
        le.append("\x30\x04", 2);
        be.append("\x04\x30", 2);
    }
    QTest::newRow("UTF-16LE ending in the second read") << le << letter.repeated(40000);
    QTest::newRow("UTF-16BE ending in the second read") << be << letter.repeated(40000);
    QTest::newRow("UTF-16LE ending at the first unit of the second read")
        << le.left(1 << 16) << letter.repeated((1 << 15) - 1);
}

// A gigabyte of zeros behind the text, as in a sparse file, is never read.
void TextTest::readingStopsWhereTheTextEnds()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, text);
    const qint64 hole = qint64(1) << 30;
    const qsizetype chunk = 1 << 16;
    MemorySource source(head, hole);
    const QByteArray bytes = vcl::ReadText(source, head.size() + hole, chunk);
    QCOMPARE(vcl::DecodeText(bytes), text);
    // Nothing past the read that holds the end, and nothing of the hole kept.
    QVERIFY2(source.Served() <= head.size() + 2 * chunk, qPrintable(QString::number(source.Served())));
    QVERIFY2(bytes.size() <= head.size() + 1, qPrintable(QString::number(bytes.size())));
    QVERIFY(bytes.capacity() <= head.size() + 2 * chunk);
    // So too in one pass: its text's room never grows past what the read holds.
    MemorySource again(head, hole);
    const vcl::TLoadedText loaded = vcl::LoadText(again, head.size() + hole, chunk);
    QCOMPARE(loaded.text, vcl::CutIntoLines(text).text);
    QVERIFY2(again.Served() <= head.size() + 2 * chunk, qPrintable(QString::number(again.Served())));
    QVERIFY(loaded.text.capacity() <= head.size() + 2 * chunk);
}

void TextTest::aSourceWithoutAnEndIsRefused_data()
{
    QTest::addColumn<qint64>("claimed");
    QTest::newRow("claiming 3 bytes") << qint64(3);
    QTest::newRow("claiming nothing, as under /proc") << qint64(0);
    QTest::newRow("claiming 100 MB") << (qint64(100) << 20);
}

// A file whose reads never end is read to a bound tied to what it claimed, then refused as a
// file that changes; one that grows within the bound is read whole.
void TextTest::aSourceWithoutAnEndIsRefused()
{
    QFETCH(qint64, claimed);
    // A megabyte more than claimed is a file that grew while it was read.
    MemorySource grown(QByteArray(qsizetype(claimed) + (qsizetype(1) << 20), 'x'));
    QCOMPARE(vcl::ReadText(grown, claimed).size(), qsizetype(claimed) + (qsizetype(1) << 20));
    EndlessSource endless;
    const qint64 limit = claimed + 1 + vcl::GrowthAllowed(claimed);
    QVERIFY_THROWS_EXCEPTION(std::length_error, vcl::ReadText(endless, claimed, 1 << 16));
    QVERIFY2(endless.Served() <= limit + (1 << 16), qPrintable(QString::number(endless.Served())));
    QVERIFY(endless.Served() > limit);
    MemorySource grownAgain(QByteArray(qsizetype(claimed) + (qsizetype(1) << 20), 'x'));
    QCOMPARE(vcl::LoadText(grownAgain, claimed).text.size(), qsizetype(claimed) + (qsizetype(1) << 20) + 1);
    EndlessSource endlessAgain;
    QVERIFY_THROWS_EXCEPTION(std::length_error, vcl::LoadText(endlessAgain, claimed, 1 << 16));
    QVERIFY2(endlessAgain.Served() <= limit + (1 << 16), qPrintable(QString::number(endlessAgain.Served())));
}

void TextTest::aHugeClaimedSizeReadsWhatIsThere_data()
{
    QTest::addColumn<qint64>("claimed");
    QTest::newRow("2^31 - 1") << qint64(0x7fffffff);
    QTest::newRow("2^31") << (qint64(1) << 31);
    QTest::newRow("2^32 + 5") << (qint64(1) << 32) + 5;
    QTest::newRow("2^63 - 1, as a file system may claim") << std::numeric_limits<qint64>::max();
}

// What a file claims only bounds the read: a file system claiming more than any array holds
// gets its real bytes read, and no bound wraps.
void TextTest::aHugeClaimedSizeReadsWhatIsThere()
{
    QFETCH(qint64, claimed);
    const QByteArray text = "Глава 1\nГлава 2\n";
    MemorySource source(text);
    QCOMPARE(vcl::ReadText(source, claimed, 4), text);
    QVERIFY(vcl::GrowthAllowed(claimed) > 0);
    QCOMPARE(LoadedAsWhole(text, claimed, 4), QString());
}

void TextTest::memoryCostsThatDoNotFitAreRefused_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("each");
    QTest::addColumn<qint64>("plus");
    QTest::addColumn<qint64>("cost"); // -1: not computable
    const qint64 most = std::numeric_limits<qint64>::max();
    QTest::newRow("2^31 - 1 lines") << qint64(0x7fffffff) << qint64(8) << qint64(0) << qint64(0x7fffffff) * 8;
    QTest::newRow("2^31 lines") << (qint64(1) << 31) << qint64(8) << qint64(1 << 23) << (qint64(1) << 34) + (1 << 23);
    QTest::newRow("2^32 + 3 lines") << (qint64(1) << 32) + 3 << qint64(8) << qint64(0) << (qint64(1) << 35) + 24;
    QTest::newRow("nothing") << qint64(0) << qint64(8) << qint64(0) << qint64(0);
    QTest::newRow("the largest that fits") << most / 8 << qint64(8) << most % 8 << most;
    QTest::newRow("one line past it") << most / 8 + 1 << qint64(8) << qint64(0) << qint64(-1);
    QTest::newRow("the sum past it") << most / 8 << qint64(8) << qint64(8) << qint64(-1);
    QTest::newRow("a negative count") << qint64(-1) << qint64(8) << qint64(0) << qint64(-1);
}

// A count of lines past 2^31 costs what it says; one whose cost wraps is refused, never taken
// for a cost of nothing.
void TextTest::memoryCostsThatDoNotFitAreRefused()
{
    QFETCH(qint64, count);
    QFETCH(qint64, each);
    QFETCH(qint64, plus);
    QFETCH(qint64, cost);
    QCOMPARE(vcl::MemoryCost(count, each, plus), cost);
    if (cost < 0)
        QVERIFY(!vcl::MemoryAvailable(vcl::MemoryCost(count, each, plus)));
    if (cost == 0)
        QVERIFY(vcl::MemoryAvailable(cost));
}

// A file rewritten in place after it has been read to its end: reading it again would give
// bytes it never held together with the first ones.
class RewrittenSource : public vcl::TByteSource {
public:
    RewrittenSource(QByteArray first, QByteArray then) : bytes_(std::move(first)), then_(std::move(then)) {}
    qsizetype Read(char *buffer, qsizetype size) override
    {
        const qsizetype n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.constData() + at_, size_t(n));
        at_ += n;
        if (n == 0) { // rewritten, and read from its start again
            bytes_ = then_;
            at_ = 0;
        }
        return n;
    }

private:
    QByteArray bytes_, then_;
    qsizetype at_ = 0;
};

void TextTest::textIsDecodedFromTheBytesReadOnce()
{
    const QByteArray utf8 = QStringLiteral("Глава").toUtf8();         // 10 bytes
    const QByteArray cp1251("\xC3\xEB\xE0\xE2\xE0 \xC3\xEB\xE0\xE2"); // "Глава Глав", 10 bytes
    for (const qsizetype chunk : {4, 64}) {
        RewrittenSource toWindows(utf8, cp1251);
        QCOMPARE(vcl::DecodeText(vcl::ReadText(toWindows, utf8.size(), chunk)), QStringLiteral("Глава"));
        RewrittenSource toUtf8(cp1251, utf8);
        QCOMPARE(vcl::DecodeText(vcl::ReadText(toUtf8, cp1251.size(), chunk)), QStringLiteral("Глава Глав"));
        // In one pass too: what was decoded is decoded again, never read again.
        RewrittenSource toWindowsAgain(utf8, cp1251), toUtf8Again(cp1251, utf8);
        QCOMPARE(vcl::LoadText(toWindowsAgain, utf8.size(), chunk).text, QStringLiteral("Глава\n"));
        QCOMPARE(vcl::LoadText(toUtf8Again, cp1251.size(), chunk).text, QStringLiteral("Глава Глав\n"));
    }
}

void TextTest::cyrillicCodePagesReadRight_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page"); // the code page found; -1: none asked (UTF-8)

    const QString prose = QStringLiteral(
        "Пройдите через ворота старого замка, затем поверните налево и возьмите ключ у стражника.\n"
        "Ключ откроет дверь в башню, где хранится карта подземелья. В подземелье много ловушек,\n"
        "поэтому сохраняйтесь перед каждым поворотом. Ёлка во дворе скрывает сундук с золотом.\n");
    const struct {
        const char *name;
        QString text;
    } texts[] = {
        {"long prose", prose.repeated(20)},
        {"one short line", QStringLiteral("Уровень 3: идите налево и возьмите ключ")},
        {"a few words", QStringLiteral("Тайна старого маяка")},
        {"Latin and Cyrillic", QStringLiteral("Level 3 (Уровень 3): нажмите F1, затем Enter")},
    };
    for (const auto &text : texts) {
        QTest::addRow("%s in UTF-8", text.name) << text.text.toUtf8() << text.text << -1;
        for (const vcl::TCodePageRow &page : vcl::CodePages) {
            QStringEncoder encoder(page.codec);
            QTest::addRow("%s in %s", text.name, page.known)
                << QByteArray(encoder.encode(text.text)) << text.text << int(page.page);
        }
    }
    // Old walkthroughs are often written in capitals: a text of 30 letters or more reads right
    // in every case. The sentence has 85 characters.
    const QString sentence = QStringLiteral(
        "Глава первая. Идите налево, возьмите ключ у стражника и откройте дверь в башню замка. ");
    for (const int times : {4, 40, 400})
        for (const auto &[name, text] : {std::pair{"capitals", sentence.toUpper()},
                 std::pair{"small letters", sentence.toLower()}, std::pair{"mixed case", sentence}})
            for (const vcl::TCodePageRow &page : vcl::CodePages) {
                QStringEncoder encoder(page.codec);
                const QString repeated = text.repeated(times);
                QTest::addRow("%d sentences in %s in %s", times, name, page.known)
                    << QByteArray(encoder.encode(repeated)) << repeated << int(page.page);
            }
    // The sample is taken from the first byte beyond ASCII: 40 KB of ASCII before the letters
    // (a table of contents, a map in characters) change nothing.
    const QString afterAscii = QStringLiteral("Level map: +--+--+ | | |\n").repeated(1600) + prose.repeated(5);
    QTest::newRow("prose in KOI8-R after 40 KB of ASCII")
        << QByteArray(QStringEncoder("KOI8-R").encode(afterAscii)) << afterAscii << int(vcl::TCodePage::Koi8R);
    QTest::newRow("prose in CP866 after 40 KB of ASCII")
        << QByteArray(QStringEncoder("IBM866").encode(afterAscii)) << afterAscii << int(vcl::TCodePage::Ibm866);
    // Where the bytes do not plainly say another code page, Windows-1251 as before.
    const auto as1251 = [](const QByteArray &bytes) { return QString(QStringDecoder("windows-1251").decode(bytes)); };
    const QByteArray mac = QStringEncoder("x-mac-cyrillic").encode(prose);
    QTest::newRow("a Windows-1251 word in capitals, which the detector takes for KOI8-R")
        << QByteArray("\xCF\xD0\xC8\xC2\xC5\xD2") << QStringLiteral("ПРИВЕТ") << int(vcl::TCodePage::Windows1251);
    QTest::newRow("Mac Cyrillic") << mac << as1251(mac) << int(vcl::TCodePage::Windows1251);
    QByteArray noise(4096, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = char(0x80 | (state >> 24)); // never NUL, never ASCII, never UTF-8
    }
    QTest::newRow("random bytes") << noise << as1251(noise) << int(vcl::TCodePage::Windows1251);
}

// A text not in UTF-8 reads in the Cyrillic code page it was written in; a name alone as well
// when it says enough; anything unsure stays Windows-1251.
void TextTest::cyrillicCodePagesReadRight()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, page);
    if (page >= 0)
        QCOMPARE(int(vcl::CodePageOf(bytes)), page);
    QCOMPARE(vcl::DecodeText(bytes), text);
    MemorySource source(bytes);
    QCOMPARE(vcl::DecodeText(vcl::ReadText(source, bytes.size(), 7)), text);
    QCOMPARE(LoadedAsWhole(bytes, bytes.size(), 7), QString());
    if (!text.contains(QLatin1Char('\n')) && bytes.size() < 256)
        QCOMPARE(vcl::DecodeName(bytes + ".txt"), text + QStringLiteral(".txt"));
}

void TextTest::namesAreWholeUtf8OrWindows1251_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("eightBit");
    // Never UTF-16.
    QTest::newRow("Windows-1251 \"яю\" before a Windows-1251 name")
        << QByteArray("\xFF\xFE\xC8\xE3\xF0\xE0.txt") << QStringLiteral("яюИгра.txt") << true;
    QTest::newRow("Windows-1251 \"юя\" before a Windows-1251 name")
        << QByteArray("\xFE\xFF\xC8\xE3\xF0\xE0.txt") << QStringLiteral("юяИгра.txt") << true;
    QTest::newRow("\"яю\" and Latin letters") << QByteArray("\xFF\xFE"
                                                            "AB")
                                              << QStringLiteral("яюAB") << true;
    // A name is not a text being written: nothing in it is dropped or read as U+FFFD, so that
    // two names never read alike.
    const QByteArray privet = QStringLiteral("Привет").toUtf8();
    QTest::newRow("UTF-8") << privet + ".txt" << QStringLiteral("Привет.txt") << false;
    QTest::newRow("the same letters in Windows-1251")
        << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2.txt") << QStringLiteral("Привет.txt") << true;
    QTest::newRow("a UTF-8 byte-order mark is the name's first character")
        << QByteArray("\xEF\xBB\xBFGuide.txt") << QStringLiteral("\uFEFFGuide.txt") << false;
    QTest::newRow("a mark before bytes that are not UTF-8 is Windows-1251 too")
        << QByteArray("\xEF\xBB\xBF\xCF.txt") << QStringLiteral("п»їП.txt") << true;
    QTest::newRow("a UTF-8 letter cut at the end is Windows-1251")
        << privet.chopped(1) << QString(QStringDecoder("windows-1251").decode(privet.chopped(1))) << true;
    QTest::newRow("another byte cut the same way reads otherwise")
        << privet.chopped(2) + "\xD0" << QString(QStringDecoder("windows-1251").decode(privet.chopped(2) + "\xD0"))
        << true;
    QTest::newRow("up to a NUL") << QByteArray("ab\0c", 4) << QStringLiteral("ab") << false;
}

void TextTest::namesAreWholeUtf8OrWindows1251()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, eightBit);
    QCOMPARE(vcl::DecodeName(bytes), name);
    QString appended = QStringLiteral("x");
    QCOMPARE(vcl::AppendDecoded(appended, bytes), eightBit);
    QCOMPARE(appended, QLatin1Char('x') + name);
}

void TextTest::utf8EdgesDecideForTextsAndNames_data()
{
    // The first and last character of each UTF-8 length, and the bytes just outside them: each
    // side of every edge decides between UTF-8 and Windows-1251.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const auto as1251 = [](const QByteArray &bytes) {
        QStringDecoder decoder("windows-1251");
        return QString(decoder.decode(bytes));
    };
    const auto utf8 = [](const char32_t c) { return QString::fromUcs4(&c, 1); };
    const struct {
        const char *name;
        QByteArray bytes;
        bool isUtf8;
        char32_t c;
    } rows[] = {
        {"U+007F, the last one-byte character", "\x7F", true, 0x7F},
        {"U+0080, the first two-byte character", "\xC2\x80", true, 0x80},
        {"U+07FF, the last two-byte character", "\xDF\xBF", true, 0x7FF},
        {"U+0800, the first three-byte character", "\xE0\xA0\x80", true, 0x800},
        {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", true, 0xD7FF},
        {"U+E000, just above the surrogates", "\xEE\x80\x80", true, 0xE000},
        {"U+FFFF, the last three-byte character", "\xEF\xBF\xBF", true, 0xFFFF},
        {"U+10000, the first four-byte character", "\xF0\x90\x80\x80", true, 0x10000},
        {"U+10FFFF, the last character", "\xF4\x8F\xBF\xBF", true, 0x10FFFF},
        {"an overlong U+007F is Windows-1251", "\xC1\xBF", false, 0},
        {"an overlong U+07FF is Windows-1251", "\xE0\x9F\xBF", false, 0},
        {"an overlong U+FFFF is Windows-1251", "\xF0\x8F\xBF\xBF", false, 0},
        {"the first surrogate is Windows-1251", "\xED\xA0\x80", false, 0},
        {"the last surrogate is Windows-1251", "\xED\xBF\xBF", false, 0},
        {"a two-byte lead before a lead is Windows-1251 (РР)", "\xD0\xD0", false, 0},
        {"a two-byte lead before C0 to FF is Windows-1251", "\xD0\xFF", false, 0},
        {"a continuation byte alone is Windows-1251", "\x80", false, 0},
        {"F5, never a lead, is Windows-1251", "\xF5\x80\x80\x80", false, 0},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.bytes << (row.isUtf8 ? utf8(row.c) : as1251(row.bytes));
}

void TextTest::utf8EdgesDecideForTextsAndNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QByteArray name = "a" + bytes + ".txt"; // a name's bytes, one edge inside them
    QCOMPARE(vcl::DecodeText(bytes), text);
    QCOMPARE(LoadedAsWhole(bytes, bytes.size(), 4), QString());
    QCOMPARE(vcl::DecodeName(name), QLatin1Char('a') + text + QStringLiteral(".txt"));
    QString appended = QStringLiteral("x");
    vcl::AppendDecoded(appended, name);
    QCOMPARE(appended, QStringLiteral("xa") + text + QStringLiteral(".txt"));
}

void TextTest::windows1251MapsEveryByteToOneCharacter()
{
    // Every byte but NUL, which ends a name; 0x80 on its own is no UTF-8.
    QByteArray all;
    for (int b = 0x80; b < 256; ++b)
        all.append(char(b));
    for (int b = 1; b < 0x80; ++b)
        all.append(char(b));
    const QString shown = vcl::DecodeName(all);
    QCOMPARE(shown.size(), 255);
    QVERIFY(!shown.contains(QChar::ReplacementCharacter));
    QString text(256, QChar(u'?'));
    for (int i = 0; i < 255; ++i)
        text[static_cast<unsigned char>(all[i])] = shown[i];
    for (int b = 1; b < 128; ++b)
        QCOMPARE(text[b].unicode(), char16_t(b));
    QCOMPARE(text[0x80].unicode(), u'\u0402'); // Ђ
    QCOMPARE(text[0x88].unicode(), u'\u20AC'); // €
    QCOMPARE(text[0x98].unicode(), u'\u0098'); // undefined in the code page: kept, not dropped
    QCOMPARE(text[0xA8].unicode(), u'\u0401'); // Ё
    QCOMPARE(text[0xB9].unicode(), u'\u2116'); // №
    QCOMPARE(text[0xC0].unicode(), u'\u0410'); // А
    QCOMPARE(text[0xFF].unicode(), u'\u044F'); // я
}

void TextTest::errorBoxEndsWithAFullStopWhereOneIsMissing_data()
{
    // A stop is added after any last character that sorts after ".".
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a Latin letter") << "Cannot open file x"
                                    << "Cannot open file x.";
    QTest::newRow("a Cyrillic letter") << "Невозможно открыть"
                                       << "Невозможно открыть.";
    QTest::newRow("a digit") << "Error 42"
                             << "Error 42.";
    QTest::newRow("a slash sorts after the stop") << "files/"
                                                  << "files/.";
    QTest::newRow("a full stop already") << "Done."
                                         << "Done.";
    QTest::newRow("an exclamation mark") << "Stop!"
                                         << "Stop!";
    QTest::newRow("a space") << "Trailing "
                             << "Trailing ";
    QTest::newRow("a comma") << "one,"
                             << "one,";
    QTest::newRow("the empty message stays empty") << ""
                                                   << "";
}

void TextTest::errorBoxEndsWithAFullStopWhereOneIsMissing()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(vcl::ErrorBoxText(message), shown);
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
