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
// Two things not to break: line n of ListBox1 opens entry n of FilePaths, so every line the
// scan adds gets its entry in the same step (AddPath), a plain file in the catalogue itself
// too; and the list's order is FolderSort.cpp's, whose keys (code point order, upper-cased,
// big-endian, padded with 0) must stay in step with the comparison it replaces.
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
    void AnnounceCount();                // tells a screen reader how many lines a scan listed
    vcl::TFolderListing sectionListing_; // kept, so that every section reuses its buffers
};

extern TForm1 *Form1;

// The path behind each list line, relative to the catalogue folder, as the file system's
// bytes: "section//name" for a walkthrough, the bare name for a file lying in the catalogue
// itself. Line n of the list pairs with entry n; FileCount entries belong to the last scan.
extern std::vector<QByteArray> FilePaths;
extern int FileCount;
