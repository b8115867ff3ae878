#include "vcl/TextCodec.h"

#include "vcl/SysUtils.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace vcl {
namespace {

using Table = std::array<char16_t, 256>;

Table BuildTable(TCodePage page)
{
    QStringDecoder decoder(RowOf(page).codec, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        qFatal("This Qt build cannot decode %s (no ICU); the catalogue cannot be read.", RowOf(page).codec);
    char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = char(b);
    // One byte is one character in these code pages; a byte one leaves undefined comes back
    // as the replacement character.
    const QString all = decoder.decode(QByteArrayView(bytes, sizeof bytes));
    if (all.size() != 256)
        qFatal("The %s codec does not map one byte to one character.", RowOf(page).codec);
    Table table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = all[b] == QChar::ReplacementCharacter ? char16_t(b) : all[b].unicode();
    return table;
}

const Table &TableOf(TCodePage page)
{
    static const std::array<Table, CodePageCount> tables = [] {
        std::array<Table, CodePageCount> all{};
        for (size_t i = 0; i < CodePageCount; ++i)
            all[i] = BuildTable(CodePages[i].page);
        return all;
    }();
    return tables[size_t(page)];
}

// Each row's place in the table is its code page's number.
constexpr bool RowsInOrder()
{
    for (size_t i = 0; i < CodePageCount; ++i)
        if (size_t(CodePages[i].page) != i)
            return false;
    return true;
}
static_assert(RowsInOrder(), "KESTRUNE_CODE_PAGES makes the rows in the enum's order");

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
        if (lead == 0xE0)
            rule.low = 0xA0;
        if (lead == 0xED)
            rule.high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        rule.need = 3;
        if (lead == 0xF0)
            rule.low = 0x90;
        if (lead == 0xF4)
            rule.high = 0x8F;
    }
    return rule;
}

// Every byte one character, from the code page's table.
char16_t *EightBitInto(QByteArrayView bytes, TCodePage page, char16_t *out)
{
    const Table &table = TableOf(page);
    for (const char byte : bytes)
        *out++ = table[static_cast<unsigned char>(byte)];
    return out;
}

// Strict UTF-8 (by LeadOf) decoded into out, which has room for one unit per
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

// The bytes an 8-bit text keeps: up to the first NUL, without a UTF-8 byte-order mark.
QByteArrayView Kept8Bit(QByteArrayView bytes, bool *afterBom = nullptr)
{
    if (const void *nul = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0, size_t(bytes.size())))
        bytes.truncate(static_cast<const char *>(nul) - bytes.data());
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes = bytes.sliced(3);
    if (afterBom)
        *afterBom = bom;
    return bytes;
}

// How many bytes at the end begin a UTF-8 letter that was cut short: a lead byte and fewer of
// the bytes it asks for, each of them one that could follow it. 0 where the end is no such
// beginning.
qsizetype CutLetterAtEnd(QByteArrayView kept)
{
    const auto *p = reinterpret_cast<const unsigned char *>(kept.data());
    const qsizetype n = kept.size();
    for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
        const unsigned char lead = p[n - k];
        if ((lead & 0xC0) == 0x80)
            continue; // a byte that follows a lead: the lead is further back
        Utf8Lead rule = LeadOf(lead);
        if (rule.need < k)
            return 0; // not a lead, or a whole letter
        for (qsizetype i = n - k + 1; i < n; ++i) {
            if (p[i] < rule.low || p[i] > rule.high)
                return 0;
            rule.low = 0x80;
            rule.high = 0xBF;
        }
        return k;
    }
    return 0;
}

// Kept 8-bit bytes decoded into out, which has room for one unit a byte:
//  - UTF-8 when they are valid UTF-8;
//  - UTF-8 when they are valid UTF-8 up to a letter cut short at the end (a file being written,
//    a copy cut short) and hold a letter of more than one byte, the cut letter shown as U+FFFD;
//  - UTF-8 after a UTF-8 byte-order mark, which settles it, with U+FFFD for what is not;
//  - 8-bit text in the code page CodePageOf finds otherwise.
// Returns the units written.
qsizetype Decode8BitInto(QByteArrayView kept, char16_t *out, bool afterBom)
{
    qsizetype written = DecodeStrictUtf8(kept, out);
    if (written >= 0)
        return written;
    if (const qsizetype cut = CutLetterAtEnd(kept); cut > 0) {
        const QByteArrayView whole = kept.first(kept.size() - cut);
        written = DecodeStrictUtf8(whole, out);
        if (written >= 0 && written < whole.size()) {
            out[written++] = QChar::ReplacementCharacter;
            return written;
        }
    }
    if (afterBom) {
        // A second byte-order mark is text, as in UTF-8 that is valid.
        QStringDecoder utf8(QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        auto *start = reinterpret_cast<QChar *>(out);
        return utf8.appendToBuffer(start, kept) - start;
    }
    return EightBitInto(kept, CodePageOf(kept), out) - out;
}

// UTF-16 after its byte-order mark, up to the first U+0000; an odd last byte is shown as U+FFFD.
QString DecodeUtf16(QByteArrayView bytes, bool littleEndian, qsizetype reserve)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units + 1 + reserve, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const int low = littleEndian ? 0 : 1;
    qsizetype n = 0;
    for (; n < units; ++n) {
        const char16_t unit = char16_t(in[2 * n + low] | in[2 * n + 1 - low] << 8);
        if (unit == 0)
            break;
        out[n] = unit;
    }
    if (n == units && bytes.size() % 2 != 0)
        out[n++] = QChar::ReplacementCharacter;
    text.resize(n);
    return text;
}

bool IsRussian(char16_t c)
{
    return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

bool IsSmall(char16_t c)
{
    return (c >= 0x430 && c <= 0x44F) || c == 0x451;
}

// Whether every byte beyond ASCII reads as a Russian letter in Windows-1251, and no capital
// follows a small letter: a sample that cannot read better in another code page.
bool WhollyNatural(QByteArrayView bytes)
{
    const Table &table = TableOf(TCodePage::Windows1251);
    char16_t previous = 0;
    for (const char byte : bytes) {
        const char16_t c = table[static_cast<unsigned char>(byte)];
        if ((byte & 0x80) != 0 && !IsRussian(c))
            return false;
        if (IsRussian(c) && !IsSmall(c) && IsSmall(previous))
            return false;
        previous = c;
    }
    return true;
}

// How often each Russian letter follows another, from 1.5 million pairs of letters in the
// Russian translations of a Debian system's programs (tools/letter_pairs.py): a row for each
// first letter from "а" to "я" ("ё" as "е"), a column for each second; 'a' is -5, 'f' 0, 'k' 5.
// Capitals read in the wrong code page are small letters in an order no Russian word has.
constexpr const char *LetterPairs[32] = {
    "bghfghfhchhihjaghhidceggeeaaaafh", // а
    "gaaabfaafafgaegagcagaddaaeegaaab", // б
    "iaeaciaahaggdgidffefadaaccahbaac", // в
    "faacdeaafaaecehagaafaaaaaaaaaaaa", // г
    "iaebfiebhaehcghefebgababcaaeaaac", // д
    "degghfgfeghihjffjiiccdefefaaaabb", // е
    "fbaafhaagacaagbaaaacaaaaaaaaaaaa", // ж
    "icfagdaafadcgghadbafaaaaaaafaaae", // з
    "fggfgichhhhgihefhiiaffggfbaaaafi", // и
    "aaaaebaaaadhbdcaaffaaaabaaaaaaaa", // й
    "jacaagbahaagaeiaggggaafaaaaaacaa", // к
    "heacaifaiaedafiaadafaaaeaaaeiagh", // л
    "hdfaaiaagaccfeheacafaaaaaaagaaag", // м
    "iacegjadjafaahjaaghgebdcaaaieadf", // н
    "ahjhighgfhhihhfhiihbcdeggcaaabae", // о
    "haaaahaagadeacjeiccgaacaaaadbaac", // п
    "jbfecjgahaecfgiceffhbeaaeaagbaae", // р
    "gdebcgcahahheehhegjgadbddaafgaah", // с
    "ibhabiaaiagddgicihafaaadaaafiaab", // т
    "dedehgfeadgfgfagfhgadbafcfaaabga", // у
    "haaaadaafaadaafadacecaaaaaaaaaaa", // ф
    "dacaadaaeaaaacgaebabaaaaaaaaaaaa", // х
    "eadaafaahacaaacbaaacaaaaaaaeaaaa", // ц
    "gaaaahaagaebafcaaafbaaaaaaaabaaa", // ч
    "eaaaafaagaecadcacbbbaaaaaaaaaaaa", // ш
    "eaaaahaafaaaaaaaaaabaaaaaaaacaaa", // щ
    "aaaaaeaaaaaaaaaaaaaaaaaaaaaaaaab", // ъ
    "aegadgadaheffaaeedgaagaddaaaaaaa", // ы
    "aaaaabahaafabgaaafeaaacaeaaaaadc", // ь
    "aaaaaaaaaadfabaaabfabaaacaaaaaaa", // э
    "abaaaabaaaaaaaaabafaaaagafaaaaaa", // ю
    "aaeadfaeaaaadeaacbfaaccbacaaaadd", // я
};

// A Russian letter's place from "а" (0) to "я" (31), "ё" as "е"; -1 for anything else.
int LetterIndex(char16_t c)
{
    if (c == 0x401 || c == 0x451)
        return 5;
    if (c >= 0x410 && c <= 0x42F)
        return c - 0x410;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x430;
    return -1;
}

int PairWeight(char16_t first, char16_t second)
{
    const int a = LetterIndex(first), b = LetterIndex(second);
    return a < 0 || b < 0 ? 0 : LetterPairs[a][b] - 'f';
}

std::optional<TCodePage> Detected(QByteArrayView bytes)
{
    // One detector a thread, made once: a folder of names in an old code page asks for many guesses.
    thread_local const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector)
        return std::nullopt;
    uchardet_reset(detector.get());
    if (uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0)
        return std::nullopt;
    uchardet_data_end(detector.get());
    const QByteArrayView charset(uchardet_get_charset(detector.get()));
    for (const TCodePageRow &row : CodePages)
        if (charset == row.detector)
            return row.page;
    return std::nullopt;
}

} // namespace

int LetterPairWeight(QChar first, QChar second)
{
    return PairWeight(first.unicode(), second.unicode());
}

qsizetype CodePageScore(QByteArrayView bytes, TCodePage page)
{
    const Table &table = TableOf(page);
    qsizetype score = 0;
    char16_t previous = 0;
    for (const char byte : bytes) {
        const char16_t c = table[static_cast<unsigned char>(byte)];
        if (IsRussian(c)) {
            score += PairWeight(previous, c);
            if (!IsSmall(c) && IsSmall(previous))
                score -= 3;
        } else if ((byte & 0x80) != 0) {
            score -= 2;
        }
        previous = c;
    }
    return score;
}

TCodePage CodePageOf(QByteArrayView bytes)
{
    // ASCII reads alike in all of them: the sample starts at the first byte beyond it.
    const auto beyond = [](char b) { return (b & 0x80) != 0; };
    const qsizetype first = std::find_if(bytes.begin(), bytes.end(), beyond) - bytes.begin();
    if (first == bytes.size())
        return TCodePage::Windows1251;
    bytes = bytes.sliced(first);
    bytes.truncate(std::min(bytes.size(), CodePageSample));
    const qsizetype beyondAscii = std::count_if(bytes.begin(), bytes.end(), beyond);
    // A short sample that reads wholly naturally in Windows-1251 cannot read better in another:
    // the detector, which costs a hundred times the decoding, is not asked. Most 8-bit names.
    if (beyondAscii < LettersToTrust && WhollyNatural(bytes))
        return TCodePage::Windows1251;
    std::array<qsizetype, CodePageCount> scores{};
    size_t best = 0; // on a tie, the first in the table
    for (size_t i = 0; i < CodePageCount; ++i) {
        scores[i] = CodePageScore(bytes, CodePages[i].page);
        if (scores[i] > scores[best])
            best = i;
    }
    const std::optional<TCodePage> detected = Detected(bytes);
    const size_t plain = size_t(TCodePage::Windows1251);
    if (detected && scores[size_t(*detected)] == scores[best])
        best = size_t(*detected);
    if (best == plain)
        return TCodePage::Windows1251;
    const bool confirmed = detected && size_t(*detected) == best;
    if (beyondAscii < LettersToTrust)
        return confirmed && scores[best] > scores[plain] ? CodePages[best].page : TCodePage::Windows1251;
    return confirmed || (scores[best] > 0 && scores[best] > scores[plain]) ? CodePages[best].page
                                                                           : TCodePage::Windows1251;
}

void Decode8Bit(QByteArrayView bytes, TCodePage page, QChar *out)
{
    EightBitInto(bytes, page, reinterpret_cast<char16_t *>(out));
}

TTextEncoding TextEncodingOf(QByteArrayView head)
{
    if (head.startsWith("\xFF\xFE"))
        return TTextEncoding::Utf16LE;
    if (head.startsWith("\xFE\xFF"))
        return TTextEncoding::Utf16BE;
    return TTextEncoding::Utf8OrCodePage;
}

bool AppendDecoded(QString &text, QByteArrayView bytes)
{
    if (const void *nul = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0, size_t(bytes.size())))
        bytes.truncate(static_cast<const char *>(nul) - bytes.data());
    // Neither encoding needs more units than there are bytes.
    const qsizetype at = text.size();
    text.resize(at + bytes.size());
    auto *out = reinterpret_cast<char16_t *>(text.data()) + at;
    qsizetype written = DecodeStrictUtf8(bytes, out);
    const bool eightBit = written < 0;
    if (eightBit)
        written = EightBitInto(bytes, CodePageOf(bytes), out) - out;
    text.resize(at + written);
    return eightBit;
}

QString DecodeName(QByteArrayView bytes)
{
    QString name;
    AppendDecoded(name, bytes);
    return name;
}

QString DecodeText(QByteArrayView bytes, qsizetype reserve)
{
    switch (TextEncodingOf(bytes)) {
    case TTextEncoding::Utf16LE:
        return DecodeUtf16(bytes.sliced(2), true, reserve);
    case TTextEncoding::Utf16BE:
        return DecodeUtf16(bytes.sliced(2), false, reserve);
    case TTextEncoding::Utf8OrCodePage:
        break;
    }
    bool afterBom = false;
    const QByteArrayView kept = Kept8Bit(bytes, &afterBom);
    QString text(kept.size() + reserve, Qt::Uninitialized);
    // Written once from end to end: in large pages, a walkthrough of a hundred megabytes takes
    // hundreds of thousands of page faults fewer.
    PreferLargePages(text.data(), size_t(text.size()) * sizeof(QChar));
    const qsizetype written = Decode8BitInto(kept, reinterpret_cast<char16_t *>(text.data()), afterBom);
    // UTF-8 Cyrillic needs half the units it has bytes: give a large unused rest back, so that a
    // big text does not hold twice its memory while it is shown.
    const qsizetype unused = kept.size() - written;
    if (unused > (qsizetype(1) << 16) && unused > written / 8) {
        text.resize(written + reserve);
        text.squeeze();
    }
    text.resize(written);
    return text;
}

// What a file may claim, as far as reading goes: no array holds more, and a file system that
// claims up to 2^63 bytes must not make the bounds below wrap.
static qint64 ClaimedSize(qint64 sizeHint)
{
    return std::clamp<qint64>(sizeHint, 0, std::numeric_limits<qsizetype>::max() / 4);
}

qint64 GrowthAllowed(qint64 sizeHint)
{
    return std::max<qint64>(ClaimedSize(sizeHint) / 4, qint64(16) << 20);
}

QByteArray ReadText(TByteSource &source, qint64 sizeHint, qsizetype chunk)
{
    chunk = std::max<qsizetype>(chunk, 4);
    // One byte more than the claimed size: the read that finds the end then needs no room.
    const qint64 expected = ClaimedSize(sizeHint) + 1;
    const qint64 limit = expected + GrowthAllowed(sizeHint);
    QByteArray bytes;
    qsizetype filled = 0, scanned = 0; // bytes read, and how many of them were searched for the end
    std::optional<TTextEncoding> encoding;
    // What the text read so far will cost once decoded, counted as it is read: its units, and
    // where each of its lines starts (a break each, CR LF being one). A file that cannot fit
    // what is left is refused as soon as that is known, not once it is read whole.
    qint64 feeds = 0, returns = 0;
    qsizetype costChecked = 0;
    constexpr qsizetype CostCheckEvery = qsizetype(16) << 20;
    constexpr qint64 BytesALine = qint64(sizeof(qsizetype)); // as TText holds them
    for (;;) {
        if (filled == bytes.size()) {
            // Doubling, but not past the claimed size while the file keeps to it; exact
            // capacities, so that a large file does not take twice its memory.
            qint64 next = bytes.isEmpty() ? std::min<qint64>(expected, chunk) : qint64(bytes.size()) * 2;
            if (filled < expected && next > expected)
                next = expected;
            if (next > qint64(std::numeric_limits<qsizetype>::max() / 2))
                throw std::bad_alloc();
            bytes.reserve(qsizetype(next));
            bytes.resize(qsizetype(next));
        }
        const qsizetype got = source.Read(bytes.data() + filled, std::min(chunk, bytes.size() - filled));
        if (got <= 0)
            break;
        const auto *piece = bytes.constData() + filled;
        feeds += std::count(piece, piece + got, '\n');
        returns += std::count(piece, piece + got, '\r');
        filled += got;
        if (filled > limit)
            throw std::length_error("the file grows faster than it is read");
        if (filled - costChecked >= CostCheckEvery) {
            costChecked = filled;
            const bool wide = encoding && *encoding != TTextEncoding::Utf8OrCodePage;
            const qint64 units = wide ? filled / 2 : filled;
            if (!MemoryAvailable(MemoryCost(units, 2, MemoryCost(std::max(feeds, returns), BytesALine))))
                throw std::bad_alloc();
        }
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        if (!encoding) {
            // A first byte that cannot begin a UTF-16 byte-order mark settles it at once.
            if (filled >= 2 || (data[0] != 0xFF && data[0] != 0xFE))
                encoding = TextEncodingOf(QByteArrayView(bytes.constData(), filled));
            else
                continue;
            if (*encoding != TTextEncoding::Utf8OrCodePage)
                scanned = 2;
        }
        qsizetype end = -1;
        if (*encoding == TTextEncoding::Utf8OrCodePage) {
            if (const void *nul = std::memchr(data + scanned, 0, size_t(filled - scanned)))
                end = static_cast<const unsigned char *>(nul) - data;
            scanned = filled;
        } else {
            for (; scanned + 2 <= filled; scanned += 2) {
                if (data[scanned] == 0 && data[scanned + 1] == 0) {
                    end = scanned;
                    break;
                }
            }
        }
        if (end >= 0) {
            filled = end;
            break;
        }
    }
    bytes.resize(filled);
    return bytes;
}

// ---- a walkthrough read in one pass ----

namespace {

// Whether a code page reads every ASCII byte as itself.
bool AsciiAsIs(const Table &table)
{
    for (char16_t b = 0; b < 0x80; ++b)
        if (table[b] != b)
            return false;
    return true;
}

// Makes each break of the n units at from one '\n' (CR LF is one break, any other CR or LF one
// each), in place, and notes the place after each. afterReturn: the unit before from was a CR
// (an LF at from belongs to it); it says so of the last unit on return. Returns where the
// units now end.
qsizetype CutBreaks(char16_t *data, qsizetype from, qsizetype n, bool &afterReturn, std::vector<qsizetype> &starts)
{
    qsizetype out = from;
    for (qsizetype in = from; in < from + n; ++in) {
        const char16_t c = data[in];
        if (afterReturn) {
            afterReturn = false;
            if (c == u'\n')
                continue;
        }
        if (c == u'\r' || c == u'\n') {
            data[out++] = u'\n';
            starts.push_back(out);
            afterReturn = c == u'\r';
        } else {
            data[out++] = c;
        }
    }
    return out;
}

// What a text read so far will cost once whole: its units, and where each line starts.
void CheckCost(qint64 units, qint64 lines)
{
    if (!MemoryAvailable(MemoryCost(units, 2, MemoryCost(lines, qint64(sizeof(qsizetype))))))
        throw std::bad_alloc();
}

// Serves bytes already read, then the rest of the source.
class TPrefixedSource : public TByteSource {
public:
    TPrefixedSource(QByteArrayView head, TByteSource &rest) : head_(head), rest_(rest) {}
    qsizetype Read(char *buffer, qsizetype size) override
    {
        if (at_ < head_.size()) {
            const qsizetype n = std::min(size, head_.size() - at_);
            std::memcpy(buffer, head_.data() + at_, size_t(n));
            at_ += n;
            return n;
        }
        return rest_.Read(buffer, size);
    }

private:
    QByteArrayView head_;
    TByteSource &rest_;
    qsizetype at_ = 0;
};

// A walkthrough's bytes read a piece at a time and decoded straight into its text, UTF-8 for as
// long as the bytes are, its breaks made '\n' and noted on the way. Bytes that prove not to be
// UTF-8 turn the text into 8-bit text: the part decoded so far is decoded again from the
// letters it holds (their UTF-8 bytes are the file's), the code page found from a sample kept
// on the way. After a UTF-8 byte-order mark such bytes are U+FFFD instead, by the toolkit's
// decoder, as DecodeText does.
class TTextLoader {
public:
    TTextLoader(TByteSource &source, qint64 sizeHint, qsizetype chunk)
        : source_(source), chunk_(std::max<qsizetype>(chunk, 4)), expected_(ClaimedSize(sizeHint) + 1),
          limit_(expected_ + GrowthAllowed(sizeHint)), raw_(size_t(chunk_) + 4)
    {
    }

    TLoadedText Load()
    {
        // The first bytes say what the text is: two a UTF-16 byte-order mark, three UTF-8's.
        qsizetype have = 0;
        while (have < 3 && !ended_) {
            const qsizetype got = ReadRaw(raw_.data() + have, chunk_ - have);
            have += got;
            if (got == 0)
                ended_ = true;
        }
        if (TextEncodingOf(QByteArrayView(raw_.data(), have)) != TTextEncoding::Utf8OrCodePage) {
            // Rare: read whole and decoded as before.
            TPrefixedSource rest(QByteArrayView(raw_.data(), have), source_);
            return CutIntoLines(DecodeText(ReadText(rest, expected_ - 1, chunk_)));
        }
        have = CutAtNul(raw_.data(), have);
        // The text's room at once where the file's claimed size fits in the memory left;
        // otherwise (a sparse file that claims terabytes) it grows as the text comes.
        if (MemoryAvailable(MemoryCost(expected_ + 2, 2)))
            Room(qsizetype(expected_));
        starts_.push_back(0);
        qsizetype at = 0;
        if (QByteArrayView(raw_.data(), have).startsWith("\xEF\xBB\xBF")) {
            bom_ = true;
            at = 3;
        }
        bool first = true;
        for (;;) {
            Decode(raw_.data() + at, raw_.data() + have);
            if (first) {
                Reserve(have - at);
                first = false;
            }
            if (ended_)
                break;
            // What is left of a letter cut at the piece's end goes before the next piece.
            if (carry_ > 0)
                std::memmove(raw_.data(), carryAt_, size_t(carry_));
            at = 0;
            const qsizetype got = ReadInto(raw_.data() + carry_, chunk_);
            if (got == 0)
                ended_ = true;
            have = carry_ + got;
            carry_ = 0;
            if (ended_ && have == 0)
                break;
        }
        Finish();
        TLoadedText loaded{std::move(text_), std::move(starts_)};
        return loaded;
    }

private:
    enum class Mode { Utf8, EightBit, Replacing };

    // Reads up to size bytes; 0 at the end.
    qsizetype ReadRaw(char *buffer, qsizetype size)
    {
        const qsizetype got = source_.Read(buffer, size);
        if (got <= 0)
            return 0;
        read_ += got;
        if (read_ > limit_)
            throw std::length_error("the file grows faster than it is read");
        if (read_ - costChecked_ >= CostCheckEvery) {
            costChecked_ = read_;
            CheckCost(read_, qint64(starts_.size()) + 1);
        }
        return got;
    }
    // The bytes kept of those read: up to the first NUL, which ends the text.
    qsizetype CutAtNul(const char *buffer, qsizetype size)
    {
        const void *nul = size > 0 ? std::memchr(buffer, 0, size_t(size)) : nullptr;
        if (!nul)
            return size;
        nul_ = true;
        ended_ = true;
        return static_cast<const char *>(nul) - buffer;
    }
    // Reads up to size bytes, cut at the first NUL; 0 at the end.
    qsizetype ReadInto(char *buffer, qsizetype size) { return nul_ ? 0 : CutAtNul(buffer, ReadRaw(buffer, size)); }

    // Room for units more, doubling but not past the claimed size while the file keeps to it.
    void Room(qsizetype units)
    {
        const qsizetype needed = written_ + units + 2; // a U+FFFD and the last break
        if (needed <= capacity_)
            return;
        qint64 next = std::max<qint64>(qint64(capacity_) * 2, needed);
        if (needed <= expected_ + 2 && next > expected_ + 2)
            next = expected_ + 2;
        if (next > qint64(std::numeric_limits<qsizetype>::max() / 4))
            throw std::bad_alloc();
        if (text_.isNull()) {
            text_ = QString(qsizetype(next), Qt::Uninitialized);
        } else {
            text_.resize(written_);
            text_.resize(qsizetype(next));
        }
        capacity_ = text_.size();
        // Written once from end to end: in large pages, a walkthrough of a hundred megabytes
        // takes hundreds of thousands of page faults fewer.
        PreferLargePages(text_.data(), size_t(capacity_) * sizeof(QChar));
        out_ = reinterpret_cast<char16_t *>(text_.data());
    }

    // Room for the line starts the whole file will have, judged from its first piece, where
    // the memory left allows: a vector that doubles holds twice its size while it grows.
    void Reserve(qsizetype firstPiece)
    {
        if (firstPiece <= 0 || ended_)
            return;
        const double each = double(starts_.size()) / double(firstPiece);
        const qint64 guess = qint64(each * double(expected_) * 1.25) + 1024;
        if (MemoryAvailable(MemoryCost(guess, qint64(sizeof(qsizetype))))) {
            starts_.reserve(size_t(guess));
            PreferLargePages(starts_.data(), starts_.capacity() * sizeof(qsizetype));
        }
    }

    void Break(qsizetype at) { starts_.push_back(at); }

    void Decode(const char *begin, const char *end)
    {
        carryAt_ = end;
        carry_ = 0;
        if (begin == end)
            return;
        Room(end - begin);
        const auto *p = reinterpret_cast<const unsigned char *>(begin);
        const auto *stop = reinterpret_cast<const unsigned char *>(end);
        if (afterReturn_) { // a CR ended the last piece: an LF starting this one is its break
            afterReturn_ = false;
            if ((mode_ == Mode::EightBit ? (*table_)[*p] : char16_t(*p)) == u'\n')
                ++p;
        }
        switch (mode_) {
        case Mode::Utf8:
            p = DecodeUtf8(p, stop);
            break;
        case Mode::EightBit:
            p = DecodeEightBit(p, stop);
            break;
        case Mode::Replacing:
            p = DecodeReplacing(p, stop);
            break;
        }
        carryAt_ = reinterpret_cast<const char *>(p);
        carry_ = end - carryAt_;
    }

    // After a CR at p[-1]: an LF right after it belongs to it.
    const unsigned char *AfterReturn(const unsigned char *p, const unsigned char *end)
    {
        if (p == end)
            afterReturn_ = true;
        else if (*p == '\n')
            ++p;
        return p;
    }

    // Strict UTF-8 (by LeadOf). Returns where it stopped: the end, a letter cut at the end (the
    // carry), or, where the bytes proved not to be UTF-8, the end once the rest is 8-bit.
    const unsigned char *DecodeUtf8(const unsigned char *p, const unsigned char *end)
    {
        char16_t *out = out_ + written_;
        const char16_t *const base = out_;
        while (p < end) {
            const unsigned lead = *p;
            if (lead < 0x80) {
                if (end - p >= 8) { // eight at a time while none is a break or beyond ASCII
                    quint64 word;
                    std::memcpy(&word, p, sizeof word);
                    constexpr quint64 Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
                    // No byte from 0x80 up, and none below 0x0E (any break among them).
                    if ((word & Highs) == 0 && ((word - 0x0E * Ones) & ~word & Highs) == 0) {
                        for (int i = 0; i < 8; ++i)
                            out[i] = p[i];
                        p += 8;
                        out += 8;
                        continue;
                    }
                }
                ++p;
                *out++ = char16_t(lead == '\r' ? '\n' : lead);
                if (lead == '\n') {
                    Break(out - base);
                } else if (lead == '\r') {
                    Break(out - base);
                    p = AfterReturn(p, end);
                }
                continue;
            }
            if (!sampleFrom_ && sample_.isEmpty())
                sampleFrom_ = p;
            if (lead >= 0xC2 && lead <= 0xDF) { // two bytes (Cyrillic among them), the common case
                if (end - p < 2)
                    break; // the rest of the letter is in the next piece
                if ((p[1] & 0xC0) != 0x80)
                    return Failed(p, end, out);
                *out++ = char16_t(((lead & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
                multibyte_ = true;
                continue;
            }
            Utf8Lead rule = LeadOf(static_cast<unsigned char>(lead));
            if (rule.need == 0)
                return Failed(p, end, out);
            const qsizetype there = std::min<qsizetype>(end - p - 1, rule.need);
            char32_t point = lead & (rule.need == 2 ? 0x0F : 0x07);
            for (qsizetype i = 1; i <= there; ++i) {
                if (p[i] < rule.low || p[i] > rule.high)
                    return Failed(p, end, out);
                rule.low = 0x80;
                rule.high = 0xBF;
                point = (point << 6) | (p[i] & 0x3F);
            }
            if (there < rule.need)
                break; // cut at the piece's end, so far valid
            p += rule.need + 1;
            if (point >= 0x10000) {
                *out++ = QChar::highSurrogate(point);
                *out++ = QChar::lowSurrogate(point);
            } else {
                *out++ = char16_t(point);
            }
            multibyte_ = true;
        }
        written_ = out - base;
        KeepSample(p);
        return p;
    }

    // The sample the code page is judged from: CodePageSample bytes from the first beyond ASCII,
    // kept as the UTF-8 decoding passes them.
    void KeepSample(const unsigned char *upTo)
    {
        const auto *from = sampleFrom_ ? sampleFrom_ : sample_.isEmpty() ? upTo : RawStart();
        sampleFrom_ = nullptr;
        const qsizetype room = CodePageSample - sample_.size();
        if (room > 0 && upTo > from)
            sample_.append(reinterpret_cast<const char *>(from), std::min<qsizetype>(room, upTo - from));
    }
    const unsigned char *RawStart() const { return reinterpret_cast<const unsigned char *>(raw_.data()); }

    // The bytes from p on are not UTF-8.
    const unsigned char *Failed(const unsigned char *p, const unsigned char *end, char16_t *out)
    {
        written_ = out - out_;
        KeepSample(p);
        if (bom_) {
            mode_ = Mode::Replacing;
            return DecodeReplacing(p, end);
        }
        // (A byte-order mark settles it: U+FFFD then where a letter is not UTF-8.)
        ToEightBit(QByteArrayView(reinterpret_cast<const char *>(p), end - p));
        return end;
    }

    // From here on the text is 8-bit: the code page is found from the sample (read on as far as
    // it needs), what was decoded as UTF-8 is decoded again from its letters' bytes, then the
    // rest as it comes.
    void ToEightBit(QByteArrayView rest)
    {
        QByteArray pending(rest.data(), rest.size());
        while (sample_.size() + pending.size() < CodePageSample && !ended_) {
            const qsizetype at = pending.size();
            pending.resize(at + chunk_);
            const qsizetype got = ReadInto(pending.data() + at, chunk_);
            pending.resize(at + got);
            if (got == 0)
                ended_ = true;
        }
        table_ = &TableOf(CodePageOf(sample_ + pending.left(CodePageSample)));
        mode_ = Mode::EightBit;
        if (!multibyte_ && !AsciiAsIs(*table_)) {
            // ASCII so far, which CP866 reads otherwise in places (0x1A, 0x1C, 0x7F).
            for (qsizetype i = 0; i < written_; ++i)
                if (out_[i] != u'\n')
                    out_[i] = (*table_)[out_[i]];
        }
        if (multibyte_) {
            // Each letter becomes its bytes' characters, and so does ASCII; the breaks, already
            // '\n', stay.
            const qsizetype units = written_;
            // Bytes read bound the units they decode to, one a byte.
            QString again(std::max<qsizetype>(capacity_, qsizetype(read_) + 2), Qt::Uninitialized);
            PreferLargePages(again.data(), size_t(again.size()) * sizeof(QChar));
            const char16_t *in = reinterpret_cast<const char16_t *>(out_);
            auto *out = reinterpret_cast<char16_t *>(again.data());
            qsizetype n = 0;
            starts_.resize(1);
            for (qsizetype i = 0; i < units; ++i) {
                char32_t point = in[i];
                if (point < 0x80) {
                    out[n++] = point == '\n' ? u'\n' : (*table_)[point];
                    if (point == '\n')
                        Break(n);
                    continue;
                }
                if (QChar::isHighSurrogate(point) && i + 1 < units)
                    point = QChar::surrogateToUcs4(char16_t(point), in[++i]);
                unsigned char bytes[4];
                int count;
                if (point < 0x800) {
                    bytes[0] = 0xC0 | (point >> 6);
                    bytes[1] = 0x80 | (point & 0x3F);
                    count = 2;
                } else if (point < 0x10000) {
                    bytes[0] = 0xE0 | (point >> 12);
                    bytes[1] = 0x80 | ((point >> 6) & 0x3F);
                    bytes[2] = 0x80 | (point & 0x3F);
                    count = 3;
                } else {
                    bytes[0] = 0xF0 | (point >> 18);
                    bytes[1] = 0x80 | ((point >> 12) & 0x3F);
                    bytes[2] = 0x80 | ((point >> 6) & 0x3F);
                    bytes[3] = 0x80 | (point & 0x3F);
                    count = 4;
                }
                for (int k = 0; k < count; ++k)
                    out[n++] = (*table_)[bytes[k]];
            }
            text_ = std::move(again);
            capacity_ = text_.size();
            out_ = reinterpret_cast<char16_t *>(text_.data());
            written_ = n;
        }
        Decode(pending.constData(), pending.constData() + pending.size()); // now as 8-bit text
    }

    const unsigned char *DecodeEightBit(const unsigned char *p, const unsigned char *end)
    {
        const Table &table = *table_;
        char16_t *out = out_ + written_;
        const char16_t *const base = out_;
        // The breaks are the characters CR and LF, as a code page reads them.
        for (; p < end; ++p) {
            const char16_t c = table[*p];
            if (c > u'\r') {
                *out++ = c;
                continue;
            }
            if (c == u'\n') {
                *out++ = u'\n';
                Break(out - base);
            } else if (c == u'\r') {
                *out++ = u'\n';
                Break(out - base);
                if (p + 1 == end)
                    afterReturn_ = true;
                else if (table[p[1]] == u'\n')
                    ++p;
            } else {
                *out++ = c;
            }
        }
        written_ = out - base;
        return end;
    }

    // UTF-8 after a byte-order mark that proved not to be: the rest is kept and decoded at the
    // end, with U+FFFD where it is not, by the toolkit's decoder as DecodeText does. Rare.
    const unsigned char *DecodeReplacing(const unsigned char *p, const unsigned char *end)
    {
        rest_.append(reinterpret_cast<const char *>(p), end - p);
        return end;
    }

    // Makes the breaks of the n units written at from one '\n' each, noting them.
    void Cut(qsizetype from, qsizetype n) { written_ = CutBreaks(out_, from, n, afterReturn_, starts_); }

    void Finish()
    {
        if (carry_ > 0) {
            // A letter cut short at the end: U+FFFD in UTF-8 that holds a letter of more than
            // one byte; otherwise the text is 8-bit.
            const QByteArrayView cut(carryAt_, carry_);
            if (multibyte_ && CutLetterAtEnd(cut) == cut.size()) {
                Room(1);
                out_[written_++] = QChar::ReplacementCharacter;
            } else if (bom_) {
                mode_ = Mode::Replacing;
                rest_.append(cut);
            } else {
                ToEightBit(cut);
            }
        }
        if (mode_ == Mode::Replacing) {
            QStringDecoder utf8(QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            Room(rest_.size() + 1);
            auto *start = reinterpret_cast<QChar *>(out_ + written_);
            const qsizetype n = utf8.appendToBuffer(start, rest_) - start;
            rest_ = QByteArray();
            Cut(written_, n);
        }
        if (written_ > 0 && out_[written_ - 1] != u'\n') {
            Room(1);
            out_[written_++] = u'\n';
            Break(written_);
        }
        // UTF-8 Cyrillic needs half the units it has bytes: a large unused rest goes back.
        const qsizetype unused = capacity_ - written_;
        text_.resize(written_);
        if (unused > (qsizetype(1) << 16) && unused > written_ / 8)
            text_.squeeze();
    }

    static constexpr qsizetype CostCheckEvery = qsizetype(16) << 20;

    TByteSource &source_;
    const qsizetype chunk_;
    const qint64 expected_, limit_;
    std::vector<char> raw_; // a piece, after what was left of the last one's cut letter
    qint64 read_ = 0, costChecked_ = 0;
    bool ended_ = false, nul_ = false;
    const char *carryAt_ = nullptr; // what is left of the piece in raw_: a letter cut short
    qsizetype carry_ = 0;
    Mode mode_ = Mode::Utf8;
    bool bom_ = false, multibyte_ = false, afterReturn_ = false;
    const unsigned char *sampleFrom_ = nullptr;
    QByteArray sample_;
    const Table *table_ = nullptr;
    QByteArray rest_; // after a byte-order mark, from the first byte that is not UTF-8
    QString text_;
    char16_t *out_ = nullptr;
    qsizetype written_ = 0, capacity_ = 0;
    std::vector<qsizetype> starts_;
};

} // namespace

TLoadedText LoadText(TByteSource &source, qint64 sizeHint, qsizetype chunk)
{
    return TTextLoader(source, sizeHint, chunk).Load();
}

TLoadedText CutIntoLines(QString text)
{
    TLoadedText loaded;
    loaded.starts.push_back(0);
    bool afterReturn = false;
    text.truncate(CutBreaks(reinterpret_cast<char16_t *>(text.data()), 0, text.size(), afterReturn, loaded.starts));
    if (!text.isEmpty() && text.back() != u'\n') {
        text.append(u'\n');
        loaded.starts.push_back(text.size());
    }
    loaded.text = std::move(text);
    return loaded;
}

} // namespace vcl
