#pragma once
// One line of the viewer's text laid out at a width, as the toolkit's plain-text box lays out a
// paragraph. A short line is laid out whole, in one QTextLayout. A long one is laid out a piece
// at a time, from its start down to where it is asked for: greedy wrapping finds a screen
// line's end from its start alone, so each piece starts at the start of a screen line already
// found. The screen lines found are kept as a table (where each starts, how high it is placed),
// and a piece's layout can go and be made again from it.
//
// A piece gives the same pixels as the whole line would. The toolkit shapes a line in runs: a
// new run where the script changes, at a tab, and every 4096 units of one script. A piece is
// at most 4096 units long, and is told the whole line's run starts within it (as empty formats,
// which end a run and change nothing else), so that every letter is shaped in the same run as
// in the whole line. The last two screen lines of a piece are not taken from it, as they may
// end differently where the piece cuts the text; the next piece starts at the first of them.
// A line the toolkit orders right to left in places, or with a letter the font does not have,
// is laid out whole.
#include <QFont>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace vcl {

// A screen line of a paragraph: the toolkit's, with text positions counted from the
// paragraph's start and its number counted in the paragraph. It stays valid until the
// paragraph lets go of layouts (TParagraph::Keep) or goes.
class TScreenLine {
public:
    TScreenLine() = default;
    TScreenLine(QTextLine line, int offset, qreal top, int number)
        : line_(line), offset_(offset), top_(top), number_(number)
    {
    }

    bool isValid() const { return line_.isValid(); }
    int textStart() const { return offset_ + line_.textStart(); }
    int textLength() const { return line_.textLength(); }
    int lineNumber() const { return number_; }
    qreal y() const { return top_ + line_.y(); }
    qreal height() const { return line_.height(); }
    qreal ascent() const { return line_.ascent(); }
    QRectF naturalTextRect() const { return line_.naturalTextRect().translated(0, top_); }
    qreal cursorToX(int position) const { return line_.cursorToX(position - offset_); }
    int xToCursor(qreal x, QTextLine::CursorPosition edge = QTextLine::CursorBetweenCharacters) const
    {
        return offset_ + line_.xToCursor(x, edge);
    }

private:
    QTextLine line_;
    int offset_ = 0; // where its layout's text starts in the paragraph
    qreal top_ = 0;  // and where its layout is placed down
    int number_ = 0;
};

class TParagraph {
public:
    // What a paragraph is laid out with: the toolkit's font, device and options, and where its
    // screen lines go across.
    struct Look {
        QFont font;
        QPaintDevice *device = nullptr;
        QTextOption option;
        qreal left = 0;
        qreal width = 0;
    };
    // What a long line holds whatever its width: where the toolkit starts its runs, or that it
    // is laid out whole. Found as far as the line is laid out, going on where it stopped.
    struct Runs {
        bool whole = false;      // the toolkit orders some of it right to left
        std::vector<int> starts; // of every run but the first
        QString shown;           // with letters of many marks, the line as laid out (LetterInPieces)
        qsizetype scanned = 0;
        int script = QChar::Script_Common;
        int marks = 0;
        qsizetype start = 0; // of the last run
    };
    static void Scan(QStringView text, Runs &runs, qsizetype to);
    static Runs FindRuns(QStringView text); // the whole line's
    // A line at least this long is laid out in pieces, where it can be.
    static constexpr int LongLine = 16384;

    // Lays out a short line whole; a long one (with its runs) only as far as its first piece.
    // The text is read where it is held, and must outlive the paragraph.
    TParagraph(QStringView text, const Look &look, Runs *runs);
    ~TParagraph();

    bool Whole() const { return !runs_; }
    bool Complete() const { return complete_; }
    int Known() const { return int(starts_.size()) - 1; } // screen lines found so far
    // All its screen lines when complete; else those found and a guess at the rest, from the
    // units a screen line has taken so far.
    int Count() const;
    qreal Bottom() const { return bottom_; } // of the screen lines found, as the toolkit counts it
    qreal Widest() const { return widest_; } // of the screen lines found, without the margins

    // Each lays out pieces, from the last screen line found on, until it holds what is asked:
    // so many screen lines, the screen line of a position, or a screen line below a height. All
    // of them where the paragraph has fewer. Each returns whether it laid out any.
    bool Reach(int lines);
    bool ReachPosition(int position);
    bool ReachBelow(qreal y);
    // Lays out the next pieces, at most count of them, and lets go of their layouts: what the
    // viewer does while the user is idle, until the paragraph is complete.
    void Step(int count);

    // A screen line found. Its piece's layout is made again if it went.
    TScreenLine Line(int number) const;
    // The screen line holding a position, among those found; the last found past them.
    int LineFor(int position) const;
    // The first screen line found whose bottom is below y, or Known() if none.
    int FirstBelow(qreal y) const;
    // The first screen line found whose top is at y or below, or Known() if none.
    int FirstFrom(qreal y) const;
    qreal Top(int number) const { return tops_[size_t(number)]; }
    int LineStart(int number) const { return starts_[size_t(number)]; }
    int LineEnd(int number) const { return starts_[size_t(number) + 1]; }

    // Where the toolkit's cursor goes from a position, a letter or a word on (or back).
    int CursorPosition(int position, bool next, QTextLayout::CursorMode mode) const;

    // Draws the screen lines first to last with the given formats (positions in the paragraph),
    // within clip: as the toolkit draws its layout.
    void Draw(QPainter *painter, QPointF offset, int first, int last, const QList<QTextLayout::FormatRange> &ranges,
        const QRectF &clip) const;
    void DrawCursor(QPainter *painter, QPointF offset, int position, int width) const;

    // Lets go of the layouts of the pieces that hold none of the screen lines first to last.
    void Keep(int first, int last);
    // Layouts held, for a test of what is kept.
    int LayoutsHeld() const;

private:
    struct Piece {
        int first = 0; // its first screen line
        qreal top = 0; // where its layout is placed down: a piece's lines from 0, which keeps
                       // them within the toolkit's fixed-point range in the longest line
        mutable std::unique_ptr<QTextLayout> layout;
        mutable bool trimmed = true; // the layout holds only the screen lines taken from it
    };
    void Retire();
    void LayOutWhole();
    QTextLayout *Make(const QString &text, int start, qreal y, int lines, bool runs) const;
    QTextLayout *MakePiece(int start, int lines) const;
    void Reserve(int lines);
    void CreateLines(QTextLayout &layout, qreal y, int lines) const;
    void Take(const QTextLayout &layout, qreal top, int count);
    bool LayOutNext();         // false where the line is laid out whole instead
    bool InFont(qsizetype to); // whether the letters up to there are all in the font
    template <class More> bool Advance(More more);
    size_t PieceOf(int line) const;
    int PieceEnd(size_t piece) const; // the screen line after its last
    QTextLayout *LayoutOf(size_t piece) const;

    QStringView source_; // the line in the text
    QStringView text_;   // as laid out
    Look look_;
    Runs *runs_ = nullptr; // none: laid out whole
    QString shown_;        // a whole line's text as laid out, where it differs from the text
    bool complete_ = false;
    std::vector<Piece> pieces_;
    std::vector<std::unique_ptr<QTextLayout>> retired_; // handed out, kept until the next Keep
    std::vector<int> starts_{0};                        // of each screen line found, and the end of the last
    std::vector<qreal> tops_{0};                        // where each is placed down, and where the next goes
    std::vector<qreal> bottoms_;                        // of each, as the toolkit finds a layout's bottom
    qreal bottom_ = 0;
    qreal widest_ = 0;
    qsizetype fontChecked_ = 0; // the letters before it are in the font
};

} // namespace vcl
