#pragma once
// A list of text lines, loaded whole from a file.
#include <QByteArray>
#include <QString>

#include <vector>

namespace vcl {

class TStringList {
public:
    // Reads the whole file and cuts it into lines; raises EFOpenError when it cannot be read.
    // path is the file system's bytes; shownPath is how an error names it.
    void LoadFromFile(const QByteArray &path, const QString &shownPath);

    // Cuts text into lines: CR LF is one break, any other CR or LF one break each, and a last
    // line without a break is still a line.
    void SetText(QString text);

    // The lines, each followed by the platform's line break ("\n"). Shares the list's storage.
    const QString &Text() const { return text_; }
    qsizetype Count() const { return qsizetype(starts_.size()) - 1; } // the lines, each ending in a break
    // Where each line starts, and where the text ends (after the last break).
    const std::vector<qsizetype> &Starts() const { return starts_; }
    // The text and the places of its lines, given up: the list is empty after.
    void Release(QString &text, std::vector<qsizetype> &starts);

private:
    QString text_; // every line ends in '\n'
    std::vector<qsizetype> starts_{0};
};

} // namespace vcl
