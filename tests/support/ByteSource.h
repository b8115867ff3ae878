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
