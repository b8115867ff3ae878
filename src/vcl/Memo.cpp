#include "vcl/Memo.h"

#include "vcl/Paragraph.h"

#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <new>

namespace vcl {

namespace {

// The toolkit's plain-text box keeps this much room round its text, and a caret this wide.
constexpr qreal Margin = 4;
constexpr int CursorWidth = 1;

const int ZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
const int NoZoom = 5;
const int ZoomStepCount = int(std::size(ZoomSteps));
const int WheelNotch = 120; // eighths of a degree

// A long line laid out whole (TParagraph::Whole) lets go of its layout as soon as it leaves
// the screen: a megabyte's layout is large.
constexpr qsizetype LongLine = TParagraph::LongLine;
// Pieces of a long line laid out each time the user is idle, until its screen lines are all
// found: a few milliseconds.
constexpr int WalkPieces = 4;
// Lines kept laid out beyond those on screen, for going back and forth.
constexpr size_t KeptLines = 64;
// What the screen's layouts may need when a text is shown or zoomed, beyond the text.
constexpr qint64 ScreenReserve = qint64(8) << 20;
constexpr qint64 ZoomReserve = qint64(2) << 20;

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

// The characters the toolkit's cursor takes for space and for word separators when it goes
// to the start or the end of a word.
bool AtSpace(QChar c)
{
    return c.isSpace();
}

bool AtWordSeparator(QChar c)
{
    return QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c);
}

int Clamped(qsizetype value)
{
    return int(std::clamp<qsizetype>(value, INT_MIN / 2, INT_MAX / 2));
}

} // namespace

// How many screen lines each line of text takes, as far as it is known: one for a line not
// laid out since the last change of width, which is how the toolkit's box counts. Only the
// lines that take another number are held, with a sum for each chunk of lines to count fast.
class TMemo::TScreenLines {
public:
    explicit TScreenLines(qsizetype lines) : lines_(lines) {}

    void Reset(qsizetype lines)
    {
        lines_ = lines;
        counts_.clear();
        chunks_.clear();
        extra_ = 0;
    }
    int Count(qsizetype line) const
    {
        const auto found = counts_.find(line);
        return found == counts_.end() ? 1 : found->second;
    }
    void Set(qsizetype line, int count)
    {
        const int old = Count(line);
        if (count == old)
            return;
        if (count == 1)
            counts_.erase(line);
        else
            counts_[line] = count;
        if (chunks_.empty())
            chunks_.assign(size_t(lines_ >> ChunkShift) + 1, 0);
        chunks_[size_t(line >> ChunkShift)] += count - old;
        extra_ += count - old;
    }
    qint64 Total() const { return lines_ + extra_; }
    // The screen lines above a line of text.
    qint64 Before(qsizetype line) const
    {
        qint64 before = line;
        if (chunks_.empty())
            return before;
        const size_t chunk = size_t(line >> ChunkShift);
        for (size_t c = 0; c < chunk; ++c)
            before += chunks_[c];
        for (auto it = counts_.lower_bound(qsizetype(chunk) << ChunkShift); it != counts_.end() && it->first < line;
             ++it)
            before += it->second - 1;
        return before;
    }
    // The line of text holding a screen line, and the screen line's number within it.
    std::pair<qsizetype, int> At(qint64 screenLine) const
    {
        screenLine = std::clamp<qint64>(screenLine, 0, Total() - 1);
        qsizetype line = 0;
        qint64 at = 0; // the screen line where line starts
        if (!chunks_.empty()) {
            size_t c = 0;
            for (; c + 1 < chunks_.size(); ++c) {
                const qint64 next = at + (qint64(1) << ChunkShift) + chunks_[c];
                if (next > screenLine)
                    break;
                at = next;
            }
            line = qsizetype(c) << ChunkShift;
        }
        for (auto it = counts_.lower_bound(line); it != counts_.end(); ++it) {
            if (screenLine < at + (it->first - line))
                break;
            at += it->first - line;
            line = it->first;
            if (screenLine < at + it->second)
                return {line, int(screenLine - at)};
            at += it->second;
            ++line;
        }
        return {line + qsizetype(screenLine - at), 0};
    }

private:
    static constexpr int ChunkShift = 10;
    qsizetype lines_;
    std::map<qsizetype, int> counts_; // the lines not of one screen line
    std::vector<qint64> chunks_;      // the extra screen lines of each chunk
    qint64 extra_ = 0;
};

void InstallMemoAccessible(); // MemoAccessible.cpp

TMemo::TMemo(QWidget *parent)
    : QAbstractScrollArea(parent), screenLines_(std::make_unique<TScreenLines>(1)), zoomStep_(NoZoom)
{
    InstallMemoAccessible();
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_KeyCompression);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // The bar's page steps page as the caret does, with the lines' own heights.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
            PageUpDown(action == QAbstractSlider::SliderPageStepAdd, false, false);
    });
}

TMemo::~TMemo() = default;

// ---- the text ----

void TMemo::AssignLines(TStringList &lines)
{
    // The screen's layouts are allocated inside the toolkit, which does not report failing:
    // the memory for them is made sure of first.
    if (!MemoryAvailable(ScreenReserve))
        throw std::bad_alloc();
    const bool anywhere = HasLongWord(lines.Text(), LongestWord);
    QString text;
    std::vector<qsizetype> starts;
    lines.Release(text, starts);
    Show(TText(std::move(text), std::move(starts)), anywhere);
}

void TMemo::setPlainText(const QString &text)
{
    Show(TText(text), HasLongWord(text, LongestWord));
}

void TMemo::Show(TText text, bool anywhere)
{
    ForgetLayouts();
    runs_.clear();
    text_ = std::move(text);
    anywhere_ = anywhere;
    highlights_.clear();
    screenLines_->Reset(text_.LineCount());
    widest_ = qreal(textWidth_);
    topLine_ = 0;
    topSub_ = 0;
    topFraction_ = 0;
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    position_ = anchor_ = 0;
    caretX_ = 0; // a new caret goes up and down from the left edge, as the toolkit's
    pageYValid_ = false;
    word_.reset();
    lineSelected_.reset();
    AdjustScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        // The text itself goes with the notice only while it is small.
        if (text_.Size() <= ToldAtOnce) {
            QAccessibleTextUpdateEvent update(this, 0, QString(), text_.String());
            QAccessible::updateAccessibility(&update);
        }
    }
    CaretMoved(oldPosition, oldAnchor);
    emit TextChanged();
    emit ShownChanged();
}

void TMemo::setAlignment(Qt::Alignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    // As the toolkit does on new options: the lines are laid out again where they are needed,
    // and keep the number of screen lines they had until then.
    ForgetLayouts();
    viewport()->update();
}

QString TMemo::TextBetween(qsizetype start, qsizetype end) const
{
    start = std::clamp<qsizetype>(start, 0, text_.Size());
    end = std::clamp<qsizetype>(end, 0, text_.Size());
    if (end < start)
        std::swap(start, end);
    return text_.String().sliced(start, end - start);
}

QString TMemo::SelectedText() const
{
    return TextBetween(SelectionStart(), SelectionEnd());
}

// ---- layout ----

TParagraph *TMemo::LayOut(qsizetype line)
{
    const auto found = laid_.find(line);
    if (found != laid_.end()) {
        found->second.used = ++uses_;
        return found->second.paragraph.get();
    }
    if (laid_.size() > 4 * KeptLines + 1024) {
        // Asked for many lines without a paint in between (a screen reader walking the text):
        // the older half goes.
        std::vector<quint64> used;
        used.reserve(laid_.size());
        for (const auto &entry : laid_)
            used.push_back(entry.second.used);
        std::nth_element(used.begin(), used.begin() + used.size() / 2, used.end());
        const quint64 median = used[used.size() / 2];
        for (auto it = laid_.begin(); it != laid_.end();)
            it = it->second.used < median ? laid_.erase(it) : std::next(it);
    }
    const QStringView view = text_.Line(line);
    // A long line's runs do not change with the width: found once for the text.
    TParagraph::Runs *runs = view.size() >= TParagraph::LongLine ? &runs_[line] : nullptr;
    TParagraph::Look look;
    look.font = font();
    look.device = viewport();
    look.option = QTextOption(alignment_);
    look.option.setWrapMode(anywhere_ ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    look.left = Margin;
    look.width = (textWidth_ > 0 ? qreal(textWidth_) : qreal(INT_MAX)) - 2 * Margin;
    auto paragraph = std::make_unique<TParagraph>(view, look, runs);
    TParagraph *result = paragraph.get();
    laid_.emplace(line, Laid{std::move(paragraph), ++uses_});
    Counted(line, result);
    if (!result->Complete() && !walk_.isActive())
        walk_.start(0, this);
    return result;
}

void TMemo::Counted(qsizetype line, const TParagraph *paragraph)
{
    widest_ = std::max(widest_, paragraph->Widest() + 2 * Margin);
    const qint64 before = screenLines_->Total();
    screenLines_->Set(line, std::max(1, paragraph->Count()));
    // The scroll bar follows the count, which lays out the last screen: told once, not again
    // from within.
    if (screenLines_->Total() != before && !adjusting_)
        AdjustScrollBar();
}

TScreenLine TMemo::LineOf(qsizetype line, int number)
{
    TParagraph *paragraph = LayOut(line);
    if (paragraph->Reach(number + 1))
        Counted(line, paragraph);
    return paragraph->Line(number);
}

bool TMemo::IsLast(qsizetype line, int number)
{
    TParagraph *paragraph = LayOut(line);
    if (paragraph->Reach(number + 2))
        Counted(line, paragraph);
    return number >= paragraph->Known() - 1;
}

int TMemo::LineCount(qsizetype line)
{
    TParagraph *paragraph = LayOut(line);
    if (paragraph->Reach(INT_MAX))
        Counted(line, paragraph);
    return paragraph->Known();
}

int TMemo::FirstBelow(qsizetype line, qreal y)
{
    TParagraph *paragraph = LayOut(line);
    if (paragraph->ReachBelow(y))
        Counted(line, paragraph);
    return paragraph->FirstBelow(y);
}

qreal TMemo::LineHeight(qsizetype line)
{
    TParagraph *paragraph = LayOut(line);
    if (paragraph->Reach(INT_MAX))
        Counted(line, paragraph);
    qreal height = paragraph->Bottom();
    if (line == text_.LineCount() - 1)
        height += Margin;
    return height;
}

qreal TMemo::HeightBelow(qsizetype line, qreal y)
{
    TParagraph *paragraph = LayOut(line);
    if (paragraph->ReachBelow(y))
        Counted(line, paragraph);
    return paragraph->Complete() ? LineHeight(line) : paragraph->Bottom();
}

TScreenLine TMemo::ScreenLine(qsizetype position, qsizetype *line)
{
    position = std::clamp<qsizetype>(position, 0, text_.Size());
    const qsizetype at = text_.LineAt(position);
    if (line)
        *line = at;
    TParagraph *paragraph = LayOut(at);
    const int within = int(position - text_.LineStart(at));
    if (paragraph->ReachPosition(within))
        Counted(at, paragraph);
    return paragraph->Line(paragraph->LineFor(within));
}

void TMemo::ForgetLayouts()
{
    laid_.clear();
}

void TMemo::Relayout()
{
    ForgetLayouts();
    screenLines_->Reset(text_.LineCount());
    widest_ = qreal(textWidth_);
    viewport()->update();
}

void TMemo::KeepScreenOnly()
{
    // The lines on screen, and the most recently used of the rest; a long line laid out whole
    // only while it is on screen, and of a line laid out in pieces the pieces on screen.
    const qsizetype first = topLine_;
    qsizetype last = first;
    const qreal height = viewport()->height();
    for (qreal y = -VerticalOffset(); last < text_.LineCount(); ++last) {
        const auto found = laid_.find(last);
        if (found == laid_.end())
            break;
        TParagraph &paragraph = *found->second.paragraph;
        if (!paragraph.Whole())
            paragraph.Keep(paragraph.FirstBelow(-y), paragraph.FirstBelow(height - y));
        y += paragraph.Bottom();
        if (y > height)
            break;
    }
    std::vector<std::pair<quint64, qsizetype>> others;
    for (auto it = laid_.begin(); it != laid_.end();) {
        const qsizetype line = it->first;
        TParagraph &paragraph = *it->second.paragraph;
        if (line >= first && line <= last) {
            ++it;
            continue;
        }
        if (!paragraph.Whole()) {
            // What it has found is kept, to be shown or walked on from.
            paragraph.Keep(-1, -1);
            ++it;
            continue;
        }
        if (text_.LineEnd(line) - text_.LineStart(line) >= LongLine) {
            it = laid_.erase(it);
            continue;
        }
        others.emplace_back(it->second.used, line);
        ++it;
    }
    if (others.size() <= KeptLines)
        return;
    std::sort(others.begin(), others.end());
    for (size_t i = 0; i + KeptLines < others.size(); ++i)
        laid_.erase(others[i].second);
}

// ---- scrolling ----

qreal TMemo::VerticalOffset(qsizetype line, int sub)
{
    qreal offset = 0;
    if (sub > 0 && line < text_.LineCount()) {
        const TScreenLine above = LineOf(line, sub - 1);
        if (above.isValid())
            offset = above.naturalTextRect().bottom();
    }
    if (line == 0 && sub == 0)
        offset -= Margin;
    return offset;
}

void TMemo::AdjustScrollBar()
{
    adjusting_ = true;
    qint64 maximum = 0;
    qint64 page = 0;
    if (isVisible()) {
        // The last screen laid out from the bottom: its screen lines are the page, and the
        // range ends where it begins.
        const qreal visible = viewport()->rect().height() - Margin - 1;
        qreal y = 0;
        for (qsizetype line = text_.LineCount() - 1; line >= 0; --line) {
            const TParagraph *paragraph = LayOut(line);
            if (!paragraph->Complete()) {
                // A long line whose end is not found yet: its screen lines guessed as high as
                // those found, until it is walked to the end.
                const int count = paragraph->Count();
                const qreal each = paragraph->Bottom() / std::max(1, paragraph->Known());
                const qreal height = each * count + (line == text_.LineCount() - 1 ? Margin : 0);
                if (y + height > visible && each > 0) {
                    const int above = int(std::ceil((y + height - visible) / each));
                    page += std::max(0, count - above);
                    break;
                }
            }
            y += LineHeight(line);
            const int count = paragraph->Known();
            if (y > visible) {
                const int shown = paragraph->FirstFrom(y - visible);
                if (shown < count)
                    page += count - shown;
                break;
            }
            page += count;
        }
        maximum = std::max<qint64>(0, screenLines_->Total() - page);
    } else {
        maximum = std::max<qint64>(0, screenLines_->Total() - 1);
        const int spacing = fontMetrics().lineSpacing();
        page = spacing != 0 ? viewport()->height() / spacing : 0;
    }
    QScrollBar *bar = verticalScrollBar();
    settingBar_ = true;
    bar->setRange(0, int(std::min<qint64>(maximum, INT_MAX)));
    bar->setPageStep(int(std::min<qint64>(page, INT_MAX)));
    bar->setValue(int(std::min<qint64>(screenLines_->Before(topLine_) + topSub_, INT_MAX)));
    horizontalScrollBar()->setRange(0, 0);
    settingBar_ = false;
    adjusting_ = false;
    SetTopFromBar(bar->value());
}

void TMemo::SetTopFromBar(int value)
{
    const auto [line, sub] = screenLines_->At(value);
    SetTop(line, sub);
}

void TMemo::SetTop(qsizetype line, int sub)
{
    line = std::clamp<qsizetype>(line, 0, text_.LineCount() - 1);
    sub = std::max(sub, 0);
    // A screen line of a long line past those found is laid out first, which counts the line
    // anew; one past a line that has fewer than guessed is its last.
    if (sub > 0 && !LineOf(line, sub).isValid())
        sub = std::max(0, LayOut(line)->Known() - 1);
    QScrollBar *bar = verticalScrollBar();
    const qint64 top = screenLines_->Before(line) + sub;
    if (top > bar->maximum()) {
        const auto highest = screenLines_->At(bar->maximum());
        line = highest.first;
        sub = highest.second;
    }
    settingBar_ = true;
    bar->setValue(int(std::min<qint64>(top, INT_MAX)));
    settingBar_ = false;
    if (line == topLine_ && sub == topSub_)
        return;
    if (viewport()->updatesEnabled() && viewport()->isVisible()) {
        // Where the toolkit's box would move the screen's pixels by whole ones, it keeps the
        // rest of the distance for the next paint: so does this one, to paint as it does.
        const qreal distance = -LineTop(line) + VerticalOffset() - VerticalOffset(line, sub);
        topFraction_ = distance - qreal(int(distance));
        if (int(distance) == 0)
            topFraction_ = 0;
    } else {
        topFraction_ = 0;
    }
    topLine_ = line;
    topSub_ = sub;
    settingBar_ = true;
    bar->setValue(int(std::min<qint64>(screenLines_->Before(line) + sub, INT_MAX)));
    settingBar_ = false;
    viewport()->update();
    emit ShownChanged();
}

void TMemo::scrollContentsBy(int, int)
{
    if (!settingBar_)
        SetTopFromBar(verticalScrollBar()->value());
}

qreal TMemo::LineTop(qsizetype target)
{
    // Found from the first line shown as the toolkit finds it: a line more than two screens
    // away is placed where the walk stopped, not laid out with every line between. A long
    // line not found to its end is laid out three screens down: a line after it is out of reach.
    qsizetype current = topLine_;
    if (current == target)
        return 0;
    qreal offset = 0;
    const int screen = viewport()->height();
    qreal height = HeightBelow(current, VerticalOffset() + 3 * screen);
    const int reach = int(height);
    while (current < target && offset - reach <= 2 * screen) {
        if (!LayOut(current)->Complete())
            return offset + height;
        offset += height;
        ++current;
        height = HeightBelow(current, 3 * screen);
    }
    while (current > target && offset + reach >= -screen) {
        --current;
        height = LineHeight(current);
        offset -= height;
    }
    if (current > target) // out of reach above
        offset -= LineHeight(target);
    return offset;
}

QRectF TMemo::LineRect(qsizetype position)
{
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(position, &line);
    const qreal top = LineTop(line) - VerticalOffset();
    if (!screenLine.isValid())
        return QRectF(0, top, viewport()->width(), LineHeight(line));
    return QRectF(0, top + screenLine.y(), viewport()->width(), screenLine.height());
}

TRange TMemo::Shown()
{
    TRange shown{0, 0};
    const qreal height = viewport()->height();
    qreal y = -VerticalOffset();
    bool first = true;
    for (qsizetype line = topLine_; line < text_.LineCount() && y < height; ++line) {
        const qreal lineHeight = HeightBelow(line, height - y);
        const TParagraph *paragraph = LayOut(line);
        const qsizetype at = text_.LineStart(line);
        for (int i = paragraph->FirstBelow(-y); i < paragraph->Known(); ++i) {
            if (y + paragraph->Top(i) >= height)
                break;
            if (first) {
                shown.start = at + paragraph->LineStart(i);
                first = false;
            }
            shown.length = at + paragraph->LineEnd(i) - shown.start;
        }
        y += lineHeight;
    }
    return shown;
}

void TMemo::EnsureVisible(qsizetype position)
{
    // As the toolkit's box brings its caret on screen: nothing moves while its rectangle, in
    // whole pixels, is on screen; else a line below the screen comes to the bottom, a line
    // above it to the top.
    // A line past the screen's lines is below it: the lines between are not laid out to know.
    const bool below = text_.LineAt(position) > LastShownLine();
    if (!below) {
        const QRect caret = CaretRect(position);
        if (caret.top() >= 0 && caret.bottom() <= viewport()->rect().bottom())
            return;
    }
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(position, &line);
    if (!screenLine.isValid())
        return;
    const QRectF visible(0, VerticalOffset(), viewport()->width(), viewport()->height());
    const QRectF lineRect = screenLine.naturalTextRect().translated(0, below ? 0 : LineTop(line));
    if (below || lineRect.bottom() >= visible.bottom()) {
        const qreal height = visible.height();
        qreal h = screenLine.naturalTextRect().bottom();
        qsizetype block = line, previousVisible = line;
        while (h < height && block > 0) {
            previousVisible = block;
            --block;
            h += LineHeight(block);
        }
        const int count = LineCount(block);
        const qreal offset = VerticalOffset(block, 0);
        int l = 0;
        while (l < count) {
            if (h - offset - LayOut(block)->Top(l) <= height)
                break;
            ++l;
        }
        if (l >= count) {
            block = previousVisible;
            l = 0;
        }
        SetTop(block, l);
    } else if (lineRect.top() < visible.top()) {
        SetTop(line, screenLine.lineNumber());
    }
}

qsizetype TMemo::LastShownLine()
{
    // From the laid out lines only: the screen's are, once it has been painted.
    qsizetype line = topLine_;
    for (qreal y = -VerticalOffset(); line + 1 < text_.LineCount(); ++line) {
        const auto found = laid_.find(line);
        if (found == laid_.end())
            return text_.LineCount();
        y += found->second.paragraph->Bottom();
        if (y >= viewport()->height())
            break;
    }
    return line;
}

void TMemo::ShowPosition(qsizetype position)
{
    EnsureVisible(position);
}

void TMemo::PageUpDown(bool down, bool select, bool moveCaret)
{
    // As the toolkit's box pages: the screen moves by a page of its own lines, and the caret
    // follows to the same height on the screen.
    if (moveCaret) {
        EnsureVisible(position_);
        if (!pageYValid_)
            pageY_ = LineTop(text_.LineAt(position_)) + ScreenLine(position_).y() - VerticalOffset();
    }
    qreal lastY = pageY_;
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    // The caret goes a screen line at a time, keeping its place across, until it is at least
    // as far on the screen as it was.
    const auto follow = [&](Move move, qreal y) {
        const qreal target = y + VerticalOffset();
        const auto top = [this] { return LineTop(text_.LineAt(position_)) + ScreenLine(position_).y(); };
        bool moved = false;
        do {
            moved = MoveCaret(move, select);
        } while (moved && (move == Move::Down ? top() < target : top() > target));
    };
    const qreal height = viewport()->height();
    if (down) {
        const qreal bottom = VerticalOffset() + height;
        qsizetype block = topLine_;
        qreal box = HeightBelow(block, bottom);
        qreal h = 0;
        bool atEnd = false;
        while (h + box <= bottom) {
            if (block + 1 >= text_.LineCount()) {
                atEnd = true;
                lastY = bottom;
                break;
            }
            h += box;
            ++block;
            box = HeightBelow(block, bottom - h);
        }
        if (!atEnd) {
            // The first screen line whose bottom is below the screen's, or the line's last.
            const qreal diff = bottom - h;
            const int line = FirstBelow(block, diff);
            SetTop(block, std::min(line, LayOut(block)->Known() - 1));
        }
        if (moveCaret)
            follow(Move::Down, lastY);
    } else {
        const qreal top = VerticalOffset() - height;
        qsizetype block = topLine_;
        qreal h = 0;
        while (h >= top) {
            if (block == 0) {
                if (topLine_ == 0 && topSub_ == 0)
                    lastY = 0;
                break;
            }
            --block;
            h -= LineHeight(block);
        }
        const qreal diff = top - h;
        const TParagraph *paragraph = LayOut(block);
        if (!paragraph->Complete() && paragraph->Bottom() <= diff)
            LineCount(block);
        int line = paragraph->FirstFrom(diff);
        if (line == paragraph->Known()) {
            if (block + 1 < text_.LineCount() && block + 1 != topLine_) {
                ++block;
                line = 0;
            } else {
                --line;
            }
        }
        SetTop(block, line);
        if (moveCaret)
            follow(Move::Up, lastY);
    }
    if (moveCaret) {
        EnsureVisible(position_);
        CaretMoved(oldPosition, oldAnchor);
        if (select)
            OfferSelectionLater();
        pageYValid_ = true;
    }
}

// ---- the caret ----

qsizetype TMemo::PreviousPosition(qsizetype position, bool words)
{
    if (position <= 0)
        return 0;
    const qsizetype line = text_.LineAt(position);
    const qsizetype start = text_.LineStart(line);
    if (position == start)
        return start - 1;
    return start
        + LayOut(line)->CursorPosition(int(position - start), false,
            words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

qsizetype TMemo::NextPosition(qsizetype position, bool words)
{
    if (position >= text_.Size())
        return text_.Size();
    const qsizetype line = text_.LineAt(position);
    const qsizetype start = text_.LineStart(line), end = text_.LineEnd(line);
    if (position == end)
        return end + 1;
    return start
        + LayOut(line)->CursorPosition(int(position - start), true,
            words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

qsizetype TMemo::ScreenLineStart(qsizetype position)
{
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(position, &line);
    return text_.LineStart(line) + (screenLine.isValid() ? screenLine.textStart() : 0);
}

qsizetype TMemo::ScreenLineEnd(qsizetype position)
{
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(position, &line);
    const qsizetype start = text_.LineStart(line);
    if (!screenLine.isValid() || screenLine.textLength() == 0)
        return text_.LineEnd(line);
    qsizetype end = std::min(start + screenLine.textStart() + screenLine.textLength(), text_.Size());
    // A screen line that wraps at a space ends before it.
    if (!IsLast(line, screenLine.lineNumber())
        && text_.Line(line)[screenLine.textStart() + screenLine.textLength() - 1].isSpace())
        --end;
    return end;
}

qsizetype TMemo::StartOfWord(qsizetype position)
{
    const qsizetype line = text_.LineAt(position);
    const qsizetype start = text_.LineStart(line), length = text_.LineEnd(line) - start;
    const qsizetype relative = position - start;
    if (relative == 0)
        return position;
    const QStringView text = text_.Line(line);
    // Already at a word's start, at the line's end after a space or a separator.
    if (relative == length && (AtSpace(text[relative - 1]) || AtWordSeparator(text[relative - 1])))
        return -1;
    if (relative < length)
        ++position;
    return PreviousPosition(position, true);
}

qsizetype TMemo::EndOfWord(qsizetype position)
{
    const qsizetype line = text_.LineAt(position);
    const qsizetype start = text_.LineStart(line), length = text_.LineEnd(line) - start;
    qsizetype relative = position - start;
    if (relative >= length)
        return -1;
    const QStringView text = text_.Line(line);
    if (AtWordSeparator(text[relative])) {
        ++relative;
        while (relative < length && AtWordSeparator(text[relative]))
            ++relative;
    } else {
        while (relative < length && !AtSpace(text[relative]) && !AtWordSeparator(text[relative]))
            ++relative;
    }
    return start + relative;
}

void TMemo::SetCaretX()
{
    const TScreenLine screenLine = ScreenLine(position_);
    caretX_ = screenLine.isValid() ? screenLine.cursorToX(int(position_ - text_.LineStart(text_.LineAt(position_))))
                                   : -1;
}

bool TMemo::MoveCaret(Move move, bool select)
{
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(position_, &line);
    if (caretX_ < 0 && (move == Move::Up || move == Move::Down))
        SetCaretX();
    qsizetype to = position_;
    bool keepX = false;
    switch (move) {
    case Move::Start:
        to = 0;
        break;
    case Move::End:
        to = text_.Size();
        break;
    case Move::StartOfLine:
        to = ScreenLineStart(position_);
        break;
    case Move::EndOfLine:
        to = ScreenLineEnd(position_);
        break;
    case Move::Left:
        // Without Shift, a selection collapses to its start, or its end going right.
        to = !select && HasSelection() ? SelectionStart() : PreviousPosition(position_, false);
        break;
    case Move::Right:
        to = !select && HasSelection() ? SelectionEnd() : NextPosition(position_, false);
        break;
    case Move::WordLeft:
        to = PreviousPosition(position_, true);
        break;
    case Move::WordRight:
        to = NextPosition(position_, true);
        break;
    case Move::Up:
    case Move::Down: {
        keepX = true;
        qsizetype target = line;
        int i = screenLine.lineNumber() + (move == Move::Up ? -1 : 1);
        if (i < 0) {
            if (line == 0)
                return false;
            target = line - 1;
            i = LineCount(target) - 1;
        } else if (move == Move::Down && IsLast(line, screenLine.lineNumber())) {
            if (line + 1 >= text_.LineCount())
                return false;
            target = line + 1;
            i = 0;
        }
        const TScreenLine targetLine = LineOf(target, i);
        to = text_.LineStart(target) + (targetLine.isValid() ? targetLine.xToCursor(caretX_) : 0);
        break;
    }
    }
    const bool moved = to != position_;
    SetCursor(select ? anchor_ : to, to, keepX);
    return moved;
}

void TMemo::SetCursor(qsizetype anchor, qsizetype position, bool keepX)
{
    position_ = std::clamp<qsizetype>(position, 0, text_.Size());
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.Size());
    if (!keepX)
        SetCaretX();
}

void TMemo::CaretMoved(qsizetype oldPosition, qsizetype oldAnchor, bool toldAnyway, bool caretTold)
{
    FindToRepaint(oldPosition, oldAnchor);
    FindToRepaint(position_, anchor_);
    if (position_ != oldPosition) {
        pageYValid_ = false;
        if (caretTold) {
            QAccessibleTextCursorEvent moved(this, Clamped(position_));
            QAccessible::updateAccessibility(&moved);
        }
    }
    const bool had = oldPosition != oldAnchor;
    if (toldAnyway || ((position_ != oldPosition || anchor_ != oldAnchor) && (had || HasSelection()))) {
        QAccessibleTextSelectionEvent selected(this, Clamped(anchor_), Clamped(position_));
        QAccessible::updateAccessibility(&selected);
    }
    viewport()->update();
}

void TMemo::FindToRepaint(qsizetype position, qsizetype anchor)
{
    // The toolkit's box finds where to repaint a selection and its caret from the screen's
    // first line, laying out the lines on the way (a screen's worth at most): so does this
    // one, so that its scroll bar counts the same lines, and ends where the box's does.
    for (const qsizetype at : {std::min(position, anchor), std::max(position, anchor), position})
        LineTop(text_.LineAt(at));
}

void TMemo::Select(qsizetype anchor, qsizetype position)
{
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    SetCursor(anchor, position);
    EnsureVisible(position_);
    CaretMoved(oldPosition, oldAnchor);
}

void TMemo::SelectAll()
{
    // Held down, Ctrl+A repeats: what is selected already stays as it is, and nothing is told.
    if (anchor_ == 0 && position_ == text_.Size())
        return;
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    SetCursor(0, text_.Size());
    // As in the toolkit's box, selecting all tells a screen reader of the selection only.
    CaretMoved(oldPosition, oldAnchor, false, false);
}

void TMemo::Copy() const
{
    Offer(false);
}

namespace {

// A range of the shown text, offered to other programs as plain text. The text is shared with
// the viewer, never copied, and nothing changes it while it is held: its bytes are made only
// when a program asks for them, so that a key that selects 100 MB costs what one that selects
// a letter does.
class TTextOffer : public QMimeData {
public:
    TTextOffer(QString text, TRange range) : text_(std::move(text)), range_(range) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &mime) const override { return mime == QLatin1String("text/plain"); }

protected:
    QVariant retrieveData(const QString &mime, QMetaType type) const override
    {
        if (mime != QLatin1String("text/plain"))
            return {};
        // The toolkit converts the answer again on its way out (to UTF-8, and for an old
        // client to Latin-1 through UTF-16) without checking what it allocates: a request the
        // memory left cannot answer that way is refused here, and nothing fails further on.
        constexpr qint64 BytesAUnit = 3 + 2 + 1 + 3;
        if (!MemoryAvailable(MemoryCost(range_.length, BytesAUnit)))
            return {};
        try {
            const QStringView range = QStringView(text_).sliced(range_.start, range_.length);
            if (type.id() == QMetaType::QByteArray)
                return range.toUtf8();
            return range.toString();
        } catch (const std::bad_alloc &) {
            return {};
        }
    }

private:
    const QString text_;
    const TRange range_;
};

// Keys held or pressed in a row offer the selection once, this long after the last of them.
constexpr int OfferDelay = 100; // ms

} // namespace

void TMemo::Offer(bool primary) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!HasSelection() || (primary && !clipboard->supportsSelection()))
        return;
    clipboard->setMimeData(new TTextOffer(text_.String(), {SelectionStart(), SelectionEnd() - SelectionStart()}),
        primary ? QClipboard::Selection : QClipboard::Clipboard);
}

void TMemo::OfferSelectionLater()
{
    if (HasSelection() && QGuiApplication::clipboard()->supportsSelection())
        offer_.start(OfferDelay, this);
}

QRect TMemo::CaretRect(qsizetype position)
{
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(position, &line);
    const qreal top = LineTop(line) - VerticalOffset();
    if (!screenLine.isValid())
        return QRectF(0, top, CursorWidth, 10).toRect();
    const qreal x = screenLine.cursorToX(int(std::clamp<qsizetype>(position, 0, text_.Size()) - text_.LineStart(line)));
    // As the toolkit rounds it: the place first, then the whole pixels up from it.
    QRect rect = QRectF(x, LineTop(line) + screenLine.y(), CursorWidth, screenLine.height()).toRect();
    rect.translate(0, -int(VerticalOffset()));
    return rect;
}

qsizetype TMemo::PositionAt(QPointF point)
{
    // As the toolkit hits its text: the line of text under the point, from the first shown,
    // then the screen line in it, then the place between two letters nearest the point.
    const QPointF at = point + QPointF(0, VerticalOffset());
    qsizetype line = topLine_;
    qreal offset = 0;
    qreal height = HeightBelow(line, at.y());
    while (line + 1 < text_.LineCount() && height + offset <= at.y()) {
        offset += height;
        ++line;
        height = HeightBelow(line, at.y() - offset);
    }
    while (line > 0 && offset > at.y()) {
        // The toolkit steps up by the height of the line it leaves, not of the one it reaches.
        offset -= LineHeight(line);
        --line;
    }
    // The screen line under the point: the first whose bottom is below it. Above the first
    // screen line, the line's start; below the last, its end.
    const QPointF inLine = at - QPointF(0, offset);
    const int below = FirstBelow(line, inLine.y());
    const TParagraph *paragraph = LayOut(line);
    int found = 0;
    if (below >= paragraph->Known()) {
        found = below > 0 ? paragraph->LineEnd(below - 1) : 0;
    } else {
        const TScreenLine screenLine = paragraph->Line(below);
        if (screenLine.naturalTextRect().top() > inLine.y())
            found = below > 0 ? paragraph->LineEnd(below - 1) : 0;
        else
            found = screenLine.xToCursor(inLine.x(), QTextLine::CursorBetweenCharacters);
    }
    return text_.LineStart(line) + found;
}

// ---- painting ----

void TMemo::SetHighlights(std::vector<Highlight> highlights)
{
    if (highlights == highlights_)
        return;
    highlights_ = std::move(highlights);
    viewport()->update();
}

void TMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QPointF offset = ContentOffset();
    QRect exposed = event->rect();
    const QRect area = viewport()->rect();
    painter.setBrushOrigin(offset);
    // The right margin stays clean, as the toolkit keeps it.
    const int right = int(offset.x() + std::max(qreal(area.width()), widest_) - Margin + CursorWidth);
    exposed.setRight(std::min(exposed.right(), right));
    painter.setClipRect(exposed);
    painter.setPen(palette().text().color());
    try {
        for (qsizetype line = topLine_; line < text_.LineCount(); ++line) {
            const qreal height = HeightBelow(line, area.height() - offset.y());
            if (offset.y() + height >= exposed.top() && offset.y() <= exposed.bottom())
                PaintLine(painter, line, offset, exposed);
            offset.ry() += height;
            if (offset.y() > area.height())
                break;
        }
    } catch (const std::bad_alloc &) {
        // A screen the memory left cannot lay out is left unpainted, and said once the paint is
        // over: no allocation that fails here may end the program.
        QMetaObject::invokeMethod(
            this, [] { Guarded([] { throw EOutOfMemory(); }); }, Qt::QueuedConnection);
    }
    KeepScreenOnly();
}

void TMemo::PaintLine(QPainter &painter, qsizetype line, QPointF offset, const QRect &exposed)
{
    FirstBelow(line, exposed.bottom() - offset.y() + 1);
    const TParagraph *paragraph = LayOut(line);
    const int count = paragraph->Known();
    const bool whole = paragraph->Complete();
    const qsizetype at = text_.LineStart(line);
    const qsizetype length = text_.LineEnd(line) - at + 1; // with its break
    // The screen lines exposed, and the part of the text they show.
    int first = 0, last = count - 1;
    if (count > 1) {
        first = std::max(0, paragraph->FirstBelow(exposed.top() - offset.y()) - 1);
        last = std::min(count - 1, paragraph->FirstBelow(exposed.bottom() - offset.y()) + 1);
    }
    const qsizetype shownStart = count > 0 ? at + paragraph->LineStart(first) : at;
    const qsizetype shownEnd = count > 0 && (last < count - 1 || !whole) ? at + paragraph->LineEnd(last) : at + length;
    QList<QTextLayout::FormatRange> ranges;
    const auto add = [&](qsizetype start, qsizetype end, const QTextCharFormat &format) {
        start -= at;
        end -= at;
        if (start < length && end > 0 && end > start)
            ranges.append({Clamped(start), Clamped(end) - Clamped(start), format});
    };
    const auto shown = [&](qsizetype start, qsizetype end) { return start <= shownEnd && end >= shownStart; };
    for (const Highlight &highlight : highlights_) {
        if (!shown(highlight.start, highlight.End()))
            continue;
        QTextCharFormat format;
        format.setBackground(highlight.background);
        if (highlight.foreground.style() != Qt::NoBrush)
            format.setForeground(highlight.foreground);
        add(highlight.start, highlight.End(), format);
    }
    if (HasSelection() && shown(SelectionStart(), SelectionEnd())) {
        // In the colours of the focus the box has, as the toolkit's.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QTextCharFormat format;
        format.setBackground(palette().brush(group, QPalette::Highlight));
        format.setForeground(palette().brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            format.setProperty(QTextFormat::FullWidthSelection, true);
        add(SelectionStart(), SelectionEnd(), format);
    }
    // The caret, where it is on a screen line drawn.
    const int caretLine = hasFocus() && isEnabled() && position_ >= at && position_ < at + length
        ? paragraph->LineFor(int(position_ - at))
        : -1;
    const bool caret = caretLine >= 0 && (paragraph->Whole() || (caretLine >= first && caretLine <= last));
    if (count <= 1 || ranges.isEmpty()) {
        paragraph->Draw(&painter, offset, first, last, ranges, exposed);
        if (caret)
            paragraph->DrawCursor(&painter, offset, int(position_ - at), CursorWidth);
        return;
    }
    // A screen line at a time, each with only the highlights on it: the toolkit draws every
    // screen line of its clip once for each highlight it is given, so that a paragraph with
    // thousands of matches cost thousands of draws of each screen line.
    for (int i = first; i <= last; ++i) {
        const TScreenLine screenLine = paragraph->Line(i);
        const QRectF box(exposed.left(), offset.y() + screenLine.y(), exposed.width(), screenLine.height());
        if (box.top() > exposed.bottom())
            break;
        const int from = screenLine.textStart();
        const int to = from + screenLine.textLength() + (whole && i == count - 1 ? 1 : 0);
        QList<QTextLayout::FormatRange> own;
        for (const QTextLayout::FormatRange &range : std::as_const(ranges))
            if (range.start <= to && range.start + range.length > from)
                own.append(range);
        const QRect clip = box.toAlignedRect() & exposed;
        painter.save();
        painter.setClipRect(clip, Qt::IntersectClip);
        paragraph->Draw(&painter, offset, i, i, own, clip);
        if (caret && i == caretLine)
            paragraph->DrawCursor(&painter, offset, int(position_ - at), CursorWidth);
        painter.restore();
    }
}

// ---- events ----

namespace {

// Runs an event's handling; a line the memory left cannot lay out ends it, and is said once
// the event is over: nothing may throw through the toolkit's event dispatch.
template <class Handle> bool Guard(Handle &&handle)
{
    try {
        return handle();
    } catch (const std::bad_alloc &) {
        QMetaObject::invokeMethod(
            qApp, [] { Guarded([] { throw EOutOfMemory(); }); }, Qt::QueuedConnection);
        return true;
    }
}

} // namespace

bool TMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard, the menu opens at the caret.
        return Guard([&] {
            EnsureVisible(position_);
            const QPoint at = CaretRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
            contextMenuEvent(&menu);
            event->setAccepted(menu.isAccepted());
            return true;
        });
    }
    return Guard([&] { return QAbstractScrollArea::event(event); });
}

bool TMemo::viewportEvent(QEvent *event)
{
    return Guard([&] { return QAbstractScrollArea::viewportEvent(event); });
}

void TMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // As the toolkit on a new font: the lines are laid out anew as they are needed, each
        // keeping its number of screen lines until then.
        ForgetLayouts();
        viewport()->update();
        emit ShownChanged();
    }
}

void TMemo::showEvent(QShowEvent *)
{
    AdjustScrollBar();
}

void TMemo::resizeEvent(QResizeEvent *)
{
    const int width = viewport()->width();
    if (width != textWidth_) {
        textWidth_ = width;
        Relayout();
    }
    AdjustScrollBar();
    emit ShownChanged();
}

void TMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    FindToRepaint(position_, anchor_); // the selection's colours change with the focus
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    FindToRepaint(position_, anchor_);
    viewport()->update();
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (!wantReturns_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    const auto page = [&](bool down, bool select) {
        event->accept();
        PageUpDown(down, select, true);
    };
    if (event == QKeySequence::SelectPreviousPage)
        return page(false, true);
    if (event == QKeySequence::SelectNextPage)
        return page(true, true);
    if (event == QKeySequence::MoveToPreviousPage)
        return page(false, false);
    if (event == QKeySequence::MoveToNextPage)
        return page(true, false);
    if (event->key() == Qt::Key_Space) {
        event->accept();
        verticalScrollBar()->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    if (event == QKeySequence::SelectAll) {
        event->accept();
        SelectAll();
        OfferSelectionLater();
        return;
    }
    if (event == QKeySequence::Copy) {
        event->accept();
        Copy();
        return;
    }
    struct Binding {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
        {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
        {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
    };
    for (const Binding &binding : bindings) {
        if (!event->matches(binding.key))
            continue;
        Move move = binding.move;
        if (binding.select) {
            // Selecting up from the first screen line goes to the start, down from the last to
            // the end.
            qsizetype line = 0;
            const TScreenLine screenLine = ScreenLine(position_, &line);
            if (move == Move::Up && line == 0 && screenLine.isValid() && screenLine.lineNumber() == 0)
                move = Move::Start;
            if (move == Move::Down && line == text_.LineCount() - 1 && screenLine.isValid()
                && IsLast(line, screenLine.lineNumber()))
                move = Move::End;
        }
        MoveCaret(move, binding.select);
        EnsureVisible(position_);
        CaretMoved(oldPosition, oldAnchor, binding.select);
        OfferSelectionLater();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    pressed_ = true;
    const QPointF point = event->position();
    if (tripleClick_.isActive()
        && (point - tripleClickAt_).toPoint().manhattanLength() < QApplication::startDragDistance()) {
        // A third click takes the line with its break.
        const qsizetype line = text_.LineAt(position_);
        const qsizetype start = text_.LineStart(line), end = std::min(text_.LineEnd(line) + 1, text_.Size());
        SetCursor(start, end);
        lineSelected_ = TRange{start, end - start};
        tripleClick_.stop();
    } else {
        const qsizetype at = PositionAt(point);
        if (event->modifiers() == Qt::ShiftModifier) {
            ExtendSelection(at, point.x());
        } else {
            word_.reset();
            lineSelected_.reset();
            SetCursor(at, at);
        }
    }
    CaretMoved(oldPosition, oldAnchor);
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !pressed_)
        return;
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    const QPointF point = event->position();
    ExtendSelection(PositionAt(point), point.x());
    CaretMoved(oldPosition, oldAnchor, true);
    // Past the edges, the box scrolls on its own while the button is held.
    if (event->source() == Qt::MouseEventNotSynthesized) {
        if (viewport()->rect().contains(point.toPoint()))
            autoScroll_.stop();
        else if (!autoScroll_.isActive())
            autoScroll_.start(100, this);
    }
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (autoScroll_.isActive()) {
        autoScroll_.stop();
        EnsureVisible(position_);
    }
    if (pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        OfferSelectionLater();
    }
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype oldPosition = position_, oldAnchor = anchor_;
    const qsizetype at = PositionAt(event->position());
    SetCursor(at, at);
    const TScreenLine screenLine = ScreenLine(at);
    if (screenLine.isValid() && screenLine.textLength() > 0) {
        // The word under the pointer, as the toolkit's cursor takes it.
        qsizetype start = StartOfWord(at);
        if (start < 0)
            start = at;
        qsizetype end = EndOfWord(start);
        if (end < 0)
            end = start;
        SetCursor(start, end);
    }
    word_ = TRange{SelectionStart(), SelectionEnd() - SelectionStart()};
    lineSelected_.reset();
    tripleClickAt_ = event->position();
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    CaretMoved(oldPosition, oldAnchor);
    OfferSelectionLater();
}

void TMemo::ExtendSelection(qsizetype position, qreal x)
{
    // By the unit the selection was begun with: a line, a word, or a character.
    if (lineSelected_)
        ExtendLinewise(position);
    else if (word_)
        ExtendWordwise(position, x);
    else
        SetCursor(anchor_, position);
}

void TMemo::ExtendWordwise(qsizetype position, qreal x)
{
    // Inside the word first chosen, that word; beyond it, from it to the nearer end of the
    // word reached.
    if (position >= word_->start && position <= word_->End()) {
        // As the toolkit puts its caret back on the word: brought on screen.
        SetCursor(word_->start, word_->End());
        EnsureVisible(position_);
        return;
    }
    qsizetype wordStart = StartOfWord(position);
    if (wordStart < 0)
        return;
    qsizetype line = 0;
    const TScreenLine screenLine = ScreenLine(wordStart, &line);
    const qsizetype lineStart = text_.LineStart(line);
    if (!screenLine.isValid())
        return;
    const qreal startX = screenLine.cursorToX(int(wordStart - lineStart));
    const qsizetype wordEnd = EndOfWord(wordStart);
    if (wordEnd < 0 || wordEnd == wordStart || ScreenLine(wordEnd).textStart() != screenLine.textStart())
        return;
    const qreal endX = screenLine.cursorToX(int(wordEnd - lineStart));
    if (x < startX || x > endX)
        return;
    const qsizetype anchor = position < word_->start ? word_->End() : word_->start;
    SetCursor(anchor, x - startX < endX - x ? wordStart : wordEnd);
}

void TMemo::ExtendLinewise(qsizetype position)
{
    if (position >= lineSelected_->start && position <= lineSelected_->End()) {
        SetCursor(lineSelected_->start, lineSelected_->End());
        EnsureVisible(position_);
        return;
    }
    const qsizetype line = text_.LineAt(position);
    if (position < lineSelected_->start)
        SetCursor(lineSelected_->End(), text_.LineStart(line));
    else
        SetCursor(lineSelected_->start, std::min(text_.LineEnd(line) + 1, text_.Size()));
}

void TMemo::Walk()
{
    // The line on screen first, then any other laid out in part.
    auto next = laid_.find(topLine_);
    if (next == laid_.end() || next->second.paragraph->Complete())
        next = std::find_if(laid_.begin(), laid_.end(),
            [](const auto &entry) { return !entry.second.paragraph->Complete(); });
    if (next == laid_.end()) {
        walk_.stop();
        return;
    }
    TParagraph *paragraph = next->second.paragraph.get();
    paragraph->Step(WalkPieces);
    Counted(next->first, paragraph);
}

void TMemo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == offer_.timerId()) {
        offer_.stop();
        Offer(true);
        return;
    }
    if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
    if (event->timerId() == walk_.timerId()) {
        Guard([this] {
            Walk();
            return true;
        });
        return;
    }
    if (event->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const QRect visible = viewport()->rect();
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    QMouseEvent move(QEvent::MouseMove, at, viewport()->mapTo(viewport()->topLevelWidget(), at), QCursor::pos(),
        Qt::LeftButton, Qt::LeftButton, QGuiApplication::keyboardModifiers());
    mouseMoveEvent(&move);
    const int deltaY = std::max(at.y() - visible.top(), visible.bottom() - at.y()) - visible.height();
    if (deltaY >= 0) {
        const int delta = std::max(deltaY, 7);
        autoScroll_.start(4900 / (delta * delta), this);
        if (deltaY > 0)
            verticalScrollBar()->triggerAction(at.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                             : QAbstractSlider::SliderSingleStepAdd);
    }
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    // What the toolkit's read-only box offers: copying the selection and selecting all.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto shortcut = [](QKeySequence::StandardKey key) {
        return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction *copy = menu->addAction(
        QCoreApplication::translate("QWidgetTextControl", "&Copy") + shortcut(QKeySequence::Copy), this, &TMemo::Copy);
    copy->setEnabled(HasSelection());
    copy->setObjectName(QStringLiteral("edit-copy"));
    menu->addSeparator();
    QAction *all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All")
            + shortcut(QKeySequence::SelectAll),
        this, [this] {
            SelectAll();
            OfferSelectionLater();
        });
    all->setEnabled(text_.Size() > 0);
    all->setObjectName(QStringLiteral("select-all"));
    menu->popup(event->globalPos());
    event->accept();
}

void TMemo::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelTurned_ = 0;
        QAbstractScrollArea::wheelEvent(event);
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
    QMargins margins = viewportMargins(); // the other three stay as they are
    margins.setBottom(pixels);
    setViewportMargins(margins);
}

// ---- zoom ----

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
    if (step != zoomStep_) {
        // The screen is laid out anew inside the toolkit, which cannot report an allocation
        // that fails: a step the memory left cannot pay for is refused, and the text stays.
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
    emit Zoomed(Zoom(), zoomStep_ == 0 || zoomStep_ == ZoomStepCount - 1);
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

} // namespace vcl
