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

// Raised for an allocation that fails, where the platform's own error would be std::bad_alloc.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(QStringLiteral("Out of memory")) {}
};

// Whether bytes more of memory can be had now. Made sure of before work that allocates inside
// the toolkit, which does not check every allocation it makes. A negative cost is one that
// could not be computed, and is refused.
bool MemoryAvailable(qint64 bytes);

// count items of each bytes, and plus bytes more; -1 when that does not fit in 64 bits or an
// operand is negative, which MemoryAvailable refuses.
qint64 MemoryCost(qint64 count, qint64 each, qint64 plus = 0);

// Asks for the untouched part of a large buffer to be given memory in large pages, where the
// system can: filling it then costs a fraction of the page faults. Nothing changes otherwise.
void PreferLargePages(void *data, size_t size);

// The text the standard error box shows: a full stop is added when the message does not
// already end in "." or a character sorting before it.
QString ErrorBoxText(const QString &message);

} // namespace vcl
