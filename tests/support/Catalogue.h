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

    // Each says why it failed and returns false, so that a test can stop there:
    // QVERIFY(fixture.File(...)).
    [[nodiscard]] bool Folder(const QByteArray &path);
    [[nodiscard]] bool File(const QByteArray &path, const QByteArray &content = QByteArray());
    [[nodiscard]] bool Link(const QByteArray &path, const QByteArray &target);
    [[nodiscard]] bool Fifo(const QByteArray &path);
    [[nodiscard]] bool Remove(const QByteArray &path); // a file, a link, or a folder with all it holds
    QString Path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool ready_ = false;
};

// Every entry below root (by bytes, links not followed): type, size, mode, modification time
// and a hash of the content. Two equal snapshots mean nothing was written.
QByteArray Snapshot(const QByteArray &root);

// Tables describe a tree in one string: entries separated by '|', a trailing '/' makes a
// folder, "name=content" gives a file its content.
[[nodiscard]] bool BuildTree(CatalogueFixture &fixture, const QByteArray &spec);

// A shell script at path (its folders made), which only its owner may read, write and run: a
// stand-in for a program the one under test starts, such as the web page's opener.
[[nodiscard]] bool WriteScript(const QString &path, const QByteArray &script);
