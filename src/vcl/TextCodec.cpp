#include "vcl/TextCodec.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vcl {
namespace {

using Table = std::array<char16_t, 256>;

Table BuildWindows1251Table()
{
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        qFatal("This Qt build cannot decode Windows-1251 (no ICU); the catalogue cannot be read.");
    char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = char(b);
    // One byte is one character in this code page; a byte it leaves undefined comes back as
    // the replacement character.
    const QString all = decoder.decode(QByteArrayView(bytes, sizeof bytes));
    if (all.size() != 256)
        qFatal("The Windows-1251 codec does not map one byte to one character.");
    Table table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = all[b] == QChar::ReplacementCharacter ? char16_t(b) : all[b].unicode();
    return table;
}

const Table &Windows1251Table()
{
    static const Table table = BuildWindows1251Table();
    return table;
}

// What a UTF-8 lead byte from 0x80 up asks of the bytes after it: how many continuation
// bytes, and the range of the first (narrowed where a sequence would be overlong, a surrogate
// or above U+10FFFF). need is 0 for a byte that cannot lead a sequence.
struct Utf8Lead {
    int need = 0;
    unsigned char low = 0x80, high = 0xBF;
};

Utf8Lead LeadOf(unsigned char lead)
{
    Utf8Lead rule;
    if (lead >= 0xC2 && lead <= 0xDF) {
        rule.need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        rule.need = 2;
        if (lead == 0xE0) rule.low = 0xA0;
        if (lead == 0xED) rule.high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        rule.need = 3;
        if (lead == 0xF0) rule.low = 0x90;
        if (lead == 0xF4) rule.high = 0x8F;
    }
    return rule;
}

// Every byte one character, from the table.
char16_t *Windows1251Into(QByteArrayView bytes, char16_t *out)
{
    const Table &table = Windows1251Table();
    for (const char byte : bytes)
        *out++ = table[static_cast<unsigned char>(byte)];
    return out;
}

// Strict UTF-8 (by LeadOf, as Utf8Check checks it) decoded into out, which has room for one unit per
// byte; -1 as soon as the bytes prove not to be UTF-8.
qsizetype DecodeStrictUtf8(QByteArrayView bytes, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    char16_t *const start = out;
    while (p < end) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            *out++ = char16_t(lead);
            if (end - p >= 8) { // more ASCII eight bytes at a time
                quint64 word;
                std::memcpy(&word, p, sizeof word);
                if ((word & 0x8080808080808080ULL) == 0) {
                    for (int i = 0; i < 8; ++i)
                        out[i] = p[i];
                    p += 8;
                    out += 8;
                }
            }
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) { // two bytes (Cyrillic among them), the common case
            if (p == end || (*p & 0xC0) != 0x80)
                return -1;
            *out++ = char16_t(((lead & 0x1F) << 6) | (*p++ & 0x3F));
            continue;
        }
        Utf8Lead rule = LeadOf(static_cast<unsigned char>(lead));
        if (rule.need == 0 || end - p < rule.need)
            return -1;
        char32_t point = lead & (rule.need == 2 ? 0x0F : 0x07);
        for (int i = 0; i < rule.need; ++i) {
            const unsigned next = *p++;
            if (next < rule.low || next > rule.high)
                return -1;
            rule.low = 0x80;
            rule.high = 0xBF;
            point = (point << 6) | (next & 0x3F);
        }
        if (point >= 0x10000) {
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
        } else {
            *out++ = char16_t(point);
        }
    }
    return out - start;
}

// Strict UTF-8 validation that can be fed in pieces.
class Utf8Check {
public:
    void Feed(QByteArrayView bytes)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
        const auto *const end = p + bytes.size();
        while (ok_ && p < end) {
            if (need_ == 0) {
                if (end - p >= 8) {
                    quint64 word;
                    std::memcpy(&word, p, sizeof word);
                    if ((word & 0x8080808080808080ULL) == 0) {
                        p += 8;
                        continue;
                    }
                }
                Lead(*p++);
            } else {
                const unsigned char next = *p++;
                ok_ = next >= low_ && next <= high_;
                low_ = 0x80;
                high_ = 0xBF;
                --need_;
            }
        }
    }
    bool Valid() const { return ok_ && need_ == 0; }

private:
    void Lead(unsigned char lead)
    {
        if (lead < 0x80)
            return;
        const Utf8Lead rule = LeadOf(lead);
        ok_ = rule.need > 0;
        need_ = rule.need;
        low_ = rule.low;
        high_ = rule.high;
    }

    bool ok_ = true;
    int need_ = 0;                  // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF; // range of the next one
};

// Where a chunk can be cut so that no UTF-8 sequence is split: before a lead byte whose
// sequence runs past the end.
qsizetype CompleteUtf8(const char *data, qsizetype size)
{
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

QString DecodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

} // namespace

bool IsValidUtf8(QByteArrayView bytes)
{
    Utf8Check check;
    check.Feed(bytes);
    return check.Valid();
}

QString DecodeWindows1251(QByteArrayView bytes, qsizetype reserve)
{
    QString text(bytes.size() + reserve, Qt::Uninitialized);
    Windows1251Into(bytes, reinterpret_cast<char16_t *>(text.data()));
    text.resize(bytes.size());
    return text;
}

void AppendDecoded(QString &text, QByteArrayView bytes)
{
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            text += DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
            return;
        }
        if (b0 == 0xFE && b1 == 0xFF) {
            text += DecodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
            return;
        }
    }
    if (const void *nul = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0, size_t(bytes.size())))
        bytes.truncate(static_cast<const char *>(nul) - bytes.data());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Neither encoding needs more units than there are bytes.
    const qsizetype at = text.size();
    text.resize(at + bytes.size());
    auto *out = reinterpret_cast<char16_t *>(text.data()) + at;
    qsizetype written = DecodeStrictUtf8(bytes, out);
    if (written < 0)
        written = Windows1251Into(bytes, out) - out;
    text.resize(at + written);
}

QString DecodeText(QByteArrayView bytes, qsizetype reserve)
{
    QString text;
    text.reserve(bytes.size() + reserve);
    AppendDecoded(text, bytes);
    return text;
}

// A large text is written once from end to end: where the kernel offers huge pages, taking
// them saves hundreds of thousands of page faults on a walkthrough of a hundred megabytes.
void AdviseHugePages(void *data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr begin = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(page - 1);
    if (bytes >= (qsizetype(4) << 20) && end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data) Q_UNUSED(bytes)
#endif
}

QString DecodeSource(TByteSource &source, qsizetype reserve, qsizetype chunk)
{
    chunk = std::max<qsizetype>(chunk, 4);
    QByteArray buffer(chunk + 3, Qt::Uninitialized);

    // First pass: the byte-order mark, where the text ends, and whether it is UTF-8.
    QByteArray head;
    qsizetype kept = 0;
    bool ended = false;
    Utf8Check check;
    for (qsizetype got; !ended && (got = source.Read(buffer.data(), chunk)) > 0;) {
        QByteArrayView piece(buffer.constData(), got);
        if (head.size() < 3)
            head += piece.first(std::min<qsizetype>(3 - head.size(), piece.size()));
        if (const void *nul = std::memchr(piece.data(), 0, size_t(got))) {
            piece.truncate(static_cast<const char *>(nul) - piece.data());
            ended = true;
        }
        check.Feed(piece);
        kept += piece.size();
    }
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        // UTF-16 ends at U+0000, not at a NUL byte: decode it whole.
        source.Rewind();
        QByteArray all;
        for (qsizetype got; (got = source.Read(buffer.data(), chunk)) > 0;)
            all.append(buffer.constData(), got);
        return DecodeText(all, reserve);
    }

    // Second pass: decode the kept bytes, a chunk at a time, straight into the text.
    const qsizetype mark = head.startsWith("\xEF\xBB\xBF") && kept >= 3 ? 3 : 0;
    const bool utf8 = check.Valid();
    QString text(kept - mark + reserve, Qt::Uninitialized);
    AdviseHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    QChar *out = text.data();
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    source.Rewind();
    qsizetype skip = mark, left = kept - mark, carried = 0;
    for (qsizetype got; left > 0 && (got = source.Read(buffer.data() + carried, chunk)) > 0;) {
        const char *data = buffer.constData() + carried;
        const qsizetype dropped = std::min(skip, got);
        skip -= dropped;
        const qsizetype take = std::min(got - dropped, left);
        left -= take;
        if (!utf8) {
            out = reinterpret_cast<QChar *>(Windows1251Into(QByteArrayView(data + dropped, take), reinterpret_cast<char16_t *>(out)));
            continue;
        }
        // A sequence cut by the chunk's end waits for the rest at the front of the buffer.
        std::memmove(buffer.data() + carried, data + dropped, size_t(take));
        const qsizetype have = carried + take;
        const qsizetype whole = left > 0 ? CompleteUtf8(buffer.constData(), have) : have;
        out = decoder.appendToBuffer(out, QByteArrayView(buffer.constData(), whole));
        carried = have - whole;
        std::memmove(buffer.data(), buffer.constData() + whole, size_t(carried));
    }
    if (utf8 && carried > 0)
        out = decoder.appendToBuffer(out, QByteArrayView(buffer.constData(), carried));
    text.resize(out - text.constData());
    return text;
}

} // namespace vcl
