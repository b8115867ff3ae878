#include "vcl/StdCtrls.h"

#include "vcl/Classes.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTextOption>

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

} // namespace

// ---- TListBox ----

TListBox::TListBox(QWidget *parent) : QListView(parent), model_(new QStringListModel(this))
{
    setModel(model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new FixedHeightDelegate(this));
    connect(this, &QAbstractItemView::clicked, this, &TListBox::Click);
}

void TListBox::Clear()
{
    pending_.clear();
    model_->setStringList({});
}

void TListBox::Add(const QString &line)
{
    if (updating_ > 0) {
        pending_.append(line);
        return;
    }
    const int row = model_->rowCount();
    model_->insertRows(row, 1);
    model_->setData(model_->index(row), line);
}

void TListBox::EndUpdate()
{
    if (updating_ == 0 || --updating_ > 0 || pending_.isEmpty())
        return;
    if (model_->rowCount() == 0) {
        model_->setStringList(pending_);
    } else {
        model_->setStringList(model_->stringList() + pending_);
    }
    pending_.clear();
}

int TListBox::Count() const
{
    return model_->rowCount();
}

QString TListBox::Item(int index) const
{
    return model_->index(index).data().toString();
}

QStringList TListBox::Items() const
{
    return model_->stringList();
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

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = ItemIndex();
    QListView::keyPressEvent(event);
    if (ItemIndex() != before && ItemIndex() >= 0)
        emit Click();
}

// ---- TMemo ----

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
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

} // namespace

void TMemo::AssignLines(const TStringList &lines)
{
    if (!layoutWrap_)
        layoutWrap_ = wordWrapMode();
    const QString &text = lines.Text();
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

// ---- TImage ----

TImage::TImage(QWidget *parent) : QWidget(parent) {}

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

} // namespace vcl
