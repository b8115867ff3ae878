#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

#include "BuildSettings.h"
#include "FindRow.h"
#include "vcl/Accessibility.h"
#include "vcl/Classes.h"
#include "vcl/ShellApi.h"

#include <cstring>
#include <new>
#include <optional>

TForm1 *Form1 = nullptr;

namespace {

const QByteArray CatalogueFolder = QByteArrayLiteral("files");

// Names count characters, not UTF-16 units.
bool IsLongEnough(QStringView name)
{
    if (name.size() >= 6) // two units a character at most
        return true;
    qsizetype characters = 0;
    for (const QChar c : name)
        if (!c.isLowSurrogate())
            ++characters;
    return characters >= 3;
}

} // namespace

TForm1::TForm1(QWidget *parent) : vcl::TForm(parent)
{
    setupUi(this);
    InitLayout();
    Memo1->AddZoomKeys();
    new TFindRow(Memo1);
    // A zoom step shows only in the text; a screen reader is told it.
    connect(Memo1, &vcl::TMemo::Zoomed, this, [](int zoom, bool atLimit) {
        const QString percent = QStringLiteral("%1%").arg(zoom);
        if (!atLimit)
            vcl::Announce(percent);
        else
            vcl::Announce(percent
                + (zoom > 100 ? QStringLiteral(", наибольший масштаб") : QStringLiteral(", наименьший масштаб")));
    });
}

void TForm1::AnnounceCount()
{
    // What a search found shows only in the list; a screen reader is told how many lines it holds.
    vcl::Announce(QStringLiteral("Найдено: %1").arg(ListBox1->Count()));
}

void TForm1::ClearLines()
{
    ListBox1->Clear();
    FileCount = 0;
}

void TForm1::AddLine(QStringView line, vcl::TTwin twin, QByteArrayView section, QByteArrayView name)
{
    ListBox1->Add(line, twin);
    // The entry is written in place: a later scan reuses its storage.
    if (size_t(FileCount) == FilePaths.size())
        FilePaths.emplace_back();
    QByteArray &path = FilePaths[size_t(FileCount++)];
    const QByteArrayView separator = section.isEmpty() ? QByteArrayView() : QByteArrayView("//");
    path.resize(section.size() + separator.size() + name.size());
    char *out = path.data();
    for (const QByteArrayView part : {section, separator, name}) {
        if (!part.isEmpty())
            std::memcpy(out, part.data(), size_t(part.size()));
        out += part.size();
    }
}

QByteArray TForm1::PathOf(int line) const
{
    Q_ASSERT_X(FileCount == ListBox1->Count(), "TForm1::PathOf", "a line was added without its path");
    return line >= 0 && line < FileCount ? FilePaths[size_t(line)] : QByteArray();
}

void TForm1::FormCreate()
{
    ScanCatalogue();
}

void TForm1::ScanCatalogue()
{
    // Over the whole scan: on a slow file system listing the catalogue itself can take long.
    std::optional<vcl::TBusyCursor> busy(std::in_place);
    std::vector<vcl::TSearchRec> entries;
    if (!vcl::ListFolder(CatalogueFolder, entries)) {
        busy.reset();
        vcl::ShowMessage(QStringLiteral("Невозможно открыть папку files"));
        vcl::Application->Halt(1);
    }
    ClearLines();
    ListBox1->BeginUpdate();
    const bool filling = ComboBox1->count() == 0;
    for (const vcl::TSearchRec &entry : entries) {
        if (!IsLongEnough(entry.Name))
            continue;
        if (vcl::IsFolder(CatalogueFolder + "//" + entry.Bytes)) {
            if (filling)
                ComboBox1->AddItem(entry.Name);
            if (ComboBox1->currentIndex() < 0 || entry.Name.contains(ComboBox1->currentText()))
                ScanSection(entry);
        } else {
            // Listed whatever the search; its own path keeps every later line paired.
            AddLine(entry.Name, entry.Twin, {}, entry.Bytes);
        }
    }
    ListBox1->EndUpdate();
}

void TForm1::ScanSection(const vcl::TSearchRec &section)
{
    if (!sectionListing_.Read(CatalogueFolder + "//" + section.Bytes))
        return;
    const QString search = Edit1->text();
    // Matching before sorting leaves a search only its matches to sort.
    sectionListing_.Retain(
        [&](QStringView name) { return IsLongEnough(name) && (search.isEmpty() || name.contains(search)); });
    sectionListing_.Sort();
    for (qsizetype i = 0; i < sectionListing_.Count(); ++i) {
        AddLine(sectionListing_.Name(i), sectionListing_.Twin(i), section.Bytes, sectionListing_.Bytes(i));
    }
}

void TForm1::BitBtn1Click()
{
    ScanCatalogue();
    AnnounceCount();
}

void TForm1::BitBtn2Click()
{
    Edit1->clear();
    BitBtn1Click();
}

void TForm1::ComboBox1Change()
{
    ScanCatalogue();
    AnnounceCount();
}

void TForm1::ListBox1Click()
{
    const QByteArray entry = PathOf(ListBox1->ItemIndex());
    if (entry.isEmpty())
        return;
    const QByteArray path = CatalogueFolder + '/' + entry;
    const QString shownPath = vcl::DecodePath(path);
    const vcl::TBusyCursor busy; // back before an error is shown
    vcl::TStringList lines;
    lines.LoadFromFile(path, shownPath); // running out of memory here is already the open error
    try {
        Memo1->AssignLines(lines);
    } catch (const std::bad_alloc &) {
        // A text too large for the memory left to show is one that cannot be opened.
        throw vcl::EFOpenError(shownPath);
    }
}

void TForm1::N3Click()
{
    vcl::Application->Minimize();
}

void TForm1::N4Click()
{
    vcl::Application->Terminate();
}

void TForm1::N6Click()
{
    vcl::ShellOpen(QStringLiteral("http://" KESTRUNE_SITE_HOST "/soft/kestrune-solutions.html"));
}

void TForm1::N9Click()
{
    Form5->ShowModal();
}

void TForm1::N7Click()
{
    Form2->ShowModal();
}

void TForm1::N8Click()
{
    Form3->ShowModal();
}

void TForm1::N5Click()
{
    Form4->ShowModal();
}
