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

// The 8-bit rule: up to the first NUL, without a UTF-8 mark, UTF-8 when Qt finds it valid.
inline QString EightBitReference(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    if (kept.startsWith("\xEF\xBB\xBF"))
        kept = kept.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(kept);
    return utf8.hasError() ? Windows1251Reference(kept) : text;
}
