#include "vcl/StdCtrls.h"

#include "vcl/Accessibility.h"
#include "vcl/Clipboard.h"
#include "vcl/TextSearch.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

#include <algorithm>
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

// Characters that composing a name (NFC) changes: combining marks, and characters that compose
// to others on their own (the Kelvin sign to K).
bool Composes(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    const QString one = QString::fromUcs4(&c, 1);
    return one.normalized(QString::NormalizationForm_C) != one;
}

} // namespace

QString TListBox::Shown(QStringView line, TTwin twin)
{
    const auto at = [line](qsizetype i, qsizetype &length) { return CodePointAt(line, i, length); };
    // A "<" that starts a code is shown as a code itself, so no name can pass for another.
    const qsizetype beyondAscii = twin != TTwin::EightBit
        ? -1
        : std::find_if(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x80; }) - line.begin();
    const auto coded = [&](qsizetype i, char32_t c) {
        return Acts(c) || (c == u'<' && StartsCode(line, i)) || (twin == TTwin::Composed && Composes(c))
            || (twin == TTwin::EightBit && i == beyondAscii);
    };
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
        return TListBox::Shown(Line(index.row()), twins_[size_t(index.row())]);
    }

    QStringView Line(int row) const
    {
        const qsizetype begin = row > 0 ? ends_[size_t(row) - 1] : 0;
        return QStringView(text_).sliced(begin, ends_[size_t(row)] - begin);
    }
    void Append(QStringView line, TTwin twin)
    {
        text_.append(line);
        ends_.push_back(text_.size());
        twins_.push_back(twin);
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
        twins_.clear();
        shown_ = 0;
        endResetModel();
    }

private:
    QString text_;
    std::vector<qsizetype> ends_;
    std::vector<TTwin> twins_;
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

void TListBox::Add(QStringView line, TTwin twin)
{
    model_->Append(line, twin);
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

} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    InstallAccessible<TImage, TImageAccessible>();
    setFocusPolicy(Qt::TabFocus); // a click does not take the focus, as on a picture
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
    if (hasFocus()) {
        // A frame of the selection's colour: the style's focus rectangle would tint the picture.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void TImage::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TImage::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TImage::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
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

void TEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Paste && !isReadOnly() && PastesWithoutWaiting(false)) {
        event->accept();
        PasteLater(false, this, [this](const QString &text) { insert(text); });
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // As the toolkit pastes the primary selection on a middle click, without the wait.
    if (event->button() == Qt::MiddleButton && !isReadOnly() && PastesWithoutWaiting(true)) {
        event->accept();
        deselect();
        PasteLater(true, this, [this](const QString &text) { insert(text); });
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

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
