#include "vcl/TextCodec.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <array>
#include <cstring>

namespace vcl {
namespace {

using Table = std::array<char16_t, 256>;

Table BuildWindows1251Table()
{
    Table table{};
    for (int b = 0; b < 256; ++b) {
        QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
        if (!decoder.isValid())
            qFatal("This Qt build cannot decode Windows-1251 (no ICU); the catalogue cannot be read.");
        const char byte = char(b);
        const QString one = decoder.decode(QByteArrayView(&byte, 1));
        const bool defined = one.size() == 1 && !decoder.hasError() && one[0] != QChar::ReplacementCharacter;
        table[size_t(b)] = defined ? one[0].unicode() : char16_t(b);
    }
    return table;
}

const Table &Windows1251Table()
{
    static const Table table = BuildWindows1251Table();
    return table;
}

QString DecodeUtf8(QByteArrayView bytes, qsizetype reserve)
{
    // UTF-8 never needs more UTF-16 units than it has bytes.
    QString text(bytes.size() + reserve, Qt::Uninitialized);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QChar *end = decoder.appendToBuffer(text.data(), bytes);
    text.resize(end - text.constData());
    return text;
}

QString DecodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

} // namespace

bool IsValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        qsizetype length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;  // overlong
            if (lead == 0xED) high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;  // overlong
            if (lead == 0xF4) high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (qsizetype i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

QString DecodeWindows1251(QByteArrayView bytes, qsizetype reserve)
{
    const Table &table = Windows1251Table();
    QString text(bytes.size() + reserve, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *out++ = table[static_cast<unsigned char>(byte)];
    text.resize(bytes.size());
    return text;
}

QString DecodeText(QByteArrayView bytes, qsizetype reserve)
{
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE)
            return DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
        if (b0 == 0xFE && b1 == 0xFF)
            return DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
    }
    if (const void *nul = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0, size_t(bytes.size())))
        bytes.truncate(static_cast<const char *>(nul) - bytes.data());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return IsValidUtf8(bytes) ? DecodeUtf8(bytes, reserve) : DecodeWindows1251(bytes, reserve);
}

} // namespace vcl
