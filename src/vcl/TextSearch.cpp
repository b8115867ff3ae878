#include "vcl/TextSearch.h"

#include <QChar>

#include <array>
#include <memory>

namespace vcl {
namespace {

// What a UTF-16 unit folds to on its own, and whether it needs more than that: a mark, a
// letter with a canonical decomposition, half of a surrogate pair.
struct Unit {
    char16_t folded;
    bool complex;
};

const std::array<Unit, 0x10000> &Units()
{
    static const std::unique_ptr<std::array<Unit, 0x10000>> units = [] {
        auto table = std::make_unique<std::array<Unit, 0x10000>>();
        for (uint c = 0; c < 0x10000; ++c) {
            const bool complex = QChar::isSurrogate(c) || QChar::isMark(c)
                || QChar::decompositionTag(c) == QChar::Canonical;
            (*table)[c] = {char16_t(QChar::toCaseFolded(c)), complex};
        }
        // The commonest decomposed letters of the texts read here, on the short way.
        (*table)[u'ё'] = {u'е', false};
        (*table)[u'Ё'] = {u'е', false};
        return table;
    }();
    return *units;
}

char32_t CodePointAt(QStringView line, qsizetype i, qsizetype &units)
{
    if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(line[i], line[i + 1]);
    }
    units = 1;
    return line[i].unicode();
}

bool IsMarkAt(QStringView line, qsizetype i)
{
    qsizetype units;
    return i < line.size() && (line[i].isLowSurrogate() || QChar::isMark(CodePointAt(line, i, units)));
}

void Decompose(char32_t c, std::vector<char32_t> &out)
{
    if (QChar::decompositionTag(c) != QChar::Canonical) {
        out.push_back(c);
        return;
    }
    const QString parts = QChar::decomposition(c);
    for (qsizetype i = 0, units = 1; i < parts.size(); i += units)
        Decompose(CodePointAt(parts, i, units), out);
}

// A line's units folded: case folded, canonically decomposed and ordered, "ё" as "е". Each
// folded unit that begins a letter (a base with the marks on it) knows where in the line that
// letter begins; a match may only begin and end at such units.
struct Folded {
    QString text;
    std::vector<qsizetype> letterAt; // -1 inside a letter; one more entry for the end
    qsizetype from = 0;              // where text begins in the line
    bool direct = true;              // letterAt is empty: unit k is line unit from + k, a letter

    void Clear(qsizetype start)
    {
        text.resize(0);
        letterAt.clear();
        from = start;
        direct = true;
    }
    qsizetype LetterAt(qsizetype k) const { return direct ? from + k : letterAt[size_t(k)]; }
};

// Folds line[from, to), both ends on letters' edges.
void Fold(QStringView line, qsizetype from, qsizetype to, Folded &out)
{
    const std::array<Unit, 0x10000> &units = Units();
    out.Clear(from);
    qsizetype i = from;
    for (; i < to; ++i) {
        const Unit &unit = units[line[i].unicode()];
        if (unit.complex)
            break;
        out.text.append(QChar(unit.folded));
    }
    if (i < to) {
        // The letter before a mark is the mark's: it is folded again with it.
        if (i > from && IsMarkAt(line, i)) {
            --i;
            out.text.chop(1);
        }
        out.direct = false;
        out.letterAt.resize(size_t(out.text.size()));
        for (qsizetype k = 0; k < out.text.size(); ++k)
            out.letterAt[size_t(k)] = from + k;
        std::vector<char32_t> letter;
        while (i < to) {
            const qsizetype start = i;
            letter.clear();
            qsizetype size;
            Decompose(CodePointAt(line, i, size), letter);
            i += size;
            while (i < to && IsMarkAt(line, i)) {
                Decompose(CodePointAt(line, i, size), letter);
                i += size;
            }
            // Canonical order: the marks of each run sorted by their class, stably.
            for (size_t k = 1; k < letter.size(); ++k)
                for (size_t j = k; j > 0 && QChar::combiningClass(letter[j]) != 0
                     && QChar::combiningClass(letter[j - 1]) > QChar::combiningClass(letter[j]);
                     --j)
                    std::swap(letter[j], letter[j - 1]);
            bool firstUnit = true;
            bool diaeresisDropped = false;
            char32_t base = 0;
            for (const char32_t c : letter) {
                const char32_t folded = QChar::toCaseFolded(c);
                if (!QChar::isMark(c)) {
                    base = folded;
                    diaeresisDropped = false;
                } else if (c == U'\u0308' && base == U'е' && !diaeresisDropped) {
                    diaeresisDropped = true; // "ё" is "е"
                    continue;
                }
                const bool wide = QChar::requiresSurrogates(folded);
                if (wide) {
                    out.text.append(QChar(QChar::highSurrogate(folded)));
                    out.text.append(QChar(QChar::lowSurrogate(folded)));
                } else {
                    out.text.append(QChar(char16_t(folded)));
                }
                for (qsizetype k = 0; k < (wide ? 2 : 1); ++k) {
                    out.letterAt.push_back(firstUnit ? start : -1);
                    firstUnit = false;
                }
            }
        }
        out.letterAt.push_back(to);
    }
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

void TTextSearch::InWindow(QStringView line, qsizetype from, qsizetype to, std::vector<Match> &matches) const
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

TTextSearch::Match TTextSearch::First(QStringView line, qsizetype from) const
{
    Match first;
    Each(line, from, line.size(), [&](const Match &match) {
        first = match;
        return false;
    });
    return first;
}

TTextSearch::Match TTextSearch::Last(QStringView line, qsizetype to) const
{
    // Window by window from the end, so that the cost follows the distance to the match.
    to = std::min(to, line.size());
    if (overlaps_) {
        Match last;
        Each(line, 0, to, [&](const Match &match) {
            last = match;
            return true;
        });
        return last;
    }
    for (qsizetype window = to; window > 0; window -= Window) {
        Match last;
        Each(line, std::max<qsizetype>(0, window - Window), window, [&](const Match &match) {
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
    return First(text, 0) == Match{0, text.size()};
}

} // namespace vcl
