#pragma once
// Looking for a text in lines as a reader means it: no pattern language, case ignored in
// every script, "ё" as "е" (in either case, composed or as "е" with its diaeresis), composed
// and decomposed letters as one, and never half a letter: a match begins and ends between
// letters, never between a letter and the marks on it.
#include <QString>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace vcl {

class TTextSearch {
public:
    explicit TTextSearch(QStringView text = {});

    bool IsEmpty() const { return folded_.isEmpty(); }

    struct Match {
        qsizetype start = -1;
        qsizetype length = 0;
        bool Found() const { return start >= 0; }
        bool operator==(const Match &other) const { return start == other.start && length == other.length; }
    };

    // Calls found(match) for each match in line that starts at or after from and before to,
    // in order, until it returns false; returns false then. Matches do not overlap: they are
    // taken from the line's start, so every part of a line sees the same ones. What it costs
    // follows to - from, not the line's length; only a text that can overlap itself ("аа")
    // is looked for from the line's start.
    template <class Found> bool Each(QStringView line, qsizetype from, qsizetype to, Found &&found) const
    {
        std::vector<Match> matches;
        to = std::min(to, line.size());
        qsizetype taken = 0; // where the last match taken ends
        for (qsizetype window = overlaps_ ? 0 : std::max<qsizetype>(from, 0); window < to; window += Window) {
            InWindow(line, window, std::min(to, window + Window), matches);
            for (const Match &match : matches) {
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
    Match First(QStringView line, qsizetype from) const;
    Match Last(QStringView line, qsizetype to) const;

    // Whether the whole of text is one match.
    bool Matches(QStringView text) const;

private:
    static constexpr qsizetype Window = 1 << 16; // line units folded at once
    void InWindow(QStringView line, qsizetype from, qsizetype to, std::vector<Match> &matches) const;

    QString folded_;
    bool overlaps_ = false; // the folded text begins with its own end
};

} // namespace vcl
