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

// Without surrogates UTF-16 order is code point order, and Qt's compare is much faster.
int Compare(QStringView a, QStringView b, bool plain)
{
    return plain ? a.compare(b) : CompareCodePoints(a, b);
}

// Sort keys of a whole folder, upper-cased character by character (1:1, as a case-insensitive
// file system compares names) into one buffer: no allocation per name.
void SortEntries(std::vector<TSearchRec> &entries)
{
    struct Key {
        qsizetype offset, length;
        bool plain; // neither the key nor the name holds a surrogate
        size_t index;
    };
    qsizetype total = 0;
    for (const TSearchRec &rec : entries)
        total += rec.Name.size();
    QString upper(total, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(upper.data());
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString &name = entries[i].Name;
        const qsizetype offset = out - reinterpret_cast<const char16_t *>(upper.constData());
        bool plain = true;
        for (const QChar c : name) {
            // Surrogates stay as they are: their pairs then still compare by code point.
            *out++ = c.isSurrogate() ? c.unicode() : char16_t(QChar::toUpper(c.unicode()));
            plain = plain && !c.isSurrogate();
        }
        keys.push_back({offset, name.size(), plain, i});
    }
    const QStringView all(upper);
    std::sort(keys.begin(), keys.end(), [&](const Key &l, const Key &r) {
        const bool plain = l.plain && r.plain;
        const int byKey = Compare(all.sliced(l.offset, l.length), all.sliced(r.offset, r.length), plain);
        return byKey != 0 ? byKey < 0 : Compare(entries[l.index].Name, entries[r.index].Name, plain) < 0;
    });
    std::vector<TSearchRec> sorted;
    sorted.reserve(entries.size());
    for (const Key &key : keys)
        sorted.push_back(std::move(entries[key.index]));
    entries = std::move(sorted);
}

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

void TFileReader::Rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        throw EFOpenError(shownPath_);
}

QByteArray ReadWholeFile(const QByteArray &path, const QString &shownPath)
{
    TFileReader file(path, shownPath);
    // The reported size is only a hint: files in /proc report 0, and a file may grow.
    QByteArray bytes(qsizetype(file.ReportedSize()) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (const qsizetype got = file.Read(bytes.data() + filled, bytes.size() - filled)) {
        filled += got;
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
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
