#pragma once
// What the matcher finds in a text line by line, its lines ending at U+2029: the reference a
// search of the whole text at once is held to.
#include "vcl/TextSearch.h"

#include <QString>

#include <algorithm>
#include <vector>

inline std::vector<vcl::TRange> LineByLineMatches(const vcl::TTextSearch &search, const QString &text)
{
    std::vector<vcl::TRange> matches;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QChar(QChar::ParagraphSeparator), start);
        if (end < 0)
            end = text.size();
        search.Each(QStringView(text).sliced(start, end - start), 0, end - start, [&](const vcl::TRange &m) {
            matches.push_back({start + m.start, m.length});
            return true;
        });
        start = end + 1;
    }
    return matches;
}

// Every match the folded text finds that starts at or after from and before until.
inline std::vector<vcl::TRange> FoldedMatches(const vcl::TFoldedText &folded, const vcl::TTextSearch &search,
    qsizetype from, qsizetype until)
{
    std::vector<vcl::TRange> matches;
    folded.Each(search, from, until, [&](const vcl::TRange &m) {
        matches.push_back(m);
        return true;
    });
    return matches;
}

// The matches, in order, that start before at.
inline std::vector<vcl::TRange> StartingBefore(const std::vector<vcl::TRange> &matches, qsizetype at)
{
    return {matches.begin(),
        std::find_if(matches.begin(), matches.end(), [at](const vcl::TRange &m) { return m.start >= at; })};
}
