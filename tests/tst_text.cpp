// Bytes to text: one rule for names and contents.
#include "vcl/TextCodec.h"

#include <QtTest>

#include <cstring>

class ChunkSource : public vcl::TByteSource {
public:
    explicit ChunkSource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qsizetype Read(char *buffer, qsizetype size) override
    {
        const qsizetype n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    void Rewind() override { at_ = 0; }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

class TextTest : public QObject {
    Q_OBJECT

private slots:
    void decodesByTheOneRule_data();
    void decodesByTheOneRule();
    void windows1251MapsEveryByteToOneCharacter();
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
    QTest::newRow("a UTF-8 mark is dropped before Windows-1251 bytes too")
        << ("\xEF\xBB\xBF" + game1251) << QStringLiteral("Игра");
    QTest::newRow("only the first UTF-8 mark is dropped") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a") << QStringLiteral("\uFEFFa");
    QTest::newRow("a mark inside UTF-8 text is kept") << QByteArray("\xEF\xB3\xBF\xEF\xBB\xBF" "a") << QStringLiteral("\uFCFF\uFEFFa");
    QTest::newRow("only the first UTF-16 mark is dropped") << QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6) << QStringLiteral("\uFEFFa");
    QTest::newRow("UTF-16LE with its mark") << QByteArray("\xFF\xFE\x18\x04\x33\x04", 6) << QStringLiteral("Иг");
    QTest::newRow("UTF-16BE with its mark") << QByteArray("\xFE\xFF\x04\x18\x04\x33", 6) << QStringLiteral("Иг");
    QTest::newRow("UTF-16 ends at U+0000") << QByteArray("\xFF\xFE" "A\0\0\0B\0", 8) << QStringLiteral("A");
    QTest::newRow("an odd last UTF-16 byte is shown, not dropped") << QByteArray("\xFF\xFE" "A\0B", 5) << QStringLiteral("A\uFFFD");
    QTest::newRow("the text ends at the first NUL") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("a NUL first gives no text") << QByteArray("\0abc", 4) << QString();
    QTest::newRow("bytes after a NUL do not change the encoding") << (game + QByteArray("\0\xFF", 2)) << QStringLiteral("Игра");
    QTest::newRow("an overlong form is not UTF-8") << QByteArray("\xC0\xAF") << QStringLiteral("АЇ");
    QTest::newRow("an encoded surrogate is not UTF-8") << QByteArray("\xED\xA0\x80") << QStringLiteral("н\u00A0\u0402");
    QTest::newRow("a sequence cut at the end is not UTF-8") << (game + "\xD0") << QStringLiteral("Р\u0098Р\u0456С\u0402Р\u00B0Р");
    QTest::newRow("a four-byte UTF-8 character is UTF-8") << QByteArray("\xF0\x9F\x8E\xAE") << QString::fromUtf8("\xF0\x9F\x8E\xAE");
    QTest::newRow("UTF-8 sequences across every chunk boundary")
        << QStringLiteral("Пр\U0001F3AEхождение №1 — ёлка").toUtf8() << QStringLiteral("Пр\U0001F3AEхождение №1 — ёлка");
    QTest::newRow("above U+10FFFF is not UTF-8") << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("ф\u0452\u0402\u0402");
}

void TextTest::decodesByTheOneRule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(vcl::DecodeText(bytes), text);
    // Read in chunks so small that sequences, marks and NULs straddle them.
    for (const qsizetype chunk : {4, 5, 7, 64}) {
        ChunkSource source(bytes);
        QCOMPARE(vcl::DecodeSource(source, 0, chunk), text);
    }
}

void TextTest::windows1251MapsEveryByteToOneCharacter()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = vcl::DecodeWindows1251(all);
    QCOMPARE(text.size(), 256);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    for (int b = 0; b < 128; ++b)
        QCOMPARE(text[b].unicode(), char16_t(b));
    QCOMPARE(text[0x80].unicode(), u'\u0402'); // Ђ
    QCOMPARE(text[0x88].unicode(), u'\u20AC'); // €
    QCOMPARE(text[0x98].unicode(), u'\u0098'); // undefined in the code page: kept, not dropped
    QCOMPARE(text[0xA8].unicode(), u'\u0401'); // Ё
    QCOMPARE(text[0xB9].unicode(), u'\u2116'); // №
    QCOMPARE(text[0xC0].unicode(), u'\u0410'); // А
    QCOMPARE(text[0xFF].unicode(), u'\u044F'); // я
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
