#pragma once
// Folders and files by the file system's own bytes, so that names which are not UTF-8 are
// neither skipped nor garbled. QDir cannot do this: it drops such names.
#include <QByteArray>
#include <QString>

#include "vcl/TextCodec.h"

#include <vector>

namespace vcl {

// How a name is told apart from another name of its folder that would show exactly as it does.
enum class TTwin : quint8 {
    None,     // no such twin: shown as it is
    Composed, // not in composed form (NFC), while a twin is or has the same composed form: the
              // characters that composing would change are shown as codes
    EightBit, // read in an 8-bit code page, and a UTF-8 name reads exactly the same: its first letter
              // beyond ASCII is shown as a code
};

struct TSearchRec {
    QByteArray Bytes; // the name as the file system holds it
    QString Name;     // the same, decoded for display and matching
    TTwin Twin = TTwin::None;
};

// A folder's entries held in two buffers, one of their bytes and one of their decoded names,
// so that a folder of thousands of files costs no allocation per name. A listing read again
// for the next folder reuses its buffers.
class TFolderListing {
public:
    // The entries, "." and ".." included, in the order the file system gives them. False when
    // the folder cannot be opened for enumeration; the listing is then empty.
    bool Read(const QByteArray &path);
    // Drops every entry whose decoded name keep(name) refuses.
    template <class Keep> void Retain(Keep keep);
    // Sorts the entries as the catalogue's home file system lists them: case-insensitively,
    // ties by exact code points.
    void Sort();

    qsizetype Count() const { return qsizetype(entries_.size()); }
    QByteArrayView Bytes(qsizetype i) const
    {
        return QByteArrayView(bytes_).sliced(entries_[size_t(i)].bytes, entries_[size_t(i)].bytesLength);
    }
    QStringView Name(qsizetype i) const
    {
        return QStringView(names_).sliced(entries_[size_t(i)].name, entries_[size_t(i)].nameLength);
    }
    // Whether and how the name is told apart from another of the folder's (all of it, as read).
    TTwin Twin(qsizetype i) const { return entries_[size_t(i)].twin; }

private:
    struct Entry {
        qsizetype bytes, bytesLength, name, nameLength;
        bool eightBit;
        TTwin twin;
    };
    void FindTwins();
    struct Key {
        quint64 head;  // four units of the entry's sort key as one number
        quint32 index; // of the entry
    };
    bool SetHeads(Key *begin, Key *end, qsizetype depth) const;
    void SortKeys(Key *begin, Key *end, qsizetype depth);

    QByteArray bytes_;
    QString names_;
    std::vector<Entry> entries_;
    QString keys_; // sort keys, each at the offset of its entry's name
    std::vector<Key> order_;
    std::vector<Entry> sorted_;
};

template <class Keep> void TFolderListing::Retain(Keep keep)
{
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (keep(Name(qsizetype(i))))
            entries_[kept++] = entries_[i];
    entries_.resize(kept);
}

// The entries of a folder, "." and ".." included, sorted as TFolderListing::Sort does. False
// when the folder cannot be opened for enumeration.
bool ListFolder(const QByteArray &path, std::vector<TSearchRec> &entries);

// Whether path (links followed) is a folder; a failed query answers false.
bool IsFolder(const QByteArray &path);

// A regular file opened for reading without blocking or taking a terminal; anything else
// (missing, unreadable, a folder, FIFO, device or socket) raises EFOpenError(shownPath). It
// is read to its end whatever size it reports: files in /proc report 0, and a file may grow.
class TFileReader : public TByteSource {
public:
    TFileReader(const QByteArray &path, const QString &shownPath);
    ~TFileReader() override;
    TFileReader(const TFileReader &) = delete;
    TFileReader &operator=(const TFileReader &) = delete;

    qsizetype Read(char *buffer, qsizetype size) override;
    qint64 ReportedSize() const { return reportedSize_; }

private:
    int fd_;
    qint64 reportedSize_ = 0;
    QString shownPath_;
};

// A path for people: each component decoded on its own.
QString DecodePath(const QByteArray &path);

} // namespace vcl
