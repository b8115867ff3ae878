#pragma once
// The controls of the platform layer that plain Qt widgets do not cover.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <QWidget>
#include <optional>
#include <vector>

namespace vcl {

class TStringList;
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
    void Add(QStringView line);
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
    // "<U+202E>"; so is a "<" that starts such a code. Other lines show as they are.
    static QString Shown(QStringView line);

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

// A multi-line text box. Its lines can be centred, and unless wantReturns is set it leaves
// Enter to the form, so the default button gets it. Ctrl+wheel zooms its text.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool wantReturns READ wantReturns WRITE setWantReturns)

public:
    explicit TMemo(QWidget *parent = nullptr);

    // Replaces the whole text with the list's lines and shows it from the first line. A text
    // with a "word" longer than LongestWord characters wraps anywhere: laying out such a word
    // at a word boundary costs time that grows with the square of its length. A text the
    // memory left cannot hold raises std::bad_alloc before the box is touched.
    void AssignLines(const TStringList &lines);
    static constexpr qsizetype LongestWord = 1000;

    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);
    bool wantReturns() const { return wantReturns_; }
    void setWantReturns(bool want) { wantReturns_ = want; }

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

    // What is on screen, for a row laid over the text: the first line of text shown, and a
    // line's rectangle in the text area (the line laid out, which costs nothing once it is).
    QTextBlock FirstVisibleBlock() const { return firstVisibleBlock(); }
    QRectF BlockRect(const QTextBlock &block) const { return blockBoundingGeometry(block).translated(contentOffset()); }
    // The screen line that holds a position of the text, in the text area, and scrolling the
    // least that brings it wholly on screen. Unlike cursorRect and ensureCursorVisible they
    // need no character positions within the line, which a long line pays for by analysing
    // the whole line again.
    QRectF LineRect(int position) const;
    void ShowLine(int position);
    // The caret (and the selection) put where the cursor is, and brought on screen: a line far
    // from the screen, where the caret would lay out every line from the screen to it first,
    // comes to the bottom from below and to the top from above, as the caret brings it; a line
    // near the screen is left to the caret.
    void Reach(const QTextCursor &cursor);

    // Marks over the text, drawn as the toolkit draws extra selections, after them the caret's
    // selection and then the caret. The toolkit draws every screen line of a line of text once
    // for each mark in it, so a screen of a long line marked in each of its screen lines costs
    // the square of its lines: in a line of at least LongLine characters the box draws each
    // mark that lies within one screen line itself, over the text drawn without it.
    struct Mark {
        int start = 0; // in the text, as a cursor's position
        int length = 0;
        QTextCharFormat format;
    };
    void SetHighlights(std::vector<Mark> marks);
    const std::vector<Mark> &Highlights() const { return highlights_; }

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void ZoomTo(int step);
    int BottomLine(QTextBlock block, QTextLine line) const; // the scroll that shows it at the bottom
    void KeepShownShaped();
    void PaintHighlights(QRect area);
    bool WithinAScreenLine(const Mark &mark) const;

    // A line at least this long lets go of its lines, not only of its shaped text, when it
    // leaves the screen: a megabyte's lines are worth laying out again.
    static constexpr int LongLine = 16384;

    bool wantReturns_ = true;
    int zoomStep_;                                    // into the steps
    std::optional<QFont> layoutFont_;                 // as the layout set it, kept at the first zoom
    int wheelTurned_ = 0;                             // eighths of a degree not yet zoomed by
    std::optional<QTextOption::WrapMode> layoutWrap_; // as the layout set it
    std::vector<Mark> highlights_;
    std::vector<Mark> drawn_; // those drawn by the box, in the text's order
};

// A picture drawn from a vector image at the screen's resolution, stretched to the box. A
// screen reader sees a graphic with the layout's accessible name, which it can press as a
// click.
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
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}

protected:
    void focusInEvent(QFocusEvent *event) override;
};

} // namespace vcl
