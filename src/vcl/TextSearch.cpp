#include "vcl/TextSearch.h"

#include <QChar>

#include <array>
#include <memory>

namespace vcl {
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
