#include "FindRow.h"

#include "vcl/Accessibility.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

const QColor MatchColor(0xff, 0xee, 0x80);
const QColor CurrentColor(0xff, 0x96, 0x32);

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
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("FindClose"));
    close->setAutoRaise(true);
    // Its own picture, whatever icon theme the desktop has, and as tall as the field.
    close->setIcon(vcl::SvgIcon(QStringLiteral(":/close.svg")));
    close->setFixedSize(field_->sizeHint().height(), field_->sizeHint().height());
    close->setAccessibleName(QStringLiteral("Закрыть поиск"));
    close->setToolTip(close->accessibleName());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(next);
    layout->addWidget(previous);
    layout->addWidget(count_);
    layout->addWidget(close);

    connect(field_, &QLineEdit::textChanged, this, &TFindRow::TextEdited);
    connect(next, &QPushButton::clicked, this, &TFindRow::Next);
    connect(previous, &QPushButton::clicked, this, &TFindRow::Previous);
    connect(close, &QToolButton::clicked, this, &TFindRow::Close);
    connect(viewer_, &vcl::TMemo::TextChanged, this, &TFindRow::TextReplaced);
    connect(viewer_, &vcl::TMemo::ShownChanged, this, &TFindRow::Highlight);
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

vcl::TFinder TFindRow::Finder() const
{
    return vcl::TFinder(viewer_->Text(), search_);
}

qsizetype TFindRow::End() const
{
    return viewer_->Text().Size() + 1;
}

void TFindRow::FoldText()
{
    // A megabyte takes some milliseconds; a hundred, a moment.
    const vcl::TText &text = viewer_->Text();
    std::optional<vcl::TBusyCursor> busy;
    if (text.Size() > (1 << 20) && !text.Folded())
        busy.emplace();
    text.Fold();
}

void TFindRow::Open()
{
    if (isHidden()) {
        FoldText();
        show();
        Place();
        viewer_->ReserveBottom(height());
        FindFrom(viewer_->SelectionStart());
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
    const qsizetype from = viewer_->SelectionEnd();
    const vcl::TRange match = Finder().First(from, End());
    Select(match.Found() ? match : Finder().First(0, from));
}

void TFindRow::Previous()
{
    if (search_.IsEmpty())
        return;
    const qsizetype from = viewer_->SelectionStart();
    const vcl::TRange match = Finder().Last(from, 0);
    Select(match.Found() ? match : Finder().Last(End(), from));
}

void TFindRow::TextEdited()
{
    const QString text = field_->text();
    search_ = vcl::TTextSearch(text);
    counted_ = false;
    // Typing on after a text that is not there: a longer one is nowhere either, with no need to
    // look through the whole text again.
    if (vcl::TTextSearch::StillNowhere(nowhere_, text)) {
        Select({});
        return;
    }
    FindFrom(viewer_->SelectionStart());
}

void TFindRow::TextReplaced()
{
    counted_ = false;
    nowhere_.clear();
    if (!isHidden()) {
        FoldText();
        FindFrom(0);
    }
}

void TFindRow::FindFrom(qsizetype position)
{
    if (search_.IsEmpty()) {
        viewer_->Select(viewer_->Position(), viewer_->Position());
        current_ = {};
        count_->clear();
        vcl::SetAccessibleStatus(field_, QString());
        Highlight();
        return;
    }
    const vcl::TRange match = Finder().First(position, End());
    Select(match.Found() ? match : Finder().First(0, position));
}

void TFindRow::Select(vcl::TRange match)
{
    current_ = match;
    if (match.Found()) {
        viewer_->Select(match.start, match.start + match.length); // brings it on screen
    } else {
        // Nothing is selected that does not match; the viewer stays where it was.
        viewer_->Select(viewer_->SelectionStart(), viewer_->SelectionStart());
    }
    Count();
    Highlight();
}

void TFindRow::Count()
{
    QString text = QStringLiteral("Не найдено");
    if (!current_.Found()) {
        nowhere_ = field_->text();
    } else {
        if (!counted_) {
            starts_.clear();
            Finder().Each(0, End(), [&](const vcl::TRange &match) {
                starts_.push_back(match.start);
                return starts_.size() <= size_t(MatchLimit);
            });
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
    std::vector<vcl::TMemo::Highlight> highlights;
    if (!isHidden() && !search_.IsEmpty()) {
        // Only what is on screen: a match that begins above the screen and reaches into it too.
        const vcl::TRange shown = viewer_->Shown();
        const qsizetype reach = 2 * field_->text().size();
        Finder().Each(std::max<qsizetype>(shown.start - reach, 0), shown.End(), [&](const vcl::TRange &match) {
            if (match.start + match.length > shown.start)
                highlights.push_back(
                    {match, match.start == current_.start ? CurrentColor : MatchColor, QBrush(Qt::black)});
            return true;
        });
    }
    viewer_->SetHighlights(std::move(highlights));
}

void TFindRow::Place()
{
    // Over the viewer's bottom edge, as wide as its text area and where that starts, whatever
    // margins the viewer keeps on its left and right.
    const int frame = viewer_->frameWidth();
    const int height = sizeHint().height();
    const QRect text = viewer_->viewport()->geometry();
    setGeometry(text.left(), viewer_->height() - frame - height, text.width(), height);
}

// Esc on any of the row's own controls closes it; outside the row it keeps its meaning.
void TFindRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFindRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewer_) {
        if (event->type() == QEvent::Resize && !isHidden())
            Place();
        if (event->type() == QEvent::FontChange && !isHidden() && current_.Found()) {
            // A zoom step keeps the current match on screen, if it was; seen before the viewer
            // lays its text out anew.
            const bool shown = viewer_->viewport()->rect().intersects(viewer_->LineRect(current_.start).toRect());
            if (shown)
                QTimer::singleShot(0, this, [this] { viewer_->ShowPosition(current_.start); });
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
