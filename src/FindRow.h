#pragma once
// The find row of the main window's viewer: laid over the viewer's bottom edge, hidden until
// Ctrl+F or F3. It finds as the user types, from the viewer's current position; Enter and F3
// go to the next match, Shift+Enter and Shift+F3 to the previous one, wrapping at the ends.
// It finds the text as written (see TTextSearch: case ignored, "ё" as "е", every spelling of
// a letter). The matches on screen are highlighted, and they are counted up to MatchLimit,
// so a single letter in a huge text costs no more than that.
#include "vcl/TextSearch.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;

namespace vcl {
class TMemo;
class TFinder;
} // namespace vcl

class TFindRow : public QWidget {
    Q_OBJECT

public:
    explicit TFindRow(vcl::TMemo *viewer);

    static constexpr int MatchLimit = 1000;

    void Open();  // shows the row, or selects the field's text when it is shown
    void Close(); // hides the row; the viewer gets the focus
    void Next();
    void Previous();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    vcl::TFinder Finder() const;
    qsizetype End() const; // past the viewer's last position
    void FindFrom(qsizetype position);
    void TextEdited();
    void TextReplaced();
    void Select(vcl::TRange match);
    void Count();
    void Highlight();
    void Place();
    void FoldText(); // once a text, as the row opens on it

    vcl::TMemo *viewer_;
    QLineEdit *field_;
    QLabel *count_;
    vcl::TTextSearch search_;
    vcl::TRange current_;
    // The first MatchLimit + 1 matches of the search in the viewer's text, once counted.
    std::vector<qsizetype> starts_;
    bool counted_ = false;
    QString nowhere_; // a text found nowhere in the viewer's text: nor is any that begins with it
};
