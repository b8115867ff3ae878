#pragma once
// The controls of the platform layer that plain Qt widgets do not cover.
#include "vcl/FileSystem.h"
#include "vcl/Memo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QWidget>

namespace vcl {

class TLineModel;

// A list of text lines with a fixed item height. Its Click event fires when the user clicks a
// line, drags the selection to another line, or moves it with the keyboard; never when the
// program selects a line.
// Lines added between BeginUpdate and EndUpdate reach the view in one batch. The lines are
// held in one buffer, which Clear keeps for the next lines.
class TListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit TListBox(QWidget *parent = nullptr);

    void Clear();
    void BeginUpdate() { ++updating_; }
    void Add(QStringView line, TTwin twin = TTwin::None);
    void EndUpdate();

    int Count() const;
    QStringList Items() const;
    int ItemIndex() const; // -1 when no line is selected
    void SetItemIndex(int index);

    int itemHeight() const { return itemHeight_; }
    void setItemHeight(int height);

    // A line as the list shows it: whole on its line, and unlike any other line. A character
    // that would act instead of showing (a control, a line or paragraph separator, a format
    // character such as a bidirectional control or a zero-width space) is shown as its code,
    // "<U+202E>"; so is a "<" that starts such a code. A name with a twin in its folder has
    // the characters shown as codes that twin says. Other lines show as they are.
    static QString Shown(QStringView line, TTwin twin = TTwin::None);

signals:
    void Click();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void AnnounceCurrent(); // tells a screen reader the current line has the focus

    TLineModel *model_;
    int pressedOn_ = -1;   // the selected line when the button went down
    bool clicked_ = false; // the view reported a click during this release
    int updating_ = 0;
    int itemHeight_ = 13;
};

// A picture drawn from a vector image at the screen's resolution, stretched to the box. A
// screen reader sees a graphic with the layout's accessible name, which it can press as a
// click. Tab reaches it, and Space or Enter there press it as a click does; the focus is
// drawn around it only while it has it.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)

public:
    explicit TImage(QWidget *parent = nullptr);
    QString picture() const { return picture_; }
    void setPicture(const QString &resource);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString picture_;
    bool pressed_ = false;
};

// A drop-down list whose selection adding entries leaves alone (a plain QComboBox selects the
// first entry added), and which drops down when the user types into it.
class TComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TComboBox(QWidget *parent = nullptr);
    void AddItem(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A one-line text field. Given the focus by Tab or a shortcut it selects its text, as a plain
// QLineEdit does, but only once a screen reader has been told the field has the focus: told of
// the caret first, the reader takes the field as already announced and never names it.
// A one-line field. A paste from another program (Ctrl+V, Shift+Insert, a middle click) never
// waits on that program: see Clipboard.h.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace vcl
