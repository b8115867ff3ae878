#pragma once
// The main window: search row, catalogue list, viewer and main menu.
//
// The names are the form designer's; what each is on screen:
//   Label1, Edit1      "Поиск:" and the search field
//   BitBtn1Click       the green tick (or Enter anywhere outside the find row): ScanCatalogue
//   BitBtn2Click       the red sign (or Esc outside the find row): clears Edit1, then scans
//   Label2, ComboBox1  "Разделы:" and the section chooser, both hidden; ComboBox1Change scans
//   ListBox1Click      a line of the list chosen: opens its walkthrough into Memo1
//   Memo1              the viewer, with its find row (FindRow.h) and zoom
//   N1: N3Click, N4Click                          Файл ▸ Свернуть, Выход
//   N2: N6Click, N9Click, N7Click, N8Click, N5Click
//                      Справка ▸ Сайт программы, Благодарности → Form5, Внимание! → Form2,
//                      История версий → Form3, О программе → Form4
// Every line of ListBox1 has its path in FilePaths, added with it by AddLine and read by
// PathOf; nothing else touches the two. The list's order is FolderSort.cpp's, whose keys
// (code point order, upper-cased, big-endian, padded with 0) must stay in step with the
// comparison it replaces.
#include "vcl/FileSystem.h"
#include "vcl/Forms.h"

#include "ui_TForm1.h"

#include <QByteArray>

#include <vector>

class TForm1 : public vcl::TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // Rebuilds the list from the catalogue folder, filtered by the search text.
    void ScanCatalogue();
    // Appends a section's walkthroughs that match the search text.
    void ScanSection(const vcl::TSearchRec &section);
    // The path behind a line of the list, relative to the catalogue folder, as the file
    // system's bytes: "section//name" for a walkthrough, the bare name for a file lying in the
    // catalogue itself. Empty for a number that is no line.
    QByteArray PathOf(int line) const;

public slots:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
    void ComboBox1Change();
    void ListBox1Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();

private:
    // The list's lines and the path table change only together, here.
    void ClearLines();
    void AddLine(QStringView line, vcl::TTwin twin, QByteArrayView section, QByteArrayView name);
    void AnnounceCount();                // tells a screen reader how many lines a scan listed
    vcl::TFolderListing sectionListing_; // kept, so that every section reuses its buffers

    // Entry n is the path of line n; FileCount entries belong to the last scan, and the
    // entries past them keep their storage for the next one.
    std::vector<QByteArray> FilePaths = std::vector<QByteArray>(1000);
    int FileCount = 0;
};

extern TForm1 *Form1;
