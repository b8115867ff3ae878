#include "vcl/FileSystem.h"

#include "vcl/SysUtils.h"
#include "vcl/TextCodec.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {
namespace {

// UTF-16 compared in code point order: units from U+E000 up sort after surrogate pairs.
int CompareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = char16_t(x >= 0xE000 ? x - 0x800 : x + 0x2000);
            y = char16_t(y >= 0xE000 ? y - 0x800 : y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct Keyed {
    QString key; // upper case, as a case-insensitive file system compares names
    TSearchRec rec;
};

void SortEntries(std::vector<TSearchRec> &entries)
{
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (TSearchRec &rec : entries) {
        QString key = rec.Name.toUpper();
        keyed.push_back({std::move(key), std::move(rec)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &l, const Keyed &r) {
        const int byKey = CompareCodePoints(l.key, r.key);
        return byKey != 0 ? byKey < 0 : CompareCodePoints(l.rec.Name, r.rec.Name) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = std::move(keyed[i].rec);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool ListFolder(const QByteArray &path, std::vector<TSearchRec> &entries)
{
    entries.clear();
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir)) {
        QByteArray bytes(entry->d_name);
        QString name = DecodeText(bytes);
        entries.push_back({std::move(bytes), std::move(name)});
    }
    ::closedir(dir);
    SortEntries(entries);
    return true;
}

bool IsFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray ReadWholeFile(const QByteArray &path, const QString &shownPath)
{
    // Non-blocking, so that a FIFO cannot hang the open; only regular files are read.
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(shownPath);

    // The reported size is only a hint: files in /proc report 0, and a file may grow.
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError(shownPath);
        }
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

QString DecodePath(const QByteArray &path)
{
    QString shown;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = path.indexOf('/', start);
        shown += DecodeText(QByteArrayView(path).sliced(start, (slash < 0 ? path.size() : slash) - start));
        if (slash < 0)
            return shown;
        shown += QLatin1Char('/');
        start = slash + 1;
    }
}

} // namespace vcl
