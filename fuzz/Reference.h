#pragma once
// Independent references for the decoders, from Qt's own codecs.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// Windows-1251 one character a byte; a byte the code page leaves undefined stays its own number.
inline QString Windows1251Reference(QByteArrayView bytes)
{
    QString text;
    for (const char byte : bytes) {
        QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
        const QString one = decoder.decode(QByteArrayView(&byte, 1));
        text += one.size() == 1 && one[0] != QChar::ReplacementCharacter ? one[0]
                                                                         : QChar(static_cast<unsigned char>(byte));
    }
    return text;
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

// The 8-bit rule: up to the first NUL, without a UTF-8 mark; UTF-8 when Qt finds it valid, or
// valid up to a letter cut at the end where it holds a letter of more than one byte (the cut
// letter as U+FFFD), or after a UTF-8 mark (U+FFFD where Qt finds it invalid); else Windows-1251.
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
    return Windows1251Reference(kept);
}

// A file name: up to the first NUL; UTF-8 when Qt finds all of it valid (a mark at its start
// kept as U+FEFF), else Windows-1251.
inline QString NameReference(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    QString text;
    return ValidUtf8(kept, &text) ? text : Windows1251Reference(kept);
}
