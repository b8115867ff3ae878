#pragma once
// Looking for a text in lines as a reader means it: no pattern language, case ignored in
// every script, "ё" as "е" (in either case, composed or as "е" with its diaeresis), composed
// and decomposed letters as one, and never half a letter: a match begins and ends between
// letters, never between a letter and the marks on it.
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace vcl {

// A run of a text's UTF-16 code units: where it starts and how many it holds. A match, a
// highlight, the part of a text on screen: every range of the program is one of these. One
// that was not found starts at -1.
struct TRange {
    qsizetype start = -1;
    qsizetype length = 0;
    qsizetype End() const { return start + length; }
    bool Found() const { return start >= 0; }
    bool operator==(const TRange &other) const { return start == other.start && length == other.length; }
};

// The code point whose first UTF-16 unit is line[i], and in units how many units it takes: a
// surrogate that is not half of a pair is taken as it is, one unit.
char32_t CodePointAt(QStringView line, qsizetype i, qsizetype &units);

class TTextSearch {
public:
    explicit TTextSearch(QStringView text = {});

    bool IsEmpty() const { return folded_.isEmpty(); }

    // Calls found(match) for each match in line that starts at or after from and before to,
    // in order, until it returns false; returns false then. Matches do not overlap: they are
    // taken from the line's start, so every part of a line sees the same ones. What it costs
    // follows to - from, not the line's length; only a text that can overlap itself ("аа")
    // is looked for from the line's start.
    template <class Found> bool Each(QStringView line, qsizetype from, qsizetype to, Found &&found) const
    {
        std::vector<TRange> matches;
        to = std::min(to, line.size());
        qsizetype taken = 0; // where the last match taken ends
        for (qsizetype window = overlaps_ ? 0 : std::max<qsizetype>(from, 0); window < to; window += Window) {
            InWindow(line, window, std::min(to, window + Window), matches);
            for (const TRange &match : matches) {
                if (match.start < taken)
                    continue;
                taken = match.start + match.length;
                if (match.start >= from && !found(match))
                    return false;
            }
        }
        return true;
    }

    // The first match that starts at or after from; the last one that starts before to.
    TRange First(QStringView line, qsizetype from) const;
    TRange Last(QStringView line, qsizetype to) const;

    // Whether the whole of text is one match.
    bool Matches(QStringView text) const;

    // Whether a text that a text found nowhere begins is nowhere either, with no need to look:
    // so it is unless what follows makes the last letter another (a mark on it, or the second
    // half of a pair of UTF-16 code units).
    static bool StillNowhere(QStringView nowhere, QStringView longer)
    {
        return !nowhere.isEmpty() && longer.size() > nowhere.size() && longer.startsWith(nowhere)
            && !longer[nowhere.size()].isMark() && !longer[nowhere.size()].isLowSurrogate();
    }

    // The text looked for as it is compared: folded as the lines are.
    const QString &FoldedText() const { return folded_; }
    // Whether two matches of it could overlap ("аа" in "ааа"): they are then taken from a line's
    // start.
    bool Overlaps() const { return overlaps_; }

private:
    static constexpr qsizetype Window = 1 << 16; // line units folded at once
    void InWindow(QStringView line, qsizetype from, qsizetype to, std::vector<TRange> &matches) const;

    QString folded_;
    bool overlaps_ = false; // the folded text begins with its own end
};

// A whole text folded once as TTextSearch folds a line, one byte a folded unit, for searching
// all of it at the cost of a scan of those bytes. A text looked for that holds a unit the text
// has nowhere is known to be nowhere without any scan at all.
class TFoldedText {
public:
    // Folds text, whose lines end at the paragraph separator U+2029 (a document's raw text).
    // Returns false, and holds nothing, for a text that cannot be held so: one with more than
    // 255 different folded units, or with so many letters that fold to another length (letters
    // with marks) that the map back to the text would outgrow it.
    bool Build(QStringView text);
    // The same a line at a time: Begin with the text's length in units, each line in order,
    // then End. AddLine returns false, and nothing is held, where the text cannot be.
    void Begin(qsizetype units);
    bool AddLine(QStringView line);
    void End();
    void Clear();
    bool IsBuilt() const { return built_; }

    // Calls found(match) for each match of search, in positions of the text, that starts at or
    // after from and before until, in order, until it returns false. The same matches as
    // TTextSearch::Each line by line, for a search that does not overlap itself; one that
    // does is not looked for here (Anywhere still answers for it).
    template <class Found> void Each(const TTextSearch &search, qsizetype from, qsizetype until, Found &&found) const
    {
        const QByteArray needle = Coded(search);
        // The units that begin before until lie before the one FoldedFrom finds for it, or are it.
        const qsizetype end = std::min(bytes_.size(), FoldedFrom(until) + 1);
        if (!needle.isEmpty())
            Scan(needle, FoldedFrom(from), end, [&](qsizetype start, qsizetype stop) {
                return start < until && (start < from || found(TRange{start, stop - start}));
            });
    }
    // The last match that starts before to and at or after since.
    TRange Last(const TTextSearch &search, qsizetype to, qsizetype since) const;
    // Whether the text holds a match anywhere.
    bool Anywhere(const TTextSearch &search) const;

private:
    QByteArray Coded(const TTextSearch &search) const; // empty: it cannot be in the text
    // Calls found(start, stop) with the positions in the text of each match that begins at
    // folded unit from or after and before until, until it returns false; returns false then.
    template <class Found> bool Scan(const QByteArray &needle, qsizetype from, qsizetype until, Found &&found) const
    {
        const qsizetype end = std::min(bytes_.size(), until + needle.size() - 1);
        for (qsizetype at = Find(needle, from, end); at >= 0 && at < until; at = Find(needle, at + 1, end)) {
            const qsizetype start = TextAt(at);
            const qsizetype stop = start >= 0 ? TextAt(at + needle.size()) : -1;
            if (stop >= 0 && !found(start, stop))
                return false;
        }
        return true;
    }
    qsizetype Find(const QByteArray &needle, qsizetype from, qsizetype end) const; // -1: none
    bool MayStartIn(const QByteArray &needle, qsizetype block) const;
    void IndexPairs();
    qsizetype TextAt(qsizetype folded) const;       // -1 inside a letter
    qsizetype FoldedFrom(qsizetype position) const; // at or before the first unit from position on

    void Place(qsizetype folded, qsizetype position); // an anchor, if the map needs one there

    struct Anchor {
        qsizetype folded;
        qsizetype position;
    };
    bool built_ = false;
    QByteArray bytes_;                // 0 ends a line
    std::vector<unsigned char> code_; // a folded unit's byte, 0 for a unit the text has nowhere
    // Folded unit k is at position a.position + (k - a.folded) of the text, a the last anchor at
    // or before k, unless k is inside a letter.
    std::vector<Anchor> anchors_;
    std::vector<qsizetype> inside_; // sorted
    // Which pairs of neighbouring units each block of the folded text holds, a bit a block in
    // a row a pair: a match can begin only in a block that holds its first pair, and its
    // other pairs lie in that block or the next. Empty when there was no memory for it.
    static constexpr int BlockShift = 16;
    std::vector<quint64> pairs_;
    qsizetype rowWords_ = 0;
    int codes_ = 0; // the units' bytes are below it
    // While the text is folded: the next byte to give a unit, where the next line starts in the
    // text, position - folded unit along the last anchor, the lines so far, the map's limit.
    int next_ = 1;
    qsizetype position_ = 0;
    qsizetype delta_ = 0;
    qsizetype lines_ = 0;
    qsizetype mapLimit_ = 0;
};

} // namespace vcl
