/*
 * Builds and removes trees of folders, files, links and FIFOs with system calls on byte paths, and
 * records a tree's state for comparison. The constructor makes a temporary folder the working
 * directory, so relative paths given to the fixture land there. Results of the building steps pass
 * through Check, which warns on failure. BuildTree turns a one-string description into calls of
 * Folder and File.
 */
#include "Catalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

CatalogueFixture::CatalogueFixture()
{
    char buffer[4096];
    previous_ = ::getcwd(buffer, sizeof buffer);
    ready_ = dir_.isValid() && QDir::setCurrent(dir_.path());
    if (!ready_)
        qWarning("cannot make or enter a temporary folder");
}

namespace {

// Reports a failed step of building a fixture where the test can see it, and says so.
bool Check(bool done, const char *step, const QByteArray &path)
{
    if (!done)
        qWarning("fixture: cannot %s %s: %s", step, path.constData(), std::strerror(errno));
    return done;
}

} // namespace

namespace {

// The walks that remove must pass FTW_DEPTH: a folder then comes after its entries, as FTW_DP,
// when rmdir can succeed. A non-zero result stops the walk and becomes nftw's own result, which
// Remove checks.
int RemoveEntry(const char *path, const struct stat *, int kind, struct FTW *)
{
    return kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

// nftw hands its callback no argument of the caller's, so Record finds its output here. It is set
// only during Snapshot's walk, so two snapshots cannot run at once.
QByteArray *snapshot = nullptr;

int Record(const char *path, const struct stat *st, int, struct FTW *)
{
    QByteArray content;
    // Opening a FIFO for reading would block until a writer came, so entries other than regular
    // files are recorded without a hash.
    if (S_ISREG(st->st_mode)) {
        QFile file(QFile::decodeName(path));
        if (file.open(QIODevice::ReadOnly))
            content = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    *snapshot += QByteArray(path) + ' ' + QByteArray::number(st->st_mode, 8) + ' '
        + QByteArray::number(qint64(st->st_size)) + ' ' + QByteArray::number(qint64(st->st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(st->st_mtim.tv_nsec)) + ' ' + content + '\n';
    return 0;
}

} // namespace

QByteArray Snapshot(const QByteArray &root)
{
    QByteArray result;
    snapshot = &result;
    ::nftw(root.constData(), Record, 16, FTW_PHYS);
    snapshot = nullptr;
    return result;
}

CatalogueFixture::~CatalogueFixture()
{
    // QTemporaryDir leaves names that are not UTF-8 behind: remove by bytes first.
    const QByteArray root = QFile::encodeName(dir_.path());
    ::chmod(root.constData(), 0700);
    ::nftw(root.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (::chdir(previous_.constData()) != 0)
        qWarning("cannot return to %s", previous_.constData());
}

bool CatalogueFixture::Folder(const QByteArray &path)
{
    return Check(ready_ && ::mkdir(path.constData(), 0755) == 0, "make the folder", path);
}

bool CatalogueFixture::File(const QByteArray &path, const QByteArray &content)
{
    // Without the ready_ test, a relative path would be written in the directory the test started
    // from. O_TRUNC replaces an existing file's content; a missing parent folder makes open fail.
    const int fd = ready_ ? ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    if (!Check(fd >= 0, "make the file", path))
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    ::close(fd);
    return Check(written, "write", path);
}

bool CatalogueFixture::Link(const QByteArray &path, const QByteArray &target)
{
    return Check(ready_ && ::symlink(target.constData(), path.constData()) == 0, "make the link", path);
}

bool CatalogueFixture::Fifo(const QByteArray &path)
{
    return Check(ready_ && ::mkfifo(path.constData(), 0644) == 0, "make the FIFO", path);
}

bool CatalogueFixture::Remove(const QByteArray &path)
{
    // Decided on the bytes: a name that is not UTF-8 is removed too, and a link is never followed.
    struct stat st;
    if (!Check(::lstat(path.constData(), &st) == 0, "find", path))
        return false;
    if (S_ISDIR(st.st_mode))
        return Check(::nftw(path.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0, "remove the folder", path);
    return Check(::unlink(path.constData()) == 0, "remove", path);
}

bool BuildTree(CatalogueFixture &fixture, const QByteArray &spec)
{
    for (const QByteArray &entry : spec.split('|')) {
        if (entry.isEmpty())
            continue;
        // Only the first '=' separates: "a/|a/b=x=y|c" makes the folder a, the file a/b holding
        // x=y and the empty file c. Folder makes one level, so a folder's entry must precede those
        // inside it.
        const qsizetype equals = entry.indexOf('=');
        const bool made = entry.endsWith('/')
            ? fixture.Folder(entry.chopped(1))
            : fixture.File(equals < 0 ? entry : entry.left(equals), equals < 0 ? QByteArray() : entry.mid(equals + 1));
        if (!made)
            return false;
    }
    return true;
}

bool WriteScript(const QString &path, const QByteArray &script)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The first line is 10 bytes, so for a script of 7 bytes write must return 17.
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script) != script.size() + 10)
        return false;
    // Closed before it is run: Linux refuses to execute a file that is open for writing.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
