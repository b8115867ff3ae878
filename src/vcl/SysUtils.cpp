#include "vcl/SysUtils.h"

#include <limits>

#include <sys/mman.h>

namespace vcl {

EFOpenError::EFOpenError(const QString &fileName) : Exception(QStringLiteral("Cannot open file %1").arg(fileName)) {}

qint64 MemoryCost(qint64 count, qint64 each, qint64 plus)
{
    constexpr qint64 Most = std::numeric_limits<qint64>::max();
    if (count < 0 || each < 0 || plus < 0)
        return -1;
    if (each > 0 && count > (Most - plus) / each)
        return -1;
    return count * each + plus;
}

bool MemoryAvailable(qint64 bytes)
{
    if (bytes < 0)
        return false;
    if (bytes == 0)
        return true;
    if (quint64(bytes) > std::numeric_limits<size_t>::max() / 2)
        return false;
    // Mapped writable, so that it counts against both the address space and the commit limit,
    // and never touched, so that it costs no memory.
    void *probe = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    ::munmap(probe, size_t(bytes));
    return true;
}

void PreferLargePages([[maybe_unused]] void *data, [[maybe_unused]] size_t size)
{
#if defined(MADV_HUGEPAGE) // Linux's; elsewhere the buffer keeps the pages it has
    // Only whole large pages (2 MB, aligned) can be large: the rest of the buffer is left be.
    constexpr uintptr_t Large = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + Large - 1) & ~(Large - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(Large - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace vcl
