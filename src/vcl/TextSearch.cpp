#include "vcl/TextSearch.h"

#include "vcl/SysUtils.h"

#include <QChar>
#include <QtEndian>

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

namespace vcl {

char32_t CodePointAt(QStringView line, qsizetype i, qsizetype &units)
{
    if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(line[i], line[i + 1]);
    }
    units = 1;
    return line[i].unicode();
}

namespace {

// What a UTF-16 unit folds to on its own, and whether it needs more than that: a mark, half
// of a surrogate pair, a Hangul leading consonant (it joins the letters after it), or a letter
// whose composed form is another one.
struct Unit {
    char16_t folded;
    bool complex;
};

bool IsLeadingJamo(char32_t c)
{
    return c >= 0x1100 && c <= 0x1112;
}
bool IsJoiningJamo(char32_t c)
{
    return (c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2);
}

const std::array<Unit, 0x10000> &Units()
{
    static const std::unique_ptr<std::array<Unit, 0x10000>> units = [] {
        auto table = std::make_unique<std::array<Unit, 0x10000>>();
        for (uint c = 0; c < 0x10000; ++c) {
            bool complex = QChar::isSurrogate(c) || QChar::isMark(c) || IsLeadingJamo(c);
            if (!complex && QChar::decompositionTag(c) == QChar::Canonical) {
                const QString alone = QChar(char16_t(c));
                complex = alone.normalized(QString::NormalizationForm_C) != alone;
            }
            (*table)[c] = {char16_t(QChar::toCaseFolded(c)), complex};
        }
        // "ё" is "е".
        (*table)[u'ё'].folded = u'е';
        (*table)[u'Ё'].folded = u'е';
        return table;
    }();
    return *units;
}

bool IsMarkAt(QStringView line, qsizetype i)
{
    qsizetype units;
    return i < line.size() && (line[i].isLowSurrogate() || QChar::isMark(CodePointAt(line, i, units)));
}

// A line's units folded: composed (canonically), case folded, "ё" as "е". Each folded unit
// that begins a letter (a base with the marks on it, a Hangul syllable's letters) knows where
// in the line that letter begins; a match may only begin and end at such units.
struct Folded {
    QString text;
    std::vector<qsizetype> letterAt; // -1 inside a letter; one more entry for the end
    qsizetype from = 0;              // where text begins in the line
    bool direct = true;              // letterAt is empty: unit k is line unit from + k, a letter

    qsizetype LetterAt(qsizetype k) const { return direct ? from + k : letterAt[size_t(k)]; }
};

// Folds line[from, to), both ends on letters' edges.
void Fold(QStringView line, qsizetype from, qsizetype to, Folded &out)
{
    const std::array<Unit, 0x10000> &units = Units();
    out.from = from;
    out.direct = true;
    out.letterAt.clear();
    out.text.resize(to - from);
    QChar *fast = out.text.data();
    qsizetype i = from;
    for (; i < to; ++i) {
        const Unit &unit = units[line[i].unicode()];
        if (unit.complex)
            break;
        *fast++ = QChar(unit.folded);
    }
    if (i == to)
        return;
    // The letter before a mark is the mark's: it is folded again with it.
    if (i > from && IsMarkAt(line, i))
        --i;
    out.text.resize(i - from);
    out.direct = false;
    out.letterAt.resize(size_t(out.text.size()));
    for (qsizetype k = 0; k < out.text.size(); ++k)
        out.letterAt[size_t(k)] = from + k;
    while (i < to) {
        const qsizetype start = i;
        qsizetype size;
        const char32_t first = CodePointAt(line, i, size);
        i += size;
        for (bool joining = IsLeadingJamo(first); i < to; i += size) {
            const char32_t next = CodePointAt(line, i, size);
            if (!(QChar::isMark(next) || (joining && IsJoiningJamo(next)) || line[i].isLowSurrogate()))
                break;
        }
        const QString letter = line.sliced(start, i - start).toString().normalized(QString::NormalizationForm_C);
        bool firstUnit = true;
        for (qsizetype k = 0, width = 1; k < letter.size(); k += width) {
            const char32_t c = CodePointAt(letter, k, width);
            const char32_t folded = c < 0x10000 ? char32_t(units[c].folded) : QChar::toCaseFolded(c);
            if (QChar::requiresSurrogates(folded)) {
                out.text.append(QChar(QChar::highSurrogate(folded)));
                out.text.append(QChar(QChar::lowSurrogate(folded)));
                out.letterAt.push_back(firstUnit ? start : -1);
                out.letterAt.push_back(-1);
            } else {
                out.text.append(QChar(char16_t(folded)));
                out.letterAt.push_back(firstUnit ? start : -1);
            }
            firstUnit = false;
        }
    }
    out.letterAt.push_back(to);
}

} // namespace

TTextSearch::TTextSearch(QStringView text)
{
    Folded folded;
    Fold(text, 0, text.size(), folded);
    folded_ = folded.text;
    // Whether it has a border, a part that is both its beginning and its end (the prefix
    // function of Knuth, Morris and Pratt, in one pass).
    std::vector<qsizetype> border(size_t(folded_.size()), 0);
    for (qsizetype i = 1, k = 0; i < folded_.size(); ++i) {
        while (k > 0 && folded_[i] != folded_[k])
            k = border[size_t(k - 1)];
        if (folded_[i] == folded_[k])
            ++k;
        border[size_t(i)] = k;
    }
    overlaps_ = !border.empty() && border.back() > 0;
}

void TTextSearch::InWindow(QStringView line, qsizetype from, qsizetype to, std::vector<TRange> &matches) const
{
    matches.clear();
    if (folded_.isEmpty() || from >= line.size())
        return;
    // A match starting before to may end up to twice the folded text's length further on
    // (a dropped diaeresis is one unit of the line that folds to none), and on a letter's edge.
    qsizetype begin = from;
    while (begin > 0 && IsMarkAt(line, begin))
        --begin;
    qsizetype end = std::min(line.size(), to + 2 * folded_.size());
    while (end < line.size() && IsMarkAt(line, end))
        ++end;
    thread_local Folded folded;
    Fold(line, begin, end, folded);
    const QStringView text(folded.text);
    for (qsizetype at = text.indexOf(folded_); at >= 0; at = text.indexOf(folded_, at + 1)) {
        const qsizetype start = folded.LetterAt(at);
        if (start < 0)
            continue; // inside a letter
        if (start >= to)
            break;
        const qsizetype stop = folded.LetterAt(at + folded_.size());
        if (start < from || stop < 0)
            continue;
        matches.push_back({start, stop - start});
    }
}

TRange TTextSearch::First(QStringView line, qsizetype from) const
{
    TRange first;
    Each(line, from, line.size(), [&](const TRange &match) {
        first = match;
        return false;
    });
    return first;
}

TRange TTextSearch::Last(QStringView line, qsizetype to) const
{
    // Window by window from the end, so that the cost follows the distance to the match.
    to = std::min(to, line.size());
    if (overlaps_) {
        TRange last;
        Each(line, 0, to, [&](const TRange &match) {
            last = match;
            return true;
        });
        return last;
    }
    for (qsizetype window = to; window > 0; window -= Window) {
        TRange last;
        Each(line, std::max<qsizetype>(0, window - Window), window, [&](const TRange &match) {
            last = match;
            return true;
        });
        if (last.Found())
            return last;
    }
    return {};
}

bool TTextSearch::Matches(QStringView text) const
{
    return First(text, 0) == TRange{0, text.size()};
}

// ---- TFoldedText ----

void TFoldedText::Clear()
{
    built_ = false;
    bytes_ = QByteArray();
    code_ = {};
    anchors_ = {};
    inside_ = {};
    pairs_ = {};
}

void TFoldedText::Begin(qsizetype units)
{
    Clear();
    code_.assign(0x10000, 0);
    bytes_.reserve(units);
    PreferLargePages(bytes_.data(), size_t(bytes_.capacity()));
    anchors_.push_back({0, 0});
    // Beyond this many entries the map back to the text would cost more than the text.
    mapLimit_ = units / 8 + 1024;
    next_ = 1;
    position_ = 0;
    delta_ = 0;
    lines_ = 0;
}

void TFoldedText::Place(qsizetype folded, qsizetype position)
{
    if (position - folded != delta_) {
        anchors_.push_back({folded, position});
        delta_ = position - folded;
    }
}

bool TFoldedText::AddLine(QStringView text)
{
    if (lines_++ > 0) {
        bytes_.append('\0');
        ++position_;
    }
    thread_local Folded line;
    Fold(text, 0, text.size(), line);
    const qsizetype folded = bytes_.size();
    bytes_.resize(folded + line.text.size());
    char *out = bytes_.data() + folded;
    for (const QChar unit : std::as_const(line.text)) {
        unsigned char &byte = code_[unit.unicode()];
        if (byte == 0) {
            if (next_ > 255) {
                Clear();
                return false;
            }
            byte = static_cast<unsigned char>(next_++);
        }
        *out++ = char(byte);
    }
    if (!line.direct) {
        for (qsizetype k = 0; k < line.text.size(); ++k) {
            const qsizetype at = line.letterAt[size_t(k)];
            if (at < 0)
                inside_.push_back(folded + k);
            else
                Place(folded + k, position_ + at);
        }
        if (qsizetype(anchors_.size() + inside_.size()) > mapLimit_) {
            Clear();
            return false;
        }
    }
    position_ += text.size();
    Place(bytes_.size(), position_);
    return true;
}

void TFoldedText::End()
{
    built_ = !code_.empty();
    if (built_)
        IndexPairs();
}

void TFoldedText::IndexPairs()
{
    codes_ = next_;
    const qsizetype size = bytes_.size();
    const qsizetype blocks = (size >> BlockShift) + 1;
    rowWords_ = (blocks + 63) / 64;
    try {
        pairs_.assign(size_t(codes_) * size_t(codes_) * size_t(rowWords_), 0);
    } catch (const std::bad_alloc &) {
        pairs_ = {};
        return; // found by scanning all of the text
    }
    // A block's pairs are noted in a table first, then copied into the rows at once, which
    // leaves the table clear for the next. The table is indexed by the two units as they lie
    // in memory, read as one 16-bit number: the first in its low byte.
    std::vector<unsigned char> seen(0x10000);
    const char *bytes = bytes_.constData();
    for (qsizetype block = 0; block < blocks; ++block) {
        const qsizetype begin = block << BlockShift;
        const qsizetype end = std::min(size - 1, (block + 1) << BlockShift);
        if (begin >= end)
            break;
        for (qsizetype at = begin; at < end; ++at) {
            quint16 pair;
            std::memcpy(&pair, bytes + at, sizeof pair);
            seen[qFromLittleEndian(pair)] = 1;
        }
        const quint64 bit = quint64(1) << (block % 64);
        quint64 *word = pairs_.data() + block / 64;
        for (int first = 0; first < codes_; ++first)
            for (int second = 0; second < codes_; ++second, word += rowWords_)
                if (unsigned char &noted = seen[size_t(second) << 8 | size_t(first)]) {
                    *word |= bit;
                    noted = 0;
                }
    }
}

bool TFoldedText::MayStartIn(const QByteArray &needle, qsizetype block) const
{
    const auto *units = reinterpret_cast<const unsigned char *>(needle.constData());
    const auto holds = [&](qsizetype at, qsizetype in) {
        const size_t row = (size_t(units[at]) * size_t(codes_) + units[at + 1]) * size_t(rowWords_);
        return in / 64 < rowWords_ && (pairs_[row + size_t(in / 64)] >> (in % 64) & 1) != 0;
    };
    if (!holds(0, block))
        return false;
    const qsizetype last = needle.size() - 2;
    if (last >= (qsizetype(1) << BlockShift))
        return true; // its pairs reach past the next block
    // A few of its other pairs, the last among them.
    const qsizetype step = std::max<qsizetype>(1, last / 8);
    for (qsizetype at = last; at > 0; at = at > step ? at - step : 0)
        if (!holds(at, block) && !holds(at, block + 1))
            return false;
    return true;
}

bool TFoldedText::Build(QStringView text)
{
    Begin(text.size());
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(QChar(QChar::ParagraphSeparator), start);
        if (end < 0)
            end = text.size();
        if (!AddLine(text.sliced(start, end - start)))
            return false;
        if (end == text.size())
            break;
        start = end + 1;
    }
    End();
    return true;
}

QByteArray TFoldedText::Coded(const TTextSearch &search) const
{
    QByteArray needle;
    if (!built_)
        return needle;
    needle.reserve(search.FoldedText().size());
    for (const QChar unit : search.FoldedText()) {
        const unsigned char byte = code_[unit.unicode()];
        if (byte == 0)
            return {};
        needle.append(char(byte));
    }
    return needle;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The same 32 places at once, where the processor can.
__attribute__((target("avx2"))) qsizetype FindBytesWide(const char *bytes, qsizetype size, const char *needle,
    qsizetype length, qsizetype &at)
{
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i second = _mm256_set1_epi8(needle[1]);
    const __m256i last = _mm256_set1_epi8(needle[length - 1]);
    for (; at + length - 1 + 32 <= size; at += 32) {
        const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + at));
        const __m256i seconds = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + at + 1));
        const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + at + length - 1));
        const __m256i agree = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(starts, first), _mm256_cmpeq_epi8(seconds, second)),
            _mm256_cmpeq_epi8(ends, last));
        for (unsigned both = unsigned(_mm256_movemask_epi8(agree)); both != 0; both &= both - 1) {
            const qsizetype place = at + __builtin_ctz(both);
            if (std::memcmp(bytes + place + 1, needle + 1, size_t(length - 2)) == 0)
                return place;
        }
    }
    return -1;
}
#endif

// Where needle first is in bytes[0, size), or -1. Sixteen places are tried at once by their
// first, second and last bytes, and only where all three agree is the rest compared.
qsizetype FindBytes(const char *bytes, qsizetype size, const char *needle, qsizetype length)
{
    if (length == 1) {
        const void *hit = std::memchr(bytes, needle[0], size_t(size));
        return hit ? static_cast<const char *>(hit) - bytes : -1;
    }
    qsizetype at = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        const qsizetype place = FindBytesWide(bytes, size, needle, length, at);
        if (place >= 0)
            return place;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    for (; at + length - 1 + 16 <= size; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
        const __m128i seconds = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + 1));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + length - 1));
        const __m128i agree = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(seconds, second)), _mm_cmpeq_epi8(ends, last));
        for (unsigned both = unsigned(_mm_movemask_epi8(agree)); both != 0; both &= both - 1) {
            const qsizetype place = at + __builtin_ctz(both);
            if (std::memcmp(bytes + place + 1, needle + 1, size_t(length - 2)) == 0)
                return place;
        }
    }
#endif
    const void *hit = ::memmem(bytes + at, size_t(size - at), needle, size_t(length));
    return hit ? static_cast<const char *>(hit) - bytes : -1;
}

} // namespace

qsizetype TFoldedText::Find(const QByteArray &needle, qsizetype from, qsizetype end) const
{
    if (from < 0 || end - from < needle.size())
        return -1;
    if (needle.size() < 2 || pairs_.empty()) {
        const qsizetype at = FindBytes(bytes_.constData() + from, end - from, needle.constData(), needle.size());
        return at < 0 ? -1 : from + at;
    }
    // Only the blocks where a match can begin, each with the units a match begun there reaches.
    for (qsizetype block = from >> BlockShift; (block << BlockShift) < end; ++block) {
        if (!MayStartIn(needle, block))
            continue;
        const qsizetype begin = std::max(from, block << BlockShift);
        const qsizetype stop = std::min(end, ((block + 1) << BlockShift) + needle.size() - 1);
        if (stop - begin < needle.size())
            continue;
        const qsizetype at = FindBytes(bytes_.constData() + begin, stop - begin, needle.constData(), needle.size());
        if (at >= 0)
            return begin + at;
    }
    return -1;
}

qsizetype TFoldedText::TextAt(qsizetype folded) const
{
    if (std::binary_search(inside_.begin(), inside_.end(), folded))
        return -1;
    const auto anchor = std::prev(std::upper_bound(anchors_.begin(), anchors_.end(), folded,
        [](qsizetype k, const Anchor &a) { return k < a.folded; }));
    return anchor->position + (folded - anchor->folded);
}

qsizetype TFoldedText::FoldedFrom(qsizetype position) const
{
    position = std::max<qsizetype>(position, 0);
    const auto after = std::upper_bound(anchors_.begin(), anchors_.end(), position,
        [](qsizetype p, const Anchor &a) { return p < a.position; });
    const auto anchor = std::prev(after);
    qsizetype k = anchor->folded + (position - anchor->position);
    if (after != anchors_.end())
        k = std::min(k, after->folded); // within a letter that folded to fewer units
    return k;
}

TRange TFoldedText::Last(const TTextSearch &search, qsizetype to, qsizetype since) const
{
    const QByteArray needle = Coded(search);
    if (needle.isEmpty())
        return {};
    // Window by window from to back, so that the cost follows the distance to the match.
    constexpr qsizetype Window = 1 << 16;
    for (qsizetype end = std::min(bytes_.size(), FoldedFrom(to) + 1); end > 0; end -= Window) {
        const qsizetype begin = std::max<qsizetype>(0, end - Window);
        TRange last;
        Scan(needle, begin, end, [&](qsizetype start, qsizetype stop) {
            if (start >= to)
                return false;
            if (start >= since)
                last = {start, stop - start};
            return true;
        });
        if (last.Found())
            return last;
        const qsizetype reached = TextAt(begin);
        if (reached >= 0 && reached <= since)
            break;
    }
    return {};
}

bool TFoldedText::Anywhere(const TTextSearch &search) const
{
    const QByteArray needle = Coded(search);
    return !needle.isEmpty() && !Scan(needle, 0, bytes_.size(), [](qsizetype, qsizetype) { return false; });
}

} // namespace vcl
