#pragma once
// Builds catalogue trees for tests in a temporary folder that becomes the working directory.
// Paths are byte strings, so names that are not UTF-8 can be made too.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class CatalogueFixture {
public:
    CatalogueFixture();  // a new temporary folder, made the working directory
    ~CatalogueFixture(); // the previous working directory again

    void Folder(const QByteArray &path);
    void File(const QByteArray &path, const QByteArray &content = QByteArray());
    void Link(const QByteArray &path, const QByteArray &target);
    void Fifo(const QByteArray &path);
    void Remove(const QByteArray &path); // a file, or a folder with all it holds
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// Every entry below root (by bytes, links not followed): type, size, mode, modification time
// and a hash of the content. Two equal snapshots mean nothing was written.
QByteArray Snapshot(const QByteArray &root);

// Tables describe a tree in one string: entries separated by '|', a trailing '/' makes a
// folder, "name=content" gives a file its content.
void BuildTree(CatalogueFixture &fixture, const QByteArray &spec);
