#include "FindRow.h"

#include "vcl/Accessibility.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

const QColor MatchColor(0xff, 0xee, 0x80);
const QColor CurrentColor(0xff, 0x96, 0x32);

// Runs found(start, length) for each match that starts in the line's part [from, to), positions
// in the document, until it returns false. at is the block's position, which the callers count
// along (finding it costs a search of the document).
template <class Found>
bool EachMatch(const vcl::TTextSearch &search, const QTextBlock &block, int at, int from, int to, Found &&found)
{
    return search.Each(block.text(), std::max(from - at, 0), std::max(to - at, 0),
        [&](const vcl::TTextSearch::Match &match) { return found(at + int(match.start), int(match.length)); });
}

} // namespace

TFindRow::TFindRow(vcl::TMemo *viewer) : QWidget(viewer), viewer_(viewer)
{
    setObjectName(QStringLiteral("FindRow"));
    setAccessibleName(QStringLiteral("Поиск в тексте"));
    // The window's face and size, whatever the viewer is zoomed to.
    QFont face = viewer->window()->font();
    face.setResolveMask(QFont::AllPropertiesResolved);
    setFont(face);
    setAutoFillBackground(true);

    auto *label = new QLabel(QStringLiteral("Найти:"), this);
    field_ = new vcl::TEdit(this);
    field_->setObjectName(QStringLiteral("FindEdit"));
    label->setBuddy(field_);
    auto *next = new QPushButton(QStringLiteral("Далее"), this);
    next->setObjectName(QStringLiteral("FindNext"));
    auto *previous = new QPushButton(QStringLiteral("Назад"), this);
    previous->setObjectName(QStringLiteral("FindPrevious"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FindCount"));
    // A place of its own, as wide as its longest text, so that nothing moves as it changes.
    int widest = 0;
    for (const QString &longest : {QStringLiteral("%1 из %1+").arg(MatchLimit), QStringLiteral("Не найдено")})
        widest = std::max(widest, count_->fontMetrics().horizontalAdvance(longest));
    count_->setFixedWidth(widest + 2);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("FindClose"));
    close_->setAutoRaise(true);
    // Its own picture, whatever icon theme the desktop has, and as tall as the field.
    close_->setIcon(vcl::SvgIcon(QStringLiteral(":/close.svg")));
    close_->setFixedSize(field_->sizeHint().height(), field_->sizeHint().height());
    close_->setAccessibleName(QStringLiteral("Закрыть поиск"));
    close_->setToolTip(close_->accessibleName());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(next);
    layout->addWidget(previous);
    layout->addWidget(count_);
    layout->addWidget(close_);

    connect(field_, &QLineEdit::textChanged, this, &TFindRow::TextEdited);
    connect(next, &QPushButton::clicked, this, &TFindRow::Next);
    connect(previous, &QPushButton::clicked, this, &TFindRow::Previous);
    connect(close_, &QToolButton::clicked, this, &TFindRow::Close);
    connect(viewer_, &QPlainTextEdit::textChanged, this, &TFindRow::TextReplaced);
    // However the viewer scrolls: its own keys move its scroll bar without a word to the bar's
    // listeners, but every scroll asks for the screen to be painted moved.
    connect(viewer_, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int moved) {
        if (moved != 0)
            Highlight();
    });
    field_->installEventFilter(this);  // Enter and Esc belong to the row there
    viewer_->installEventFilter(this); // the row follows the viewer's size

    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), viewer_, this, &TFindRow::Open, Qt::WindowShortcut);
    new QShortcut(
        QKeySequence(Qt::Key_F3), viewer_, this, [this] { isHidden() ? Open() : Next(); }, Qt::WindowShortcut);
    new QShortcut(
        QKeySequence(Qt::SHIFT | Qt::Key_F3), viewer_, this, [this] { isHidden() ? Open() : Previous(); },
        Qt::WindowShortcut);
    hide();
}

void TFindRow::FoldText()
{
    if (foldTried_)
        return;
    foldTried_ = true;
    // A byte a unit; where the memory left cannot hold it, the row finds line by line.
    const QTextDocument *document = viewer_->document();
    if (!vcl::MemoryAvailable(qint64(document->characterCount()) + (qint64(8) << 20)))
        return;
    // A megabyte takes some milliseconds; a hundred, a moment.
    std::optional<vcl::TBusyCursor> busy;
    if (document->characterCount() > (1 << 20))
        busy.emplace();
    folded_.Begin(document->characterCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (!folded_.AddLine(block.text()))
            return;
    folded_.End();
}

void TFindRow::Open()
{
    if (isHidden()) {
        FoldText();
        show();
        Place();
        viewer_->ReserveBottom(height());
        FindFrom(viewer_->textCursor().selectionStart());
    }
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void TFindRow::Close()
{
    hide();
    viewer_->ReserveBottom(0);
    viewer_->SetHighlights({});
    viewer_->setFocus(Qt::OtherFocusReason);
}

void TFindRow::Next()
{
    if (search_.IsEmpty())
        return;
    const int from = viewer_->textCursor().selectionEnd();
    const Match match = FirstFrom(from, viewer_->document()->characterCount());
    Select(match.found() ? match : FirstFrom(0, from));
}

void TFindRow::Previous()
{
    if (search_.IsEmpty())
        return;
    const int from = viewer_->textCursor().selectionStart();
    const Match match = LastBefore(from, 0);
    Select(match.found() ? match : LastBefore(viewer_->document()->characterCount(), from));
}

void TFindRow::TextEdited()
{
    const QString text = field_->text();
    search_ = vcl::TTextSearch(text);
    counted_ = false;
    // Typing on after a text that is not there: a longer one is nowhere either, with no need to
    // look through the whole text again, unless what was typed is a mark that makes the last
    // letter another.
    if (!absent_.isEmpty() && text.size() > absent_.size() && text.startsWith(absent_) && !text[absent_.size()].isMark()
        && !text[absent_.size()].isLowSurrogate()) {
        Select({});
        return;
    }
    FindFrom(viewer_->textCursor().selectionStart());
}

void TFindRow::TextReplaced()
{
    counted_ = false;
    absent_.clear();
    folded_.Clear();
    foldTried_ = false;
    if (!isHidden()) {
        FoldText();
        FindFrom(0);
    }
}

void TFindRow::FindFrom(int position)
{
    if (search_.IsEmpty()) {
        QTextCursor cursor = viewer_->textCursor();
        cursor.clearSelection();
        viewer_->setTextCursor(cursor);
        current_ = {};
        count_->clear();
        vcl::SetAccessibleStatus(field_, QString());
        Highlight();
        return;
    }
    const Match match = FirstFrom(position, viewer_->document()->characterCount());
    Select(match.found() ? match : FirstFrom(0, position));
}

void TFindRow::Select(Match match)
{
    current_ = match;
    if (match.found()) {
        QTextCursor cursor(viewer_->document());
        cursor.setPosition(match.start);
        cursor.setPosition(match.start + match.length, QTextCursor::KeepAnchor);
        viewer_->Reach(cursor); // scrolls it into view
    } else {
        // Nothing is selected that does not match; the viewer stays where it was.
        QTextCursor cursor = viewer_->textCursor();
        cursor.setPosition(cursor.selectionStart());
        viewer_->setTextCursor(cursor);
    }
    Count();
    Highlight();
}

void TFindRow::Count()
{
    QString text = QStringLiteral("Не найдено");
    if (!current_.found()) {
        absent_ = field_->text();
    } else {
        if (!counted_ && Folded()) {
            starts_.clear();
            folded_.Each(search_, 0, viewer_->document()->characterCount(), [&](const vcl::TTextSearch::Match &match) {
                starts_.push_back(int(match.start));
                return starts_.size() <= size_t(MatchLimit);
            });
            counted_ = true;
        }
        if (!counted_) {
            starts_.clear();
            int at = 0;
            for (QTextBlock block = viewer_->document()->begin();
                 block.isValid() && starts_.size() <= size_t(MatchLimit); at += block.length(), block = block.next()) {
                EachMatch(search_, block, at, at, at + block.length(), [&](int start, int) {
                    starts_.push_back(start);
                    return starts_.size() <= size_t(MatchLimit);
                });
            }
            counted_ = true;
        }
        const bool more = starts_.size() > size_t(MatchLimit);
        const auto end = starts_.begin() + std::min<qsizetype>(qsizetype(starts_.size()), MatchLimit);
        const auto at = std::lower_bound(starts_.begin(), end, current_.start);
        const QString total = more ? QStringLiteral("%1+").arg(MatchLimit) : QString::number(starts_.size());
        text = at != end && *at == current_.start ? QStringLiteral("%1 из %2").arg(at - starts_.begin() + 1).arg(total)
                                                  : total;
    }
    count_->setText(text);
    // Said by a screen reader while the focus stays in the field.
    vcl::SetAccessibleStatus(field_, text);
}

void TFindRow::Highlight()
{
    std::vector<vcl::TMemo::Mark> selections;
    if (!isHidden() && !search_.IsEmpty()) {
        // Only what is on screen, line by line as the viewer lays the text out: the part of a
        // long line that shows, and a match that begins above the screen and reaches into it.
        const QRect area = viewer_->viewport()->rect();
        const int reach = 2 * int(field_->text().size());
        QTextCharFormat match;
        match.setBackground(MatchColor);
        match.setForeground(Qt::black);
        QTextCharFormat current = match;
        current.setBackground(CurrentColor);
        // Each line's top is the one above's bottom: the viewer finds a line's place by
        // counting from the screen's first line, once for each line asked about.
        QAbstractTextDocumentLayout *lines = viewer_->document()->documentLayout();
        QTextBlock block = viewer_->FirstVisibleBlock();
        for (qreal next = block.isValid() ? viewer_->BlockRect(block).top() : 0; block.isValid();
             block = block.next()) {
            const qreal blockTop = next;
            if (blockTop >= area.height()) // a line from within the last row of pixels shows in it
                break;
            next += lines->blockBoundingRect(block).height(); // lays the line out, if it was not
            const QTextLayout *layout = block.layout();
            int first = -1, last = 0;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = blockTop + line.y();
                if (top + line.height() <= 0)
                    continue;
                if (top >= area.height())
                    break;
                if (first < 0)
                    first = line.textStart();
                last = line.textStart() + line.textLength();
            }
            if (first < 0)
                continue;
            const int at = block.position();
            EachMatch(search_, block, at, at + first - reach, at + last, [&](int start, int length) {
                if (start + length <= at + first)
                    return true;
                selections.push_back({start, length, start == current_.start ? current : match});
                return true;
            });
        }
    }
    viewer_->SetHighlights(std::move(selections));
}

void TFindRow::HighlightSoon()
{
    // Once the viewer has laid its text out again.
    if (!isHidden() && !search_.IsEmpty())
        QTimer::singleShot(0, this, &TFindRow::Highlight);
}

TFindRow::Match TFindRow::FirstFrom(int position, int until) const
{
    Match found;
    if (Folded()) {
        folded_.Each(search_, position, until, [&](const vcl::TTextSearch::Match &match) {
            found = {int(match.start), int(match.length)};
            return false;
        });
        return found;
    }
    if (folded_.IsBuilt() && !folded_.Anywhere(search_))
        return found;
    QTextBlock block = viewer_->document()->findBlock(position);
    for (int at = block.isValid() ? block.position() : 0; block.isValid() && at < until && !found.found();
         at += block.length(), block = block.next()) {
        EachMatch(search_, block, at, position, until, [&](int start, int length) {
            found = {start, length};
            return false;
        });
    }
    return found;
}

TFindRow::Match TFindRow::LastBefore(int position, int since) const
{
    if (Folded()) {
        const vcl::TTextSearch::Match match = folded_.Last(search_, position, since);
        return match.Found() ? Match{int(match.start), int(match.length)} : Match{};
    }
    if (folded_.IsBuilt() && !folded_.Anywhere(search_))
        return {};
    QTextDocument *document = viewer_->document();
    QTextBlock block = document->findBlock(position);
    if (!block.isValid())
        block = document->lastBlock();
    for (int at = block.position(); block.isValid() && at + block.length() > since;) {
        const vcl::TTextSearch::Match match = search_.Last(block.text(), position - at);
        if (match.Found() && at + match.start >= since)
            return {at + int(match.start), int(match.length)};
        block = block.previous();
        at -= block.isValid() ? block.length() : 0;
    }
    return {};
}

void TFindRow::Place()
{
    const int frame = viewer_->frameWidth();
    const int height = sizeHint().height();
    setGeometry(frame, viewer_->height() - frame - height, viewer_->viewport()->width(), height);
}

bool TFindRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewer_) {
        if (event->type() == QEvent::Resize && !isHidden()) {
            Place();
            HighlightSoon();
        }
        if (event->type() == QEvent::FontChange && !isHidden() && !search_.IsEmpty()) {
            // A zoom step keeps the current match on screen, if it was; seen before the viewer
            // lays its text out anew.
            const bool shown = current_.found()
                && viewer_->viewport()->rect().intersects(viewer_->LineRect(current_.start).toRect());
            QTimer::singleShot(0, this, [this, shown] {
                if (shown)
                    viewer_->ShowLine(current_.start);
                Highlight();
            });
        }
        return false;
    }
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            key->modifiers() & Qt::ShiftModifier ? Previous() : Next();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
    }
    return false;
}
