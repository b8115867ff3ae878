#pragma once
// The viewer: a read-only box that shows a TText, every line wrapped at the box's width and
// aligned as set (centred in the program), with a keyboard caret while it has the focus. It
// lays out only the lines it shows, and a few recent ones; a long line only as far down as it
// is shown, a piece at a time (TParagraph), and counts the rest of its screen lines while the
// event loop is idle. What it holds beyond the text does not grow with the text's length. It looks, moves and selects
// as the toolkit's read-only plain-text box does, and tells a screen reader what that box tells.
//
// Its interface speaks positions in the text (UTF-16 code units): the caret and the selection,
// the range on screen, highlights as ranges.
#include "vcl/Paragraph.h"
#include "vcl/Text.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QBrush>
#include <QFont>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vcl {

class TStringList;

class TMemo : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool wantReturns READ wantReturns WRITE setWantReturns)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)

public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;

    // Replaces the whole text with the list's lines and shows it from the first line. A text
    // with a "word" longer than LongestWord characters wraps anywhere: laying out such a word
    // at a word boundary costs time that grows with the square of its length. A text the
    // memory left cannot show raises std::bad_alloc before the box is touched, the list as it
    // was. Otherwise the lines are taken, not copied: the list is empty after.
    void AssignLines(TStringList &lines);
    static constexpr qsizetype LongestWord = 1000;
    // The text as it stands, as a layout gives it.
    void setPlainText(const QString &text);
    QString toPlainText() const { return text_.String(); }
    const TText &Text() const { return text_; }
    bool WrapsAnywhere() const { return anywhere_; }

    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    bool wantReturns() const { return wantReturns_; }
    void setWantReturns(bool want) { wantReturns_ = want; }
    // Nothing edits the text either way; the box only tells a screen reader which it is.
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // The caret is at Position, the selection between it and Anchor.
    qsizetype Position() const { return position_; }
    qsizetype Anchor() const { return anchor_; }
    qsizetype SelectionStart() const { return std::min(position_, anchor_); }
    qsizetype SelectionEnd() const { return std::max(position_, anchor_); }
    bool HasSelection() const { return position_ != anchor_; }
    QString SelectedText() const;
    // Selects from anchor to position (the caret), and brings the caret on screen with the
    // least scroll: a line below the screen comes to its bottom, one above to its top.
    void Select(qsizetype anchor, qsizetype position);
    void SelectAll();
    void Copy() const;

    // The caret's rectangle for a position, in the text area, and the position under a point
    // of it (the nearest one). These and Shown lay out the lines they need, which counts their
    // screen lines and can change the scroll bar's range: none of them is const. What is
    // const here only reads.
    QRect CaretRect(qsizetype position);
    QRect CaretRect() { return CaretRect(position_); }
    qsizetype PositionAt(QPointF point);
    // The screen line holding a position, in the text area.
    QRectF LineRect(qsizetype position);

    // From the start of the first screen line shown, wholly or in part, to the end of the last.
    TRange Shown();
    // The first line of text shown.
    qsizetype TopLine() const { return topLine_; }
    // Whether the screen lines of a long line are still being found, a few pieces each time
    // the event loop is idle: until then the scroll bar's range is partly a guess.
    bool Counting() const { return walk_.isActive(); }
    // Scrolls the least that brings a position's screen line wholly on screen.
    void ShowPosition(qsizetype position);

    // Drawn over the text as the toolkit draws extra selections, under the selection and the
    // caret: a background and, where it is set, a colour of the text.
    struct Highlight : TRange {
        QBrush background;
        QBrush foreground; // Qt::NoBrush: the text keeps its colour
        bool operator==(const Highlight &other) const
        {
            return TRange::operator==(other) && background == other.background && foreground == other.foreground;
        }
    };
    void SetHighlights(std::vector<Highlight> highlights);
    const std::vector<Highlight> &Highlights() const { return highlights_; }

    // The text's size in percent of the layout's, in steps from 50 to 400; never saved.
    int Zoom() const;
    void ZoomIn();
    void ZoomOut();
    void ResetZoom();
    // Ctrl+plus (or equals), Ctrl+minus and Ctrl+0 zoom this box wherever the focus is in its
    // window.
    void AddZoomKeys();

    // Keeps the bottom pixels of the text area clear, for a row laid over them; the scroll bar
    // keeps its whole height.
    void ReserveBottom(int pixels);

signals:
    void TextChanged();
    // The range on screen may be another: a scroll, a key, a resize, a zoom or a new text.
    void ShownChanged();
    // A zoom step was asked for, by a key or the wheel: the zoom now, and whether it is at the
    // smallest or the largest. Also when the zoom stays, as at a limit.
    void Zoomed(int zoom, bool atLimit);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class TMemoAccessible;
    class TScreenLines;

    // The most of the text a screen reader gets in one answer or notice: it asks for what it
    // reads, and a hundred megabytes would go over the bus in one message.
    static constexpr qsizetype ToldAtOnce = qsizetype(1) << 20;

    // ---- layout ----
    // A line of text laid out at the box's width, kept a while: a long one as far as it was
    // asked for. The others lay out as far as they need, and count its screen lines (Counted),
    // which adjusts the scroll bar where the count changed.
    TParagraph *LayOut(qsizetype line);
    void Counted(qsizetype line, const TParagraph *paragraph);
    TScreenLine LineOf(qsizetype line, int number); // invalid past the line's last
    bool IsLast(qsizetype line, int number);        // the line's last screen line
    int LineCount(qsizetype line);                  // its screen lines, all laid out
    int FirstBelow(qsizetype line, qreal y);        // whose bottom is below y in the line
    qreal LineHeight(qsizetype line);               // of a line of text, its margin included
    // The height of a line of text that ends above y; else a height below y, of the part of a
    // long line laid out so far.
    qreal HeightBelow(qsizetype line, qreal y);
    TScreenLine ScreenLine(qsizetype position, qsizetype *line = nullptr);
    void Relayout(); // after a change of width, font or options
    void ForgetLayouts();
    void KeepScreenOnly();

    // ---- scrolling, as the toolkit's plain-text box counts it ----
    void Show(TText text, bool anywhere);
    qreal VerticalOffset(qsizetype line, int sub);
    qreal VerticalOffset() { return VerticalOffset(topLine_, topSub_) + topFraction_; }
    qreal LineTop(qsizetype line); // from the first line shown's top
    QPointF ContentOffset() { return {0, -VerticalOffset()}; }
    void AdjustScrollBar();
    void SetTop(qsizetype line, int sub);
    void SetTopFromBar(int value);
    void EnsureVisible(qsizetype position);
    qsizetype LastShownLine(); // the last line of text on screen, or past all if not known
    void PageUpDown(bool down, bool select, bool moveCaret);

    // ---- the caret ----
    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, StartOfLine, EndOfLine, Start, End };
    bool MoveCaret(Move move, bool select);
    qsizetype PreviousPosition(qsizetype position, bool words);
    qsizetype NextPosition(qsizetype position, bool words);
    qsizetype ScreenLineStart(qsizetype position);
    qsizetype ScreenLineEnd(qsizetype position); // before a space it wraps at
    qsizetype StartOfWord(qsizetype position);   // -1: it stays
    qsizetype EndOfWord(qsizetype position);
    void SetCaretX();
    void SetCursor(qsizetype anchor, qsizetype position, bool keepX = false);
    // The selection goes to the X primary selection once the keys or the mouse stop, never
    // on every key; Ctrl+C puts it on the clipboard at once. Either way it is offered, not
    // copied (TTextOffer in Memo.cpp).
    void OfferSelectionLater();
    void Offer(bool primary) const;
    // Tells a screen reader of the caret and the selection, and repaints; a selection made by a
    // key or a drag is told even where it did not change, as the toolkit tells it.
    void CaretMoved(qsizetype oldPosition, qsizetype oldAnchor, bool toldAnyway = false, bool caretTold = true);
    void FindToRepaint(qsizetype position, qsizetype anchor);
    void ExtendSelection(qsizetype position, qreal x);
    void ExtendWordwise(qsizetype position, qreal x);
    void ExtendLinewise(qsizetype position);
    QString TextBetween(qsizetype start, qsizetype end) const;

    void Walk(); // a few pieces further in a long line laid out in part
    void ZoomTo(int step);
    void PaintLine(QPainter &painter, qsizetype line, QPointF offset, const QRect &exposed);

    TText text_;
    bool anywhere_ = false; // wraps anywhere, for a text with a word too long
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool wantReturns_ = true;
    bool readOnly_ = false;

    // The lines laid out, by their number, and when each was last used.
    struct Laid {
        std::unique_ptr<TParagraph> paragraph;
        quint64 used = 0;
    };
    std::unordered_map<qsizetype, Laid> laid_;
    // The runs of the long lines met, which a change of width keeps.
    std::unordered_map<qsizetype, TParagraph::Runs> runs_;
    // Walks the long lines laid out in part to their ends while the user is idle, so that the
    // scroll bar counts their screen lines as the toolkit's box does.
    QBasicTimer walk_;
    quint64 uses_ = 0;
    std::unique_ptr<TScreenLines> screenLines_; // content, counted as lines are laid out
    qreal widest_ = 0;                          // of the lines laid out, margins included
    bool adjusting_ = false;

    // The scroll state. The screen starts at screen line topSub_ of line topLine_, less
    // topFraction_ pixels: a scroll moves the toolkit's box by whole pixels and keeps the rest
    // for the next, and this box paints where that one does. The vertical bar counts screen
    // lines as the toolkit's box does: its value is the screen lines above the screen's first
    // (TScreenLines::Before), where a line not laid out since the last change of width counts
    // one, so the bar's range grows as lines are laid out (AdjustScrollBar). Moving the bar
    // sets topLine_ and topSub_ from its value (SetTopFromBar); the caret and the page keys
    // set them and the bar together (SetTop). settingBar_ tells the bar's own signal apart.
    int textWidth_ = 0; // what the lines are laid out to, once the box has been sized
    qsizetype topLine_ = 0;
    int topSub_ = 0;
    qreal topFraction_ = 0;
    bool settingBar_ = false;

    qsizetype position_ = 0;
    qsizetype anchor_ = 0;
    qreal caretX_ = -1; // kept while the caret goes up and down; -1 until set
    bool pageYValid_ = false;
    qreal pageY_ = 0;

    // The mouse: a press selects, a double click a word, a third click its line; dragging on
    // extends by the unit chosen, and past the edges scrolls.
    bool pressed_ = false;
    std::optional<TRange> word_;
    std::optional<TRange> lineSelected_;
    QPointF tripleClickAt_;
    QBasicTimer tripleClick_;
    QBasicTimer autoScroll_;
    QBasicTimer offer_; // the selection offered as the primary selection when it fires

    std::vector<Highlight> highlights_;

    int zoomStep_;
    std::optional<QFont> layoutFont_; // as the layout set it, kept at the first zoom
    int wheelTurned_ = 0;             // eighths of a degree not yet zoomed by
};

} // namespace vcl
