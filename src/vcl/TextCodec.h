#pragma once
// One rule turns bytes into text, for file names and file contents alike:
//  - a UTF-16 byte-order mark means UTF-16; the text ends at the first U+0000;
//  - otherwise the bytes end at the first NUL byte, a UTF-8 byte-order mark is dropped,
//    valid UTF-8 is read as UTF-8 and anything else as Windows-1251.
// The choice is made on the bytes that are kept, so bytes after a NUL never change the text.
// Only the first mark is dropped: a U+FEFF further on is part of the text.
#include <QByteArrayView>
#include <QString>

namespace vcl {

// reserve: extra characters of capacity to leave in the result, so that a caller can append
// that much without copying the text.
QString DecodeText(QByteArrayView bytes, qsizetype reserve = 0);

// Appends what DecodeText gives for bytes to text, growing it as a list grows: decoding many
// names into one buffer costs no allocation per name.
void AppendDecoded(QString &text, QByteArrayView bytes);

// Bytes that can be read twice: once to choose the encoding, once to decode, so that a large
// file never has to sit in memory whole next to its text.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual qsizetype Read(char *buffer, qsizetype size) = 0; // 0 at the end
    virtual void Rewind() = 0;
};

// The same text DecodeText gives for all of the source's bytes, read in chunks.
QString DecodeSource(TByteSource &source, qsizetype reserve = 0, qsizetype chunk = 1 << 16);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool IsValidUtf8(QByteArrayView bytes);

// Every byte becomes one character; the table comes from Qt's ICU codec. Bytes the code page
// leaves undefined map to the C1 control of the same number instead of being dropped.
QString DecodeWindows1251(QByteArrayView bytes, qsizetype reserve = 0);

} // namespace vcl
