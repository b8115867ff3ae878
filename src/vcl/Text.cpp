/*
 * Splits a text into lines by recording where each starts, and searches it for matches. Line
 * lookups all derive from that sorted list of starts. A search goes through the folded copy once
 * Fold has built one and the search does not overlap; otherwise it walks the lines, turning each
 * match's place in its line into a place in the text.
 */
#include "vcl/Text.h"

#include "vcl/SysUtils.h"

#include <algorithm>
#include <new>

namespace vcl {

TText::TText(QString text) : text_(std::move(text))
{
    const QStringView all(text_);
    const qsizetype lines = all.count(u'\n') + 1;
    // Counted before reserving, so that the push_backs below never reallocate: "a\nb\n" has two
    // breaks, hence three starts, 0, 2 and 4.
    if (!MemoryAvailable(MemoryCost(lines, BytesALine)))
        throw std::bad_alloc();
    starts_.reserve(size_t(lines));
    starts_.push_back(0);
    for (qsizetype at = all.indexOf(u'\n'); at >= 0; at = all.indexOf(u'\n', at + 1))
        starts_.push_back(at + 1);
}

qsizetype TText::LineEnd(qsizetype line) const
{
    return line + 1 < LineCount() ? starts_[size_t(line) + 1] - 1 : text_.size();
}

QStringView TText::Line(qsizetype line) const
{
    const qsizetype start = LineStart(line);
    return QStringView(text_).sliced(start, LineEnd(line) - start);
}

qsizetype TText::LineAt(qsizetype position) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    return std::max<qsizetype>(after - starts_.begin() - 1, 0);
}

const TFoldedText *TText::Folded() const
{
    return folded_ && folded_->IsBuilt() ? folded_.get() : nullptr;
}

void TText::Fold() const
{
    if (foldTried_)
        return;
    // Set before the attempt, so a fold that fails is not tried again.
    foldTried_ = true;
    // A byte a unit; where the memory left cannot hold it, the finder goes line by line.
    if (!MemoryAvailable(MemoryCost(Size(), 1, qint64(8) << 20)))
        return;
    try {
        auto folded = std::make_shared<TFoldedText>();
        folded->Begin(Size() + 1);
        for (qsizetype line = 0; line < LineCount(); ++line)
            if (!folded->AddLine(Line(line)))
                return;
        folded->End();
        folded_ = std::move(folded);
    } catch (const std::bad_alloc &) {
        folded_.reset();
    }
}

const TFoldedText *TFinder::UsableFold() const
{
    const TFoldedText *folded = text_.Folded();
    return folded && !search_.Overlaps() ? folded : nullptr;
}

bool TFinder::Nowhere() const
{
    const TFoldedText *folded = text_.Folded();
    // False only means that a scan is needed, not that a match exists.
    return search_.IsEmpty() || (folded && !folded->Anywhere(search_));
}

TRange TFinder::First(qsizetype from, qsizetype until) const
{
    TRange found;
    Each(from, until, [&](const TRange &match) {
        found = match;
        return false;
    });
    return found;
}

TRange TFinder::Last(qsizetype before, qsizetype since) const
{
    if (const TFoldedText *folded = UsableFold())
        return folded->Last(search_, before, since);
    if (Nowhere())
        return {};
    for (qsizetype line = text_.LineAt(std::min(before, text_.Size())); line >= 0; --line) {
        const qsizetype at = text_.LineStart(line);
        if (text_.LineEnd(line) < since)
            break;
        const TRange match = search_.Last(text_.Line(line), before - at);
        if (match.Found() && at + match.start >= since)
            return {at + match.start, match.length};
        // This line's last match already lies before since, so earlier lines cannot hold one in
        // range.
        if (match.Found())
            break;
    }
    return {};
}

} // namespace vcl
