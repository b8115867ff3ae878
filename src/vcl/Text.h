#pragma once
// A text shown by the viewer: the decoded text once, and where each of its lines starts. A line
// ends at a '\n', which belongs to no line; the text "a\nb\n" has the lines "a", "b" and an empty
// last one, as a reader's caret sees them. Positions are UTF-16 code units of the text.
#include "vcl/TextSearch.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace vcl {

class TText {
public:
    TText() : starts_{0} {}
    // Takes the text and finds its lines. Raises std::bad_alloc, before anything is held, when
    // the memory left cannot hold where the lines start.
    explicit TText(QString text);
    // Takes a text whose lines are already found: starts holds 0 and the place after each '\n'.
    TText(QString text, std::vector<qsizetype> starts) : text_(std::move(text)), starts_(std::move(starts)) {}

    const QString &String() const { return text_; }
    qsizetype Size() const { return text_.size(); }
    qsizetype LineCount() const { return qsizetype(starts_.size()); }
    qsizetype LineStart(qsizetype line) const { return starts_[size_t(line)]; }
    qsizetype LineEnd(qsizetype line) const; // where its break is, or the text's end
    QStringView Line(qsizetype line) const;
    qsizetype LineAt(qsizetype position) const; // the line holding a position, its end included

    // The bytes each line costs beyond the text itself.
    static constexpr qint64 BytesALine = qint64(sizeof(qsizetype));

    // The text folded for finding (TFoldedText), made once on the first call; none where the
    // memory left cannot hold it or the text cannot be folded so. The line-by-line matcher
    // then does the finding (TFinder).
    const TFoldedText *Folded() const;
    void Fold() const;

private:
    QString text_;
    std::vector<qsizetype> starts_;
    mutable std::shared_ptr<TFoldedText> folded_; // shared by the copies of one text
    mutable bool foldTried_ = false;
};

// Finding a text in a TText: through its folded form where there is one, line by line
// otherwise; the same matches either way (TTextSearch's rule). Positions are the text's.
class TFinder {
public:
    TFinder(const TText &text, const TTextSearch &search) : text_(text), search_(search) {}

    // The first match starting at or after from and before until; the last one starting
    // before before and at or after since. A match not found has start -1.
    TRange First(qsizetype from, qsizetype until) const;
    TRange Last(qsizetype before, qsizetype since) const;
    // Calls found(match) for each match starting in [from, until), in order, until it returns
    // false.
    template <class Found> void Each(qsizetype from, qsizetype until, Found &&found) const
    {
        if (const TFoldedText *folded = UsableFold()) {
            folded->Each(search_, from, until, found);
            return;
        }
        if (Nowhere())
            return;
        for (qsizetype line = text_.LineAt(std::max<qsizetype>(from, 0)); line < text_.LineCount(); ++line) {
            const qsizetype at = text_.LineStart(line);
            if (at >= until)
                return;
            const bool more = search_.Each(text_.Line(line), std::max(from - at, qsizetype(0)), until - at,
                [&](const TRange &match) {
                    return found(TRange{at + match.start, match.length});
                });
            if (!more)
                return;
        }
    }
    // Whether the text holds a match anywhere.
    bool Anywhere() const { return First(0, text_.Size() + 1).Found(); }

private:
    const TFoldedText *UsableFold() const;
    bool Nowhere() const; // known without a scan to hold no match

    const TText &text_;
    const TTextSearch &search_;
};

} // namespace vcl
