#include "vcl/FileSystem.h"

#include "vcl/SysUtils.h"
#include "vcl/TextCodec.h"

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
        AppendDecoded(names_, name);
        entries_.push_back({bytesAt, name.size(), nameAt, names_.size() - nameAt});
    }
    ::closedir(dir);
    return true;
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
        entries.push_back({listing.Bytes(i).toByteArray(), listing.Name(i).toString()});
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
