#pragma once
// Bytes in memory as a source to read from, for tests and fuzzers: the given bytes, then as
// many zero bytes as zeros says (a hole in a sparse file).
#include "vcl/TextCodec.h"

#include <algorithm>
#include <cstring>

class MemorySource : public vcl::TByteSource {
public:
    explicit MemorySource(QByteArray bytes, qint64 zeros = 0) : bytes_(std::move(bytes)), zeros_(zeros) {}
    qsizetype Read(char *buffer, qsizetype size) override
    {
        qsizetype n = std::min(size, bytes_.size() - qsizetype(std::min<qint64>(at_, bytes_.size())));
        if (n > 0) {
            std::memcpy(buffer, bytes_.constData() + at_, size_t(n));
        } else {
            n = qsizetype(std::min<qint64>(size, zeros_ - (at_ - bytes_.size())));
            std::memset(buffer, 0, size_t(n));
        }
        at_ += n;
        return n;
    }
    qint64 Served() const { return at_; }

private:
    QByteArray bytes_;
    qint64 zeros_;
    qint64 at_ = 0;
};

// A source that never ends, as a file on a share that grows faster than it is read, or one of
// a file system that always has more: a line of text over and over.
class EndlessSource : public vcl::TByteSource {
public:
    qsizetype Read(char *buffer, qsizetype size) override
    {
        static const char line[] = "endless line\n";
        for (qsizetype i = 0; i < size; ++i)
            buffer[i] = line[(served_ + i) % (sizeof line - 1)];
        served_ += size;
        return size;
    }
    qint64 Served() const { return served_; }

private:
    qint64 served_ = 0;
};
