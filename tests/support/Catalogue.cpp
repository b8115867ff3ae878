#include "Catalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

CatalogueFixture::CatalogueFixture()
{
    char buffer[4096];
    previous_ = ::getcwd(buffer, sizeof buffer);
    QVERIFY(dir_.isValid());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

namespace {

int RemoveEntry(const char *path, const struct stat *, int kind, struct FTW *)
{
    return kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

QByteArray *snapshot = nullptr;

int Record(const char *path, const struct stat *st, int, struct FTW *)
{
    QByteArray content;
    if (S_ISREG(st->st_mode)) {
        QFile file(QFile::decodeName(path));
        if (file.open(QIODevice::ReadOnly))
            content = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    *snapshot += QByteArray(path) + ' ' + QByteArray::number(st->st_mode, 8) + ' ' + QByteArray::number(qint64(st->st_size)) + ' '
        + QByteArray::number(qint64(st->st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st->st_mtim.tv_nsec)) + ' ' + content + '\n';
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

void CatalogueFixture::Folder(const QByteArray &path)
{
    QVERIFY2(::mkdir(path.constData(), 0755) == 0, path.constData());
}

void CatalogueFixture::File(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

void CatalogueFixture::Link(const QByteArray &path, const QByteArray &target)
{
    QVERIFY2(::symlink(target.constData(), path.constData()) == 0, path.constData());
}

void CatalogueFixture::Fifo(const QByteArray &path)
{
    QVERIFY2(::mkfifo(path.constData(), 0644) == 0, path.constData());
}

void CatalogueFixture::Remove(const QByteArray &path)
{
    QFileInfo info(QString::fromLocal8Bit(path));
    if (info.isDir() && !info.isSymLink())
        QVERIFY(QDir(info.filePath()).removeRecursively());
    else
        QVERIFY(::unlink(path.constData()) == 0);
}

void BuildTree(CatalogueFixture &fixture, const QByteArray &spec)
{
    for (const QByteArray &entry : spec.split('|')) {
        if (entry.isEmpty())
            continue;
        if (entry.endsWith('/')) {
            fixture.Folder(entry.chopped(1));
        } else {
            const qsizetype equals = entry.indexOf('=');
            fixture.File(equals < 0 ? entry : entry.left(equals), equals < 0 ? QByteArray() : entry.mid(equals + 1));
        }
    }
}
