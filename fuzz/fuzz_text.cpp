// The walkthrough loader: bytes in, lines out. Checks properties, not just survival.
#include "Check.h"
#include "vcl/Classes.h"
#include "vcl/TextCodec.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class MemorySource : public vcl::TByteSource {
public:
    MemorySource(const char *data, qsizetype size) : data_(data), size_(size) {}
    qsizetype Read(char *buffer, qsizetype size) override
    {
        const qsizetype n = std::min(size, size_ - at_);
        if (n > 0)
            std::memcpy(buffer, data_ + at_, size_t(n));
        at_ += n;
        return n;
    }
    void Rewind() override { at_ = 0; }

private:
    const char *data_;
    qsizetype size_;
    qsizetype at_ = 0;
};


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = vcl::DecodeText(bytes);
    Check(!text.contains(QChar(u'\0')), "no NUL character in the text");

    // Reading in chunks of any size gives the same text as reading it whole.
    for (const qsizetype chunk : {4, 13, 4096}) {
        MemorySource source(bytes.data(), bytes.size());
        Check(vcl::DecodeSource(source, 1, chunk) == text, "chunked decoding equals whole decoding");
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

    // Valid UTF-8 before the first NUL, without a mark, reads as itself.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    const bool marked = kept.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!marked && vcl::IsValidUtf8(kept))
        Check(text.toUtf8() == kept, "valid UTF-8 decodes to itself");
    if (!marked && !vcl::IsValidUtf8(kept))
        Check(text.size() == kept.size(), "Windows-1251 gives one character a byte");
    return 0;
}
