#pragma once
// Errors of the platform: the program defines none of its own.
#include <QString>

namespace vcl {

class Exception {
public:
    explicit Exception(QString message = QString()) : message_(std::move(message)) {}
    virtual ~Exception() = default;
    const QString &Message() const { return message_; }

private:
    QString message_;
};

// Raised when a file cannot be opened for reading.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const QString &fileName);
};

// The text the standard error box shows: a full stop is added when the message does not
// already end in "." or a character sorting before it.
QString ErrorBoxText(const QString &message);

} // namespace vcl
