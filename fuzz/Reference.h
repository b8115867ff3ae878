#pragma once
// Independent references for the decoders, from Qt's own codecs.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "vcl/TextCodec.h"

#include <uchardet.h>

#include <algorithm>

// A code page one character a byte; a byte it leaves undefined stays its own number.
inline QString OneByteReference(QByteArrayView bytes, const char *codec)
{
    QString text;
    for (const char byte : bytes) {
        QStringDecoder decoder(codec, QStringConverter::Flag::Stateless);
        const QString one = decoder.decode(QByteArrayView(&byte, 1));
        text += one.size() == 1 && one[0] != QChar::ReplacementCharacter ? one[0]
                                                                         : QChar(static_cast<unsigned char>(byte));
    }
    return text;
}

// The Cyrillic code page of 8-bit bytes (vcl::CodePages), judged on the 32 KB from the first
// byte above 0x7F read in each by Qt's decoding: a score of the Russian letters in a row (the
// program's table of letter pairs, vcl::LetterPairWeight), three off for a capital right after
// a small letter, two for each byte above 0x7F that is no Russian letter. The best reading
// wins (Windows-1251 first on a tie, then the page uchardet names); another than Windows-1251
// is taken when uchardet names it too, or when it scores above 0 and above Windows-1251; and
// below 30 bytes above 0x7F only when uchardet names it and it scores above Windows-1251, and
// never when every such byte is a Russian letter in Windows-1251 with no capital after a small
// letter.
inline const char *CodePageReference(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && uchar(bytes[start]) < 0x80)
        ++start;
    const QByteArrayView sample = bytes.sliced(start).first(std::min<qsizetype>(bytes.size() - start, 32 * 1024));
    const qsizetype beyond = std::count_if(sample.begin(), sample.end(), [](char b) { return uchar(b) >= 0x80; });
    const char *const plain = vcl::CodePages[0].codec;
    if (beyond == 0)
        return plain;
    const auto russian = [](QChar c) {
        return (c >= QChar(u'А') && c <= QChar(u'я')) || c == QChar(u'Ё') || c == QChar(u'ё');
    };
    const auto upperAfterLower = [&](const QString &text, qsizetype i) {
        return i > 0 && text[i].isUpper() && russian(text[i - 1]) && text[i - 1].isLower();
    };
    if (beyond < 30) {
        const QString text = OneByteReference(sample, plain);
        bool natural = true;
        for (qsizetype i = 0; i < text.size() && natural; ++i)
            natural = (uchar(sample[i]) < 0x80 || russian(text[i])) && !(russian(text[i]) && upperAfterLower(text, i));
        if (natural)
            return plain;
    }
    const auto score = [&](const char *codec) {
        const QString text = OneByteReference(sample, codec);
        qsizetype total = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (russian(text[i])) {
                if (i > 0)
                    total += vcl::LetterPairWeight(text[i - 1], text[i]);
                if (upperAfterLower(text, i))
                    total -= 3;
            } else if (uchar(sample[i]) >= 0x80) {
                total -= 2;
            }
        }
        return total;
    };
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, sample.data(), size_t(sample.size()));
    uchardet_data_end(detector);
    const QByteArray charset = uchardet_get_charset(detector);
    uchardet_delete(detector);
    const vcl::TCodePageRow *best = &vcl::CodePages[0], *named = nullptr;
    qsizetype bestScore = score(plain);
    const qsizetype plainScore = bestScore;
    for (const vcl::TCodePageRow &row : vcl::CodePages) {
        const qsizetype rowScore = score(row.codec);
        if (rowScore > bestScore) {
            best = &row;
            bestScore = rowScore;
        }
        if (charset == row.detector)
            named = &row;
    }
    if (named && score(named->codec) == bestScore)
        best = named;
    if (best == &vcl::CodePages[0])
        return plain;
    if (beyond < 30)
        return best == named && bestScore > plainScore ? best->codec : plain;
    return best == named || (bestScore > 0 && bestScore > plainScore) ? best->codec : plain;
}

// Whether Qt's decoder finds bytes valid UTF-8, and what it reads.
inline bool ValidUtf8(QByteArrayView bytes, QString *text = nullptr)
{
    QStringDecoder utf8(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = utf8.decode(bytes);
    if (text)
        *text = decoded;
    return !utf8.hasError();
}

// Whether bytes are the start of a UTF-8 letter that some following bytes make whole.
inline bool CutLetter(QByteArrayView tail)
{
    static const char follows[] = {'\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF'};
    for (const char a : follows) {
        for (const char b : follows) {
            for (const char c : follows) {
                const char bytes[] = {a, b, c};
                const QByteArrayView third(bytes, 3);
                for (int more = 1; more <= 3; ++more)
                    if (ValidUtf8(QByteArray(tail.data(), tail.size()).append(third.first(more))))
                        return true;
            }
        }
    }
    return false;
}

// The 8-bit rule: up to the first NUL, without a UTF-8 byte-order mark; UTF-8 when Qt finds it valid, or
// valid up to a letter cut at the end where it holds a letter of more than one byte (the cut
// letter as U+FFFD), or after a UTF-8 byte-order mark (U+FFFD where Qt finds it invalid); else its
// Cyrillic code page.
inline QString EightBitReference(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    const bool marked = kept.startsWith("\xEF\xBB\xBF");
    if (marked)
        kept = kept.sliced(3);
    QString text;
    if (ValidUtf8(kept, &text))
        return text;
    for (qsizetype cut = 1; cut <= 3 && cut <= kept.size(); ++cut) {
        const QByteArrayView whole = kept.first(kept.size() - cut);
        if (ValidUtf8(whole, &text) && CutLetter(kept.last(cut)) && text.size() < whole.size())
            return text + QChar(QChar::ReplacementCharacter);
    }
    if (marked) {
        QStringDecoder utf8(QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return utf8.decode(kept);
    }
    return OneByteReference(kept, CodePageReference(kept));
}

// A file name: up to the first NUL; UTF-8 when Qt finds all of it valid (a mark at its start
// kept as U+FEFF), else its Cyrillic code page.
inline QString NameReference(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    QString text;
    return ValidUtf8(kept, &text) ? text : OneByteReference(kept, CodePageReference(kept));
}
