// The walkthrough loader: bytes in, lines out. Checks properties, not just survival.
#include "ByteSource.h"
#include "Check.h"
#include "Reference.h"
#include "vcl/Classes.h"
#include "vcl/TextCodec.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = vcl::DecodeText(bytes);
    Check(!text.contains(QChar(u'\0')), "no NUL character in the text");

    // Reading in chunks of any size, whatever size the file claims, gives the same text as
    // decoding the bytes whole.
    for (const qsizetype chunk : {4, 13, 4096}) {
        MemorySource source(bytes.toByteArray());
        const qint64 hint = chunk == 13 ? 0 : bytes.size();
        Check(vcl::DecodeText(vcl::ReadText(source, hint, chunk)) == text, "chunked reading equals whole decoding");
    }
    // The open's one pass holds what decoding whole and then cutting into lines gives.
    const vcl::TLoadedText whole = vcl::CutIntoLines(text);
    for (const qsizetype chunk : {4, 7, 4096}) {
        MemorySource source(bytes.toByteArray());
        const vcl::TLoadedText loaded = vcl::LoadText(source, chunk == 7 ? 0 : bytes.size(), chunk);
        Check(loaded.text == whole.text, "one pass reads as whole decoding");
        Check(loaded.starts == whole.starts, "one pass finds the same lines");
    }

    // After a UTF-16 byte-order mark: units up to the first U+0000, and an odd last byte as U+FFFD.
    const bool little = bytes.startsWith("\xFF\xFE"), big = bytes.startsWith("\xFE\xFF");
    if (little || big) {
        const QByteArrayView units = bytes.sliced(2);
        // ConvertInitialBom: a second mark is text, and Qt would drop it.
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString expected = decoder.decode(units.first(units.size() & ~qsizetype(1)));
        const qsizetype end = expected.indexOf(QChar(u'\0'));
        if (end >= 0)
            expected.truncate(end);
        else if (units.size() % 2 != 0)
            expected += QChar::ReplacementCharacter;
        Check(text == expected, "UTF-16 ends at U+0000 and shows an odd byte as U+FFFD");
    } else {
        Check(text == EightBitReference(bytes), "8-bit text reads by the 8-bit rule");
    }

    // The lines joined with breaks give back the text, every CR LF, CR or LF one break.
    vcl::TStringList lines;
    lines.SetText(text);
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!normalised.isEmpty() && !normalised.endsWith(QLatin1Char('\n')))
        normalised += QLatin1Char('\n');
    Check(lines.Text() == normalised, "lines joined give back the text");
    Check(lines.Count() == normalised.count(QLatin1Char('\n')), "one line per break");
    Check(!lines.Text().contains(QChar(u'\0')), "no NUL character in the lines");

    return 0;
}
