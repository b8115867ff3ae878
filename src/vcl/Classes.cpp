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
        // The file is read once, so the text is what the file held while it was read, and
        // decoded with one character of room for the break that a last line may lack.
        QString text;
        {
            TFileReader file(path, shownPath);
            text = DecodeText(ReadText(file, file.ReportedSize()), 1);
        }
        SetText(std::move(text));
    } catch (const std::bad_alloc &) {
        throw EFOpenError(shownPath);
    } catch (const std::length_error &) {
        // A file that changes under the reader, or has no end, cannot be opened as it stands.
        throw EFOpenError(shownPath);
    }
}

void TStringList::SetText(QString text)
{
    if (text.contains(QLatin1Char('\r'))) {
        // Breaks only ever shrink, so they are rewritten in place.
        QChar *data = text.data();
        const qsizetype size = text.size();
        qsizetype out = 0;
        for (qsizetype in = 0; in < size; ++in) {
            if (data[in] == QLatin1Char('\r')) {
                data[out++] = QLatin1Char('\n');
                if (in + 1 < size && data[in + 1] == QLatin1Char('\n'))
                    ++in;
            } else {
                data[out++] = data[in];
            }
        }
        text.truncate(out);
    }
    if (!text.isEmpty() && text.back() != QLatin1Char('\n'))
        text.append(QLatin1Char('\n'));
    text_ = std::move(text);
}

qsizetype TStringList::Count() const
{
    return text_.count(QLatin1Char('\n'));
}

} // namespace vcl
