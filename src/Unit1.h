#pragma once
// The main window: search row, catalogue list, viewer and main menu.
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
    vcl::TFolderListing sectionListing_; // kept, so that every section reuses its buffers
};

extern TForm1 *Form1;

// The path behind each list line, relative to the catalogue folder, as the file system's
// bytes: "section//name" for a walkthrough, the bare name for a file lying in the catalogue
// itself. Line n of the list pairs with entry n; FileCount entries belong to the last scan.
extern std::vector<QByteArray> FilePaths;
extern int FileCount;
