#include "vcl/StdCtrls.h"

#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

namespace vcl {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(const TListBox *list) : QStyledItemDelegate(const_cast<TListBox *>(list)), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), list_->itemHeight()};
    }

private:
    const TListBox *list_;
};

// Characters that would act instead of showing: controls, line and paragraph separators, and
// format characters (bidirectional controls, zero-width ones).
bool Acts(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool StartsCode(QStringView line, qsizetype at)
{
    return line.sliced(at).startsWith(u"<U+");
}

} // namespace

QString TListBox::Shown(QStringView line)
{
    // Code points, with a lone surrogate taken as it is.
    const auto at = [line](qsizetype i, qsizetype &length) -> char32_t {
        length = 1;
        if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            length = 2;
            return QChar::surrogateToUcs4(line[i], line[i + 1]);
        }
        return line[i].unicode();
    };
    // A "<" that starts a code is shown as a code itself, so no name can pass for another.
    const auto coded = [&](qsizetype i, char32_t c) { return Acts(c) || (c == u'<' && StartsCode(line, i)); };
    qsizetype first = 0, length = 1;
    while (first < line.size() && !coded(first, at(first, length)))
        first += length;
    if (first == line.size())
        return line.toString();
    QString shown = line.first(first).toString();
    for (qsizetype i = first; i < line.size(); i += length) {
        const char32_t c = at(i, length);
        if (coded(i, c))
            shown += QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
        else
            shown += line.sliced(i, length);
    }
    return shown;
}

// The list's lines in one buffer: a line is a slice of it, made a string only when the view
// asks for it. Lines appended in a batch stay unseen until the batch is committed.
class TLineModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : shown_; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= shown_ || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return TListBox::Shown(Line(index.row()));
    }

    QStringView Line(int row) const
    {
        const qsizetype begin = row > 0 ? ends_[size_t(row) - 1] : 0;
        return QStringView(text_).sliced(begin, ends_[size_t(row)] - begin);
    }
    void Append(QStringView line)
    {
        text_.append(line);
        ends_.push_back(text_.size());
    }
    void Commit()
    {
        // A batch follows Clear, so the view takes the lines anew: no insertion to track.
        const int total = int(ends_.size());
        if (total == shown_)
            return;
        beginResetModel();
        shown_ = total;
        endResetModel();
    }
    void Clear()
    {
        beginResetModel();
        text_.resize(0); // keeps the buffer for the next lines
        ends_.clear();
        shown_ = 0;
        endResetModel();
    }

private:
    QString text_;
    std::vector<qsizetype> ends_;
    int shown_ = 0;
};

// ---- TListBox ----

TListBox::TListBox(QWidget *parent) : QListView(parent), model_(new TLineModel(this))
{
    setModel(model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new FixedHeightDelegate(this));
    connect(this, &QAbstractItemView::clicked, this, [this] {
        clicked_ = true;
        emit Click();
    });
}

void TListBox::Clear()
{
    model_->Clear();
}

void TListBox::Add(QStringView line)
{
    model_->Append(line);
    if (updating_ == 0)
        model_->Commit();
}

void TListBox::EndUpdate()
{
    if (updating_ > 0 && --updating_ == 0)
        model_->Commit();
}

int TListBox::Count() const
{
    return model_->rowCount();
}

QStringList TListBox::Items() const
{
    QStringList lines;
    lines.reserve(Count());
    for (int row = 0; row < Count(); ++row)
        lines.append(model_->Line(row).toString());
    return lines;
}

int TListBox::ItemIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= Count()) {
        clearSelection();
        return;
    }
    setCurrentIndex(model_->index(index));
}

void TListBox::setItemHeight(int height)
{
    itemHeight_ = height;
    scheduleDelayedItemsLayout();
}

void TListBox::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // A screen reader told that the list has the focus says the list only; the chosen line is
    // told after it, once the toolkit has sent its notice.
    if (QAccessible::isActive() && ItemIndex() >= 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hasFocus() && ItemIndex() >= 0)
                    AnnounceCurrent();
            },
            Qt::QueuedConnection);
    }
}

void TListBox::AnnounceCurrent()
{
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(currentIndex().row());
    QAccessible::updateAccessibility(&focus);
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = ItemIndex();
    // With no line selected, the view's current line (the first, once it has the focus) is not
    // chosen yet: Down, Home and Space choose it rather than move past it.
    if (before < 0 && Count() > 0 && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Home || event->key() == Qt::Key_Space)) {
        const int row = event->key() == Qt::Key_Home || !currentIndex().isValid() ? 0 : currentIndex().row();
        const bool wasCurrent = currentIndex().row() == row;
        SetItemIndex(row);
        // The view tells a screen reader of a new current line only: the one it already had is
        // said now that it is chosen.
        if (wasCurrent && QAccessible::isActive())
            AnnounceCurrent();
        event->accept();
        emit Click();
        return;
    }
    QListView::keyPressEvent(event);
    if (ItemIndex() != before && ItemIndex() >= 0)
        emit Click();
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    pressedOn_ = ItemIndex();
    QListView::mousePressEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Pressed on one line and released on another, the view reports no click, yet the user
    // has chosen the line the selection followed the pointer to.
    clicked_ = false;
    QListView::mouseReleaseEvent(event);
    if (!clicked_ && ItemIndex() >= 0 && ItemIndex() != pressedOn_)
        emit Click();
}

// ---- TMemo ----

namespace {

const int ZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
const int NoZoom = 5;
const int ZoomStepCount = int(std::size(ZoomSteps));
const int WheelNotch = 120; // eighths of a degree

} // namespace

// The toolkit's plain-text layout, lazy where a box that wraps its lines can be. The toolkit's
// own keeps track of the widest line, which a wrapping box never needs, by looking through every
// line whenever the widest it knows is laid out narrower (after a new font, the first line laid
// out), and a change of font or options clears every line's layout. This one lays a line out as
// the toolkit does, and on such a change clears only the lines it has laid out since the last
// one, which are those the box has shown: a zoom step costs what the screen shows, whatever the
// text's length, and gives no line a layout object it did not have.
class TMemoLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        if (Wraps() && block.isValid() && block.layout()->lineCount() == 0) {
            if (guessing_)
                return Guess(block);
            const_cast<TMemoLayout *>(this)->LayOut(block);
        }
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

    // While set, a line not laid out is not laid out for its size: it is guessed, as many
    // lines of the font's height as it last had. For what the caret asks of lines off the
    // screen, after the box has moved far, to repaint where it was.
    void SetGuessing(bool guessing) { guessing_ = guessing; }

    void documentChanged(int from, int removed, int added) override
    {
        QTextDocument *text = document();
        // A new font or new options are told as the whole text changed in place: the text itself
        // cannot change so, since it ends with a paragraph mark nothing inserts.
        const bool wrapped = wrapped_;
        wrapped_ = Wraps();
        if (from == 0 && removed == 0 && added == text->characterCount() && text->blockCount() == blocks_ && wrapped
            && wrapped_) {
            for (QTextBlock &block : laidOut_)
                Forget(block);
            laidOut_.clear();
            shaped_.clear();
            emit update(QRectF(0., -text->documentMargin(), 1000000000., 1000000000.));
            return;
        }
        if (from == 0 && removed >= length_) {
            // Its lines are gone with the text.
            laidOut_.clear();
            shaped_.clear();
        } else if (removed > 0 && !laidOut_.empty()) {
            // Lines may have gone: the ones laid out are found again by their mark, and lose
            // their shaped text, which may be of a text they no longer hold. Where nothing has
            // gone, as when a text is put into the box, the lines laid out are all still there,
            // and the toolkit shapes a line anew when its text changes.
            laidOut_.clear();
            shaped_.clear();
            for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
                if (block.userState() == LaidOutMark) {
                    laidOut_.push_back(block);
                    if (block.layout()->cacheEnabled())
                        LetGo(block);
                }
        }
        blocks_ = text->blockCount();
        length_ = text->characterCount();
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }

    // The lines on screen keep their shaped text from their layout on, so that painting them
    // again, or placing a caret, a selection or a highlight in them, shapes nothing; every
    // other line lets go of it. A line at least longLine long lets go of its lines too, which
    // is what it holds the most of.
    void KeepShaped(const std::vector<QTextBlock> &shown, int longLine)
    {
        std::vector<QTextBlock> kept;
        std::optional<QPainter> nowhere;
        static QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        for (const QTextBlock &block : shaped_) {
            if (std::find(shown.begin(), shown.end(), block) != shown.end()) {
                kept.push_back(block);
                continue;
            }
            if (block.length() >= longLine) {
                LetGo(block);
                continue;
            }
            if (!nowhere)
                nowhere.emplace(&pixel);
            LetGo(block, &*nowhere);
        }
        shaped_ = std::move(kept);
    }

private:
    static constexpr int LaidOutMark = 0x4c61794f;

    QRectF Guess(const QTextBlock &block) const
    {
        if (!block.isVisible())
            return {};
        const QPaintDevice *area = paintDevice();
        const qreal width = area ? area->width() : 0;
        return QRectF(0, 0, width, std::max(1, block.lineCount()) * QFontMetricsF(document()->defaultFont()).lineSpacing());
    }

    // Lines that do not wrap are laid out by the toolkit, which then needs the widest.
    bool Wraps() const { return document()->defaultTextOption().wrapMode() != QTextOption::NoWrap; }

    void Mark(QTextBlock &block)
    {
        if (block.userState() != LaidOutMark) {
            block.setUserState(LaidOutMark);
            laidOut_.push_back(block);
        }
    }
    // Its lines and its shaped text go; it is laid out again when it is next needed.
    static void Forget(QTextBlock &block)
    {
        LetGo(block);
        block.setUserState(-1);
    }
    // With its lines, or, given a painter to draw nowhere with, only its shaped text: the
    // toolkit lets go of that at the end of a drawing when the layout keeps no cache, and a
    // drawing clipped to nothing draws nothing.
    static void LetGo(const QTextBlock &block, QPainter *nowhere = nullptr)
    {
        QTextLayout *layout = block.layout();
        layout->setCacheEnabled(false);
        if (!nowhere)
            layout->setText(QString()); // a line's layout takes its text from the line
        else if (layout->lineCount() > 0)
            layout->draw(nowhere, QPointF(0, 1e6), {}, QRectF(0, 0, 1, 1));
    }

    // As the toolkit lays a line out, less the search for the widest line.
    void LayOut(QTextBlock block)
    {
        QTextDocument *text = document();
        const qreal margin = text->documentMargin();
        QTextLayout *layout = block.layout();
        const QTextOption option = text->defaultTextOption();
        layout->setTextOption(option);
        int extraMargin = 0;
        if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
            extraMargin += QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
        // The box lays its lines out to its text area's width, the device it paints on.
        const QPaintDevice *area = paintDevice();
        qreal width = area ? area->width() : frameBoundingRect(nullptr).width();
        if (width <= 0)
            width = qreal(INT_MAX);
        width -= 2 * margin + extraMargin;
        qreal height = 0;
        if (!layout->cacheEnabled()) {
            layout->setCacheEnabled(true); // until the box says it is not shown
            shaped_.push_back(block);
        }
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(margin, height));
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
        }
        layout->endLayout();
        Mark(block);
        const int linesBefore = text->lineCount();
        block.setLineCount(block.isVisible() ? layout->lineCount() : 0);
        // The box fits its scroll bar to the new count, laying lines out as it does: it is told
        // once, not again from within.
        if (text->lineCount() != linesBefore && !telling_) {
            telling_ = true;
            emit documentSizeChanged(documentSize());
            telling_ = false;
        }
    }

    std::vector<QTextBlock> laidOut_; // since the look last changed
    std::vector<QTextBlock> shaped_;  // the lines keeping their shaped text
    int blocks_ = 1;                  // as the toolkit counts them, from the last change of the text
    int length_ = 1;
    bool wrapped_ = true; // when the look last changed
    bool telling_ = false;
    bool guessing_ = false;
};

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent), zoomStep_(NoZoom)
{
    auto *text = new QTextDocument(this);
    text->setDocumentLayout(new TMemoLayout(text));
    text->documentLayout()->setPaintDevice(viewport());
    text->setDefaultFont(font());
    setDocument(text);
    setUndoRedoEnabled(false);
}

void TMemo::changeEvent(QEvent *event)
{
    // Read-only, the box keeps a keyboard caret, drawn while it has the focus: the arrows, the
    // page keys and Ctrl+Home/End move it, Shift with them selects, and a screen reader reads
    // the line it reaches.
    if (event->type() == QEvent::ReadOnlyChange && isReadOnly())
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPlainTextEdit::changeEvent(event);
}

namespace {

bool IsBreak(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\t';
}

// Whether limit + 1 characters in a row hold no break. Looks back from the far end of each
// window, so ordinary prose costs a few characters per window, not one test per character.
bool HasLongWord(const QString &text, qsizetype limit)
{
    qsizetype start = 0; // the current run starts here
    while (start + limit < text.size()) {
        qsizetype at = start + limit;
        while (at >= start && !IsBreak(text[at]))
            --at;
        if (at < start)
            return true;
        start = at + 1;
    }
    return false;
}

// What the toolkit needs to show a text, over the text itself: its own copy, grown as it is
// filled, and a block for each line. Measured under address-space limits: about 2.8 times the
// text's bytes for lines of prose and 190 bytes a line for a text of empty lines.
qint64 ShowingCost(const QString &text, qint64 lines)
{
    return qint64(text.size()) * qint64(sizeof(QChar)) * 5 / 2 + lines * 256 + (qint64(8) << 20);
}

// What a zoom step needs beyond what the lines on screen already hold: their layouts made anew
// (the lines off screen are laid out only when they are reached).
constexpr qint64 ZoomReserve = qint64(2) << 20;

} // namespace

void TMemo::AssignLines(const TStringList &lines)
{
    if (!layoutWrap_)
        layoutWrap_ = wordWrapMode();
    const QString &text = lines.Text();
    // The toolkit does not check every allocation it makes while it fills the box, and it
    // empties the box first: memory that is not there must be found out before.
    if (!MemoryAvailable(ShowingCost(text, lines.Count())))
        throw std::bad_alloc();
    setWordWrapMode(HasLongWord(text, LongestWord) ? QTextOption::WrapAnywhere : *layoutWrap_);
    setPlainText(text);
}

Qt::Alignment TMemo::alignment() const
{
    return document()->defaultTextOption().alignment();
}

void TMemo::setAlignment(Qt::Alignment alignment)
{
    // Through the document's default option, the whole text is centred without a format
    // on every block, and a resize does not touch the blocks.
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (!wantReturns_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

int TMemo::Zoom() const
{
    return ZoomSteps[zoomStep_];
}

void TMemo::ZoomIn()
{
    ZoomTo(zoomStep_ + 1);
}

void TMemo::ZoomOut()
{
    ZoomTo(zoomStep_ - 1);
}

void TMemo::ResetZoom()
{
    wheelTurned_ = 0; // a part of a notch turned before counts no more
    ZoomTo(NoZoom);
}

void TMemo::ZoomTo(int step)
{
    step = std::clamp(step, 0, ZoomStepCount - 1);
    if (step == zoomStep_)
        return;
    // The toolkit cannot report an allocation that fails while it lays the screen out again:
    // a step the memory left cannot pay for is refused, and the text stays as it is.
    if (!MemoryAvailable(ZoomReserve)) {
        Guarded([] { throw EOutOfMemory(); });
        return;
    }
    if (!layoutFont_)
        layoutFont_ = font();
    zoomStep_ = step;
    // The layout names pixel heights; a font in points scales the same way.
    QFont zoomed = *layoutFont_;
    if (zoomed.pixelSize() > 0)
        zoomed.setPixelSize(std::max(1, int(std::lround(layoutFont_->pixelSize() * ZoomSteps[step] / 100.0))));
    else
        zoomed.setPointSizeF(layoutFont_->pointSizeF() * ZoomSteps[step] / 100.0);
    setFont(zoomed);
}

void TMemo::AddZoomKeys()
{
    const auto add = [this](QKeySequence keys, void (TMemo::*zoom)()) {
        auto *shortcut = new QShortcut(keys, this, this, zoom, Qt::WindowShortcut);
        Q_UNUSED(shortcut)
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Plus), &TMemo::ZoomIn);
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), &TMemo::ZoomIn);
    add(QKeySequence(Qt::CTRL | Qt::Key_Minus), &TMemo::ZoomOut);
    add(QKeySequence(Qt::CTRL | Qt::Key_0), &TMemo::ResetZoom);
}

void TMemo::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!drawn_.empty())
        PaintHighlights(event->rect());
    KeepShownShaped();
}

namespace {

// The screen line that holds a position of a line laid out; the toolkit's own way looks through
// the lines from the first, which in a long line costs its length for each position asked.
QTextLine LineHolding(const QTextLayout *layout, int position)
{
    int low = 0, high = layout->lineCount() - 1;
    if (high < 0)
        return {};
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout->lineAt(middle).textStart() <= position)
            low = middle;
        else
            high = middle - 1;
    }
    return layout->lineAt(low);
}

} // namespace

bool TMemo::WithinAScreenLine(const Mark &mark) const
{
    const QTextBlock block = document()->findBlock(mark.start);
    if (!block.isValid() || block.length() < LongLine || block.layout()->lineCount() == 0)
        return false;
    const int start = mark.start - block.position(), end = start + mark.length;
    const QTextLine line = LineHolding(block.layout(), start);
    // Ending before the screen line's end, where the toolkit would mark the line's end too.
    return line.isValid() && start < end && end < line.textStart() + line.textLength();
}

void TMemo::SetHighlights(std::vector<Mark> marks)
{
    // The toolkit's marks need a cursor each, which finds its place on screen as it is set: in
    // a long line, a look through its lines.
    QList<QTextEdit::ExtraSelection> toolkit;
    std::vector<Mark> drawn;
    for (const Mark &mark : marks) {
        if (WithinAScreenLine(mark)) {
            drawn.push_back(mark);
            continue;
        }
        QTextCursor cursor(document());
        cursor.setPosition(mark.start);
        cursor.setPosition(mark.start + mark.length, QTextCursor::KeepAnchor);
        toolkit.append({cursor, mark.format});
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const Mark &a, const Mark &b) { return a.start < b.start; });
    const auto same = [](const Mark &a, const Mark &b) {
        return a.start == b.start && a.length == b.length && a.format == b.format;
    };
    if (!std::equal(drawn.begin(), drawn.end(), drawn_.begin(), drawn_.end(), same))
        viewport()->update();
    drawn_ = std::move(drawn);
    highlights_ = std::move(marks);
    setExtraSelections(toolkit);
}

void TMemo::PaintHighlights(QRect area)
{
    QPainter painter(viewport());
    QPointF offset = contentOffset();
    painter.setBrushOrigin(offset);
    // Clipped as the toolkit clips the text, which keeps the right margin clean.
    const int right = int(offset.x() + std::max(qreal(viewport()->width()), document()->documentLayout()->documentSize().width())
        - document()->documentMargin() + cursorWidth());
    area.setRight(std::min(area.right(), right));
    painter.setClipRect(area);
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const QTextCursor caret = textCursor();
    const bool selected = caret.hasSelection() && !context.selections.isEmpty();
    const bool caretDrawn = textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::TextEditable);
    const QPen pen = painter.pen();
    QRegion painted;
    // A mark, in what it covers of a screen line: its background, and its text in its colour.
    const auto mark = [&](const QTextLine &line, int start, int end, const QTextCharFormat &format) {
        const qreal left = line.cursorToX(start), width = line.cursorToX(end) - left;
        const QRect box = QRectF(offset.x() + left, offset.y() + line.y(), width, line.height()).toAlignedRect();
        if (width <= 0 || !box.intersects(area))
            return false;
        painted += box & area;
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.fillRect(box, format.background());
        painter.setPen(format.hasProperty(QTextFormat::ForegroundBrush) ? QPen(format.foreground(), 0) : pen);
        // Its own letters and their neighbours, which may reach into it: not the whole line.
        const int from = std::max(start - 1, line.textStart());
        for (const QGlyphRun &run : line.glyphRuns(from, std::min(end + 1, line.textStart() + line.textLength()) - from))
            painter.drawGlyphRun(offset, run);
        painter.restore();
        return true;
    };
    // The same for a range of a line of text, over each screen line it reaches into.
    const auto markRange = [&](const QTextLayout *layout, int start, int end, const QTextCharFormat &format) {
        bool marked = false;
        for (QTextLine line = LineHolding(layout, start); line.isValid() && line.textStart() < end;
             line = layout->lineAt(line.lineNumber() + 1))
            marked |= mark(line, std::max(start, line.textStart()), std::min(end, line.textStart() + line.textLength()),
                format);
        return marked;
    };
    const int viewportHeight = viewport()->height();
    auto next = drawn_.begin();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && next != drawn_.end(); block = block.next()) {
        const QRectF box = blockBoundingRect(block).translated(offset);
        const int at = block.position();
        const auto before = [](const Mark &mark, int position) { return mark.start < position; };
        const auto first = std::lower_bound(next, drawn_.end(), at, before);
        next = std::lower_bound(first, drawn_.end(), at + block.length(), before);
        if (block.isVisible() && first != next && box.bottom() >= area.top() && box.top() <= area.bottom()) {
            const QTextLayout *layout = block.layout();
            bool marked = false;
            // Laid out anew since it was set, a mark may now reach past its screen line.
            for (auto h = first; h != next; ++h)
                marked |= markRange(layout, h->start - at, h->start - at + h->length, h->format);
            if (marked && selected && caret.selectionEnd() > at && caret.selectionStart() < at + block.length()) {
                // The caret's selection is drawn over the marks.
                markRange(layout, std::max(caret.selectionStart() - at, 0),
                    std::min(caret.selectionEnd() - at, block.length() - 1), context.selections.last().format);
            }
            if (marked && caretDrawn && context.cursorPosition >= at && context.cursorPosition < at + block.length()) {
                // The caret inverts what is under it: drawn again only where a mark now covers it.
                painter.save();
                painter.setClipRegion(painted, Qt::IntersectClip);
                layout->drawCursor(&painter, offset, context.cursorPosition - at, cursorWidth());
                painter.restore();
            }
        }
        offset.ry() += box.height();
        if (offset.y() > viewportHeight)
            break;
    }
}

void TMemo::KeepShownShaped()
{
    auto *layout = dynamic_cast<TMemoLayout *>(document()->documentLayout());
    if (!layout)
        return;
    std::vector<QTextBlock> shown;
    const qreal bottom = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    for (qreal top = BlockRect(block).top(); block.isValid() && top <= bottom; block = block.next()) {
        top += blockBoundingRect(block).height();
        shown.push_back(block);
    }
    layout->KeepShaped(shown, LongLine);
}

void TMemo::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelTurned_ = 0;
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // A fine-grained wheel or a touchpad sends parts of a notch; a step is a whole notch.
    wheelTurned_ += event->angleDelta().y();
    for (; wheelTurned_ >= WheelNotch; wheelTurned_ -= WheelNotch)
        ZoomIn();
    for (; wheelTurned_ <= -WheelNotch; wheelTurned_ += WheelNotch)
        ZoomOut();
    event->accept();
}

void TMemo::ReserveBottom(int pixels)
{
    setViewportMargins(0, 0, 0, pixels);
}

QRectF TMemo::LineRect(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return {};
    const QRectF box = BlockRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return box;
    return QRectF(box.left(), box.top() + line.y(), box.width(), line.height());
}

void TMemo::Reach(const QTextCursor &cursor)
{
    const int position = cursor.selectionStart();
    const QTextBlock block = document()->findBlock(position);
    QScrollBar *bar = verticalScrollBar();
    auto *layout = dynamic_cast<TMemoLayout *>(document()->documentLayout());
    const int first = block.isValid() ? block.firstLineNumber() : 0;
    if (!layout || !block.isValid()
        || (first >= bar->value() - bar->pageStep() && first <= bar->value() + 2 * bar->pageStep())) {
        setTextCursor(cursor); // the toolkit's own way lays out little
        return;
    }
    layout->blockBoundingRect(block); // lays it out, and only it
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (line.isValid()) {
        const int top = first > bar->value() ? BottomLine(block, line) : first + line.lineNumber();
        // Moved unseen, the box lays out no line between the screen and the one reached.
        viewport()->setUpdatesEnabled(false);
        bar->setValue(top);
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
    }
    // Where the caret was is now off the screen, as is all but the first screen between it and
    // the screen: the caret finds its way there through lines it need not lay out.
    layout->SetGuessing(true);
    setTextCursor(cursor);
    layout->SetGuessing(false);
}

int TMemo::BottomLine(QTextBlock block, QTextLine line) const
{
    // The first line shown is the highest that leaves the line whole at the bottom.
    const qreal height = viewport()->height();
    int firstLine = line.lineNumber();
    qreal above = line.height();
    for (;;) {
        QTextBlock previous = block;
        int previousLine = firstLine - 1;
        if (previousLine < 0) {
            previous = block.previous();
            if (!previous.isValid())
                break;
            document()->documentLayout()->blockBoundingRect(previous); // lays it out
            previousLine = previous.layout()->lineCount() - 1;
            if (previousLine < 0)
                break;
        }
        const qreal next = above + previous.layout()->lineAt(previousLine).height();
        if (next > height)
            break;
        above = next;
        block = previous;
        firstLine = previousLine;
    }
    // The vertical scroll bar counts screen lines: a line's own number plus those of the lines
    // of text above it.
    return block.firstLineNumber() + firstLine;
}

void TMemo::ShowLine(int position)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return;
    const QRectF box = BlockRect(block);
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return;
    const qreal top = box.top() + line.y();
    if (top < 0)
        verticalScrollBar()->setValue(block.firstLineNumber() + line.lineNumber());
    else if (top + line.height() > viewport()->height())
        verticalScrollBar()->setValue(BottomLine(block, line));
}

// ---- TImage ----

namespace {

class TImageAccessible : public QAccessibleWidget {
public:
    explicit TImageAccessible(TImage *image) : QAccessibleWidget(image, QAccessible::Graphic) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            emit static_cast<TImage *>(widget())->Click();
    }
};

QAccessibleInterface *ImageAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("vcl::TImage") && object && object->isWidgetType())
        if (auto *image = qobject_cast<TImage *>(object))
            return new TImageAccessible(image);
    return nullptr;
}

} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    static const bool installed = (QAccessible::installFactory(ImageAccessible), true);
    Q_UNUSED(installed)
}

void TImage::setPicture(const QString &resource)
{
    picture_ = resource;
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    QSvgRenderer renderer(picture_);
    QPainter painter(this);
    renderer.render(&painter, QRectF(rect()));
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit Click();
}

// ---- TComboBox ----

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent) {}

void TComboBox::AddItem(const QString &text)
{
    const int selected = currentIndex();
    addItem(text);
    setCurrentIndex(selected);
}

void TComboBox::keyPressEvent(QKeyEvent *event)
{
    if (!event->text().isEmpty() && event->text().at(0).isPrint())
        showPopup();
    QComboBox::keyPressEvent(event);
}

// ---- TEdit ----

void TEdit::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason) {
        QLineEdit::focusInEvent(event);
        return;
    }
    QFocusEvent unselecting(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&unselecting);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && !hasSelectedText())
                selectAll();
        },
        Qt::QueuedConnection);
}

} // namespace vcl
