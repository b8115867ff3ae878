#pragma once
// Folders and files by the file system's own bytes, so that names which are not UTF-8 are
// neither skipped nor garbled. QDir cannot do this: it drops such names.
#include <QByteArray>
#include <QString>

#include "vcl/TextCodec.h"

#include <vector>

namespace vcl {

struct TSearchRec {
    QByteArray Bytes; // the name as the file system holds it
    QString Name;     // the same, decoded for display and matching
};

// The entries of a folder, "." and ".." included, sorted as the catalogue's home file system
// lists them: case-insensitively, ties by exact code points. False when the folder cannot be
// opened for enumeration.
bool ListFolder(const QByteArray &path, std::vector<TSearchRec> &entries);

// Whether path (links followed) is a folder; a failed query answers false.
bool IsFolder(const QByteArray &path);

// A regular file opened for reading without blocking or taking a terminal; anything else
// (missing, unreadable, a folder, FIFO, device or socket) raises EFOpenError(shownPath).
class TFileReader : public TByteSource {
public:
    TFileReader(const QByteArray &path, const QString &shownPath);
    ~TFileReader() override;
    TFileReader(const TFileReader &) = delete;
    TFileReader &operator=(const TFileReader &) = delete;

    qsizetype Read(char *buffer, qsizetype size) override;
    void Rewind() override;
    qint64 ReportedSize() const { return reportedSize_; }

private:
    int fd_;
    qint64 reportedSize_ = 0;
    QString shownPath_;
};

// The whole content of a regular file, read to its end whatever size it reports. Anything
// else (missing, unreadable, a folder, FIFO, device or socket) raises EFOpenError(shownPath).
QByteArray ReadWholeFile(const QByteArray &path, const QString &shownPath);

// A path for people: each component decoded on its own.
QString DecodePath(const QByteArray &path);

} // namespace vcl
