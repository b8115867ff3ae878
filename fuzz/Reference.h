#pragma once
// Independent references for the decoders, from Qt's own codecs.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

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

// The Cyrillic code page of 8-bit bytes: what uchardet says of the 32 KB from the first byte
// above 0x7F when that is KOI8-R, IBM866 or ISO-8859-5 and they read there at least as
// naturally as in Windows-1251 (by Qt's decoding: a point a Russian letter, three off for a
// capital right after a small letter), and more naturally when fewer than 30 bytes are beyond
// ASCII.
inline const char *CodePageReference(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && uchar(bytes[start]) < 0x80)
        ++start;
    const QByteArrayView sample = bytes.sliced(start).first(std::min<qsizetype>(bytes.size() - start, 32 * 1024));
    const qsizetype beyond = std::count_if(sample.begin(), sample.end(), [](char b) { return uchar(b) >= 0x80; });
    if (beyond == 0)
        return "windows-1251";
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, sample.data(), size_t(sample.size()));
    uchardet_data_end(detector);
    const QByteArray charset = uchardet_get_charset(detector);
    uchardet_delete(detector);
    if (charset != "KOI8-R" && charset != "IBM866" && charset != "ISO-8859-5")
        return "windows-1251";
    const auto natural = [&](const char *codec) {
        const QString text = OneByteReference(sample, codec);
        const auto russian = [](QChar c) {
            return (c >= QChar(u'А') && c <= QChar(u'я')) || c == QChar(u'Ё') || c == QChar(u'ё');
        };
        qsizetype score = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!russian(text[i]))
                continue;
            score += 1;
            if (text[i].isUpper() && i > 0 && russian(text[i - 1]) && text[i - 1].isLower())
                score -= 3;
        }
        return score;
    };
    const qsizetype guessed = natural(charset.constData()), plain = natural("windows-1251");
    if (guessed > plain || (guessed == plain && beyond >= 30))
        return charset == "KOI8-R" ? "KOI8-R" : charset == "IBM866" ? "IBM866" : "ISO-8859-5";
    return "windows-1251";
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
