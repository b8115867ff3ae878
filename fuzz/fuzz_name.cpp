// File names: the bytes the file system holds, decoded for display and matching.
#include "Check.h"
#include "Reference.h"
#include "vcl/FileSystem.h"
#include "vcl/TextCodec.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray name(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = vcl::DecodeName(name);
    Check(!shown.contains(QChar(u'\0')), "no NUL character in a name");
    // Never UTF-16, whatever the first bytes; UTF-8 whole, or 8-bit in its Cyrillic code page.
    Check(shown == NameReference(name), "a name reads as whole UTF-8 or in its code page");

    // Appending to a buffer that already holds text gives the same characters after it.
    QString buffer = QStringLiteral("prefix");
    const bool eightBit = vcl::AppendDecoded(buffer, name);
    Check(buffer == QStringLiteral("prefix") + shown, "appending decodes as DecodeName does");
    const qsizetype nul = name.indexOf('\0');
    Check(eightBit == !ValidUtf8(QByteArrayView(name).first(nul < 0 ? name.size() : nul)),
        "a name is said to be 8-bit exactly when it is not UTF-8");

    // A path shows each component decoded on its own, separators kept.
    const QString path = vcl::DecodePath(name);
    Check(path.count(QLatin1Char('/')) == name.count('/'), "every separator survives, none is made");
    Check(!path.contains(QChar(u'\0')), "no NUL character in a path");
    return 0;
}
