#include "vcl/Classes.h"

#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"
#include "vcl/TextCodec.h"

#include <new>
#include <stdexcept>

namespace vcl {

void TStringList::LoadFromFile(const QByteArray &path, const QString &shownPath)
{
    try {
        // The file is read once, so the text is what the file held while it was read: decoded
        // and cut into lines as it is read.
        TFileReader file(path, shownPath);
        TLoadedText loaded = LoadText(file, file.ReportedSize());
        text_ = std::move(loaded.text);
        starts_ = std::move(loaded.starts);
    } catch (const std::bad_alloc &) {
        throw EFOpenError(shownPath);
    } catch (const std::length_error &) {
        // A file that changes under the reader, or has no end, cannot be opened as it stands.
        throw EFOpenError(shownPath);
    }
}

void TStringList::SetText(QString text)
{
    TLoadedText cut = CutIntoLines(std::move(text));
    text_ = std::move(cut.text);
    starts_ = std::move(cut.starts);
}

void TStringList::Release(QString &text, std::vector<qsizetype> &starts)
{
    text = std::move(text_);
    starts = std::move(starts_);
    text_ = QString();
    starts_.assign(1, 0);
}

} // namespace vcl
