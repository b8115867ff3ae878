// Finding in a whole text folded once against finding line by line: the same matches, for any
// units at all (lone surrogates, marks, separators), and no read outside the folded bytes.
#include "Check.h"
#include "LineMatches.h"
#include "vcl/TextSearch.h"

#include <QString>

#include <cstdint>
#include <vector>

using vcl::TTextSearch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte: the query's length in units; the rest: the query, then the text, as
    // UTF-16 in little-endian order. A few bytes stand for the units that matter most.
    if (size < 1)
        return 0;
    static const char16_t common[] = {u'е', u'ё', u'Ё', u'и', u'й', 0x0306, 0x0308, 0x0301, u'a', u'A',
        QChar::ParagraphSeparator, 0xD83D, 0xDE00, 0x1100, 0x1161, 0x0344};
    QString units;
    for (size_t i = 1; i < size;) {
        if (data[i] < 0x80) {
            units += QChar(common[data[i] % (sizeof common / sizeof common[0])]);
            ++i;
        } else if (i + 1 < size) {
            units += QChar(char16_t(data[i + 1] | ((data[i] & 0x7F) << 8)));
            i += 2;
        } else {
            break;
        }
    }
    const qsizetype length = std::min<qsizetype>(data[0] % 16, units.size());
    QString query = units.left(length);
    query.remove(QChar(QChar::ParagraphSeparator));
    const QString text = units.mid(length);
    const TTextSearch search(query);
    if (search.IsEmpty())
        return 0;

    const std::vector<vcl::TRange> expected = LineByLineMatches(search, text);
    vcl::TFoldedText folded;
    if (!folded.Build(text))
        return 0; // too many units, or letters with marks: found line by line
    Check(folded.Anywhere(search) == !expected.empty(), "the folded text has a match where a line has one");
    if (search.Overlaps())
        return 0;
    Check(FoldedMatches(folded, search, 0, text.size() + 1) == expected, "the folded text has the lines' matches");
    for (qsizetype at = 0; at <= text.size(); at += 1 + at / 8) {
        vcl::TRange last;
        for (const vcl::TRange &m : expected)
            if (m.start < at)
                last = m;
        Check(folded.Last(search, at, 0) == last, "the last match before a position is the lines' last");
        Check(FoldedMatches(folded, search, 0, at) == StartingBefore(expected, at),
            "the matches before a position are the lines' ones before it");
    }
    return 0;
}
