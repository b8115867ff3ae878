#include "vcl/FileSystem.h"

#include "vcl/SysUtils.h"
#include "vcl/TextCodec.h"

#include <QHash>
#include <QMultiHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

bool TFolderListing::Read(const QByteArray &path)
{
    bytes_.resize(0);
    names_.resize(0);
    entries_.clear();
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        const qsizetype bytesAt = bytes_.size(), nameAt = names_.size();
        bytes_.resize(bytesAt + name.size());
        std::memcpy(bytes_.data() + bytesAt, name.data(), size_t(name.size()));
        const bool eightBit = AppendDecoded(names_, name);
        entries_.push_back({bytesAt, name.size(), nameAt, names_.size() - nameAt, eightBit, TTwin::None});
    }
    ::closedir(dir);
    FindTwins();
    return true;
}

void TFolderListing::FindTwins()
{
    // Names read in different code pages can read alike: such names are read as Windows-1251,
    // under which different bytes never read alike, until no two 8-bit names do.
    for (bool alike = true; alike;) {
        alike = false;
        QHash<QStringView, qsizetype> eightBit;
        for (qsizetype i = 0; i < Count(); ++i) {
            if (!entries_[size_t(i)].eightBit)
                continue;
            const auto other = eightBit.constFind(Name(i));
            if (other == eightBit.cend()) {
                eightBit.insert(Name(i), i);
                continue;
            }
            for (const qsizetype j : {i, other.value()}) {
                const Entry &entry = entries_[size_t(j)];
                Decode8Bit(Bytes(j), TCodePage::Windows1251, names_.data() + entry.name);
            }
            alike = true;
            break;
        }
    }

    // Only a name beyond ASCII can pass for another: one not in composed form, or one read in an
    // 8-bit code page (a name of bytes that are not UTF-8). Most folders hold neither.
    const auto composed = [this](qsizetype i) {
        const QStringView name = Name(i);
        return QString::fromRawData(name.data(), name.size()).normalized(QString::NormalizationForm_C);
    };
    // Letters below U+0300 and Cyrillic letters are composed whatever follows them but a
    // combining mark: most names need no look-up in the composing tables.
    const auto surelyComposed = [](QStringView name) {
        return std::all_of(name.begin(), name.end(),
            [](QChar c) { return c.unicode() < 0x300 || (c.unicode() >= 0x400 && c.unicode() < 0x483); });
    };
    std::vector<qsizetype> suspects;
    for (qsizetype i = 0; i < Count(); ++i) {
        const QStringView name = Name(i);
        const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii && (entries_[size_t(i)].eightBit || (!surelyComposed(name) && composed(i) != name)))
            suspects.push_back(i);
    }
    if (suspects.empty())
        return;
    QMultiHash<QString, qsizetype> byComposed;
    byComposed.reserve(Count());
    for (qsizetype i = 0; i < Count(); ++i)
        byComposed.insert(composed(i), i);
    for (const qsizetype i : suspects) {
        Entry &entry = entries_[size_t(i)];
        const QStringView name = Name(i);
        const QString key = composed(i);
        for (auto twin = byComposed.constFind(key); twin != byComposed.cend() && twin.key() == key; ++twin) {
            if (*twin == i)
                continue;
            if (key != name)
                entry.twin = TTwin::Composed;
            else if (entry.eightBit && !entries_[size_t(*twin)].eightBit && Name(*twin) == name)
                entry.twin = TTwin::EightBit;
        }
    }
}

bool ListFolder(const QByteArray &path, std::vector<TSearchRec> &entries)
{
    entries.clear();
    TFolderListing listing;
    if (!listing.Read(path))
        return false;
    listing.Sort();
    entries.reserve(size_t(listing.Count()));
    for (qsizetype i = 0; i < listing.Count(); ++i)
        entries.push_back({listing.Bytes(i).toByteArray(), listing.Name(i).toString(), listing.Twin(i)});
    return true;
}

bool IsFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

TFileReader::TFileReader(const QByteArray &path, const QString &shownPath)
    : fd_(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)), shownPath_(shownPath)
{
    // Non-blocking, so that a FIFO cannot hang the open; only regular files are read.
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0)
            ::close(fd_);
        throw EFOpenError(shownPath);
    }
    reportedSize_ = st.st_size;
}

TFileReader::~TFileReader()
{
    ::close(fd_);
}

qsizetype TFileReader::Read(char *buffer, qsizetype size)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size_t(size));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            throw EFOpenError(shownPath_);
    }
}

QString DecodePath(const QByteArray &path)
{
    QString shown;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = path.indexOf('/', start);
        shown += DecodeName(QByteArrayView(path).sliced(start, (slash < 0 ? path.size() : slash) - start));
        if (slash < 0)
            return shown;
        shown += QLatin1Char('/');
        start = slash + 1;
    }
}

} // namespace vcl
