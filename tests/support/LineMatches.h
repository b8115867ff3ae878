#pragma once
// What the matcher finds in a text line by line, its lines ending at U+2029: the reference a
// search of the whole text at once is held to.
#include "vcl/TextSearch.h"

#include <QString>

#include <vector>

inline std::vector<vcl::TTextSearch::Match> LineByLineMatches(const vcl::TTextSearch &search, const QString &text)
{
    std::vector<vcl::TTextSearch::Match> matches;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QChar(QChar::ParagraphSeparator), start);
        if (end < 0)
            end = text.size();
        search.Each(QStringView(text).sliced(start, end - start), 0, end - start,
            [&](const vcl::TTextSearch::Match &m) {
                matches.push_back({start + m.start, m.length});
                return true;
            });
        start = end + 1;
    }
    return matches;
}
