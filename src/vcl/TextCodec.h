#pragma once
// Bytes become text by one rule:
//  - a walkthrough's text that starts with a UTF-16 byte-order mark is UTF-16 and ends at the
//    first U+0000; an odd last byte is shown as U+FFFD;
//  - anything else ends at the first NUL byte; a UTF-8 byte-order mark is dropped, valid UTF-8
//    is read as UTF-8, and so is UTF-8 whose last letter was cut short (that letter shown as
//    U+FFFD) when it holds a letter of more than one byte; after a UTF-8 byte-order mark the bytes are
//    UTF-8 whatever they hold (U+FFFD where they are not); anything else is 8-bit text in the
//    Cyrillic code page CodePageOf finds: KOI8-R, CP866 (IBM866), ISO-8859-5 or, whenever the
//    bytes do not plainly say another, Windows-1251.
// Only the first byte-order mark is dropped: a U+FEFF further on is part of the text.
// A file name is read by a stricter rule, so that two names never read alike by one code page:
// UTF-8 when all its bytes are (a byte-order mark at its start is its first character, U+FEFF), 8-bit in
// the code page CodePageOf finds for the name alone otherwise.
// It is never UTF-16: "яю" in Windows-1251 are the bytes of a UTF-16 byte-order mark.
// The choice is made on the bytes that are kept, so bytes after the end never change the text.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace vcl {

// A walkthrough is UTF-16 after its byte-order mark, or else bytes: UTF-8 or an 8-bit code page.
enum class TTextEncoding { Utf8OrCodePage, Utf16LE, Utf16BE };

// What a walkthrough's first bytes (two are enough) say about how it is to be read.
TTextEncoding TextEncodingOf(QByteArrayView head);

// The Cyrillic 8-bit code pages, each one character a byte, in one table: the name here, the
// toolkit's codec, the name the charset detector (uchardet) gives it, and the name people
// know it by. A code page is added here; the decoding tables, the detector's answers, the
// tests' and the fuzzers' lists and the bench's columns all come from this table. The first
// is the one an unsure text is read in.
#define KESTRUNE_CODE_PAGES(X)                                                                                         \
    X(Windows1251, "windows-1251", "WINDOWS-1251", "Windows-1251")                                                     \
    X(Koi8R, "KOI8-R", "KOI8-R", "KOI8-R")                                                                             \
    X(Ibm866, "IBM866", "IBM866", "CP866")                                                                             \
    X(Iso8859_5, "ISO-8859-5", "ISO-8859-5", "ISO-8859-5")

enum class TCodePage {
#define KESTRUNE_CODE_PAGE_NAME(name, codec, detector, known) name,
    KESTRUNE_CODE_PAGES(KESTRUNE_CODE_PAGE_NAME)
#undef KESTRUNE_CODE_PAGE_NAME
};

struct TCodePageRow {
    TCodePage page;
    const char *codec;    // QStringDecoder's name
    const char *detector; // uchardet's
    const char *known;    // for people
};
inline constexpr TCodePageRow CodePages[] = {
#define KESTRUNE_CODE_PAGE_ROW(name, codec, detector, known) {TCodePage::name, codec, detector, known},
    KESTRUNE_CODE_PAGES(KESTRUNE_CODE_PAGE_ROW)
#undef KESTRUNE_CODE_PAGE_ROW
};
inline constexpr size_t CodePageCount = sizeof(CodePages) / sizeof(CodePages[0]);
static_assert(CodePages[0].page == TCodePage::Windows1251, "an unsure text reads in Windows-1251");
inline const TCodePageRow &RowOf(TCodePage page)
{
    return CodePages[size_t(page)];
}

// The code page 8-bit bytes are in, judged from CodePageSample bytes from the first one beyond
// ASCII by how naturally they read in each code page (CodePageScore: how Russian letters
// follow each other), and by what the charset detector (uchardet) answers. The detector's
// page is taken where it reads at least as naturally as any, the best reading where it is
// natural and better than Windows-1251's; below LettersToTrust bytes beyond ASCII, where both
// are easily fooled, only the detector's page that reads strictly better. Windows-1251
// otherwise.
TCodePage CodePageOf(QByteArrayView bytes);
constexpr qsizetype CodePageSample = qsizetype(32) << 10;
constexpr qsizetype LettersToTrust = 30;
// How naturally bytes read in a code page: for each two Russian letters in a row, how much
// more often the second follows the first than chance would have it (LetterPairWeight, -5 to
// 5); less three for each capital right after a small letter, and two for each byte beyond
// ASCII that is no Russian letter. Above 0 for Russian text, below for letters at random.
qsizetype CodePageScore(QByteArrayView bytes, TCodePage page);
// log2 of how much more often a Russian letter follows another than one pair in 1024 would,
// rounded and held to -5..5; case and "ё" folded. 0 for anything that is not two such letters.
int LetterPairWeight(QChar first, QChar second);
// Writes the bytes in page into out, one character a byte.
void Decode8Bit(QByteArrayView bytes, TCodePage page, QChar *out);

// A file name as text.
QString DecodeName(QByteArrayView bytes);
// Appends what DecodeName gives for bytes to text, growing it as a list grows: decoding many
// names into one buffer costs no allocation per name. True when the name was read as 8-bit
// text in a code page, false when as UTF-8.
bool AppendDecoded(QString &text, QByteArrayView bytes);

// A walkthrough's text. reserve: extra characters of capacity to leave in the result, so that
// a caller can append that much without copying the text.
QString DecodeText(QByteArrayView bytes, qsizetype reserve = 0);

// Bytes read once, in order, a piece at a time.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual qsizetype Read(char *buffer, qsizetype size) = 0; // 0 at the end
};

// A walkthrough's bytes up to where its text ends (the first NUL byte, or the first U+0000
// after a UTF-16 byte-order mark), read once: a file that changes meanwhile is decoded from the bytes that
// were read, and nothing after the end is read. sizeHint is the size the source claims; it
// saves growing the buffer, and bounds the reading: a source that goes on well past it
// (GrowthAllowed) is changing faster than it is read, or has no end, and raises
// std::length_error.
QByteArray ReadText(TByteSource &source, qint64 sizeHint = 0, qsizetype chunk = 1 << 16);
// How far past its claimed size a file may grow while it is read: a quarter more, and at least
// 16 MB, which a file of the system's that claims no size (under /proc) stays within.
qint64 GrowthAllowed(qint64 sizeHint);

// A walkthrough's text as the viewer holds it: decoded by the rule above, every break made one
// '\n' (CR LF is one break, any other CR or LF one each), a last line without a break given
// one, and where each line starts (0, and the place after each '\n').
struct TLoadedText {
    QString text;
    std::vector<qsizetype> starts;
};
// The same text as DecodeText(ReadText(source, sizeHint)) with its breaks so made, in one pass:
// each piece read is decoded straight into the text, its breaks noted as it goes, and no copy
// of the file's bytes is kept. A text that turns out not to be UTF-8 after a UTF-8 start is
// decoded again from what was decoded of it (only such a text pays for that). Raises what
// ReadText raises, and std::bad_alloc where the text cannot be held.
TLoadedText LoadText(TByteSource &source, qint64 sizeHint = 0, qsizetype chunk = qsizetype(1) << 18);
// Makes a decoded text's breaks one '\n' each, gives its last line a break, and finds its lines.
TLoadedText CutIntoLines(QString text);

} // namespace vcl
