// File names: the bytes the file system holds, decoded for display and matching.
#include "Check.h"
#include "vcl/FileSystem.h"
#include "vcl/TextCodec.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray name(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = vcl::DecodeText(name);
    Check(!shown.contains(QChar(u'\0')), "no NUL character in a name");
    Check(vcl::DecodeText(name) == shown, "decoding is repeatable");

    // Our validator agrees with Qt's own UTF-8 decoder on what is valid.
    const qsizetype nul = name.indexOf('\0');
    const QByteArray kept = nul < 0 ? name : name.left(nul);
    QStringDecoder qt(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString viaQt = qt.decode(kept);
    Check(vcl::IsValidUtf8(kept) == !qt.hasError(), "UTF-8 validity agrees with Qt");
    const bool marked = kept.startsWith("\xEF\xBB\xBF") || name.startsWith("\xFF\xFE") || name.startsWith("\xFE\xFF");
    if (!marked && vcl::IsValidUtf8(kept))
        Check(shown == viaQt && shown.toUtf8() == kept, "a valid UTF-8 name reads as itself");
    if (!marked && !vcl::IsValidUtf8(kept))
        Check(shown == vcl::DecodeWindows1251(kept), "any other name reads as Windows-1251");

    // Appending to a buffer that already holds text gives the same characters after it.
    QString buffer = QStringLiteral("prefix");
    vcl::AppendDecoded(buffer, name);
    Check(buffer == QStringLiteral("prefix") + shown, "appending decodes as DecodeText does");

    // A path shows each component decoded on its own, separators kept.
    const QString path = vcl::DecodePath(name);
    Check(path.count(QLatin1Char('/')) >= name.count('/'), "every separator survives");
    Check(!path.contains(QChar(u'\0')), "no NUL character in a path");
    return 0;
}
