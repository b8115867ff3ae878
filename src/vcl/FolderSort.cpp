// The order of a folder's entries, as the catalogue's home file system lists them: names
// compared case-insensitively (upper-cased one UTF-16 unit at a time), ties by code points.
//
// A catalogue section holds thousands of names that share long beginnings ("Рыцарь Legend 005
// часть 0001.txt"). Each name's key is mapped once, into one buffer, already in code point
// order and big-endian; the keys are then ordered four units at a time, read as one 64-bit
// number, and each group that still ties goes on with its next four units, so that a shared
// beginning is looked at once, not once per comparison. On 10,000 such names this sort takes
// 1.6 to 2.0 ms where std::sort over keys upper-cased beforehand takes 5.4 to 6.7 ms (3.3
// times as long), and a comparison that upper-cases as it goes 30 ms (16 times).
#include "vcl/FileSystem.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace vcl {
namespace {

// UTF-16 units mapped so that comparing them compares code points: units from U+E000 up
// sort after surrogate pairs. Names hold no U+0000, so 0 stays free for padding.
char16_t CodePointOrder(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    return char16_t(unit >= 0xE000 ? unit - 0x800 : unit + 0x2000);
}

// UTF-16 compared in code point order.
int CompareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = CodePointOrder(a[i].unicode()), y = CodePointOrder(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A name's sort key, one unit for each of its units: upper case as a case-insensitive file
// system folds names (one unit at a time), in code point order. Latin and Cyrillic, which
// most names are made of, are looked up in a table built from the same rule.
class SortUnits {
public:
    SortUnits()
    {
        for (size_t unit = 0; unit < table_.size(); ++unit)
            table_[unit] = Slow(char16_t(unit));
    }
    // The key unit stored big-endian, so that four of them load as one comparable number.
    char16_t operator()(char16_t unit) const { return unit < table_.size() ? table_[unit] : Slow(unit); }

private:
    // Surrogates stay as they are: their pairs then still compare by code point.
    static char16_t Slow(char16_t unit)
    {
        return qToBigEndian(CodePointOrder(QChar::isSurrogate(unit) ? unit : char16_t(QChar::toUpper(unit))));
    }

    std::array<char16_t, 0x530> table_;
};

} // namespace

void TFolderListing::Sort()
{
    // Each key is written where its name lies in the names' buffer, already mapped to code
    // point order and big-endian, so that four units at a time compare as one number.
    static const SortUnits sortUnit;
    keys_.resize(0);
    keys_.resize(names_.size() + 4); // SetHeads reads four units at a time
    char16_t *const keys = reinterpret_cast<char16_t *>(keys_.data());
    const auto *const names = reinterpret_cast<const char16_t *>(names_.constData());
    order_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry &entry = entries_[i];
        for (qsizetype k = entry.name; k < entry.name + entry.nameLength; ++k)
            keys[k] = sortUnit(names[k]);
        order_.push_back({0, quint32(i)});
    }
    SortKeys(order_.data(), order_.data() + order_.size(), 0);
    sorted_.clear();
    for (const Key &key : order_)
        sorted_.push_back(entries_[key.index]);
    entries_.swap(sorted_);
}

// Sets each key's head to its four units from depth on; true when all heads are the same.
bool TFolderListing::SetHeads(Key *begin, Key *end, qsizetype depth) const
{
    const auto *keys = reinterpret_cast<const char16_t *>(keys_.constData());
    bool same = true;
    for (Key *key = begin; key != end; ++key) {
        const Entry &entry = entries_[key->index];
        const qsizetype left = entry.nameLength - depth;
        quint64 head = 0;
        if (left > 0) {
            head = qFromBigEndian<quint64>(keys + entry.name + depth);
            if (left < 4) // units past the key's end count as 0
                head &= ~quint64(0) << (16 * (4 - left));
        }
        key->head = head;
        same = same && head == begin->head;
    }
    return same;
}

// The keys of [begin, end) share their first depth units. They are ordered by their next
// four units taken as one number, and each group that still ties goes on with the four after
// that, so that no shared prefix is compared twice.
void TFolderListing::SortKeys(Key *begin, Key *end, qsizetype depth)
{
    const auto byName = [this](Key *from, Key *to) {
        // Equal keys: the names decide, by code point.
        std::sort(from, to,
            [this](const Key &l, const Key &r) { return CompareCodePoints(Name(l.index), Name(r.index)) < 0; });
    };
    if (end - begin < 2)
        return;
    // Units that every key shares need no sorting.
    for (; SetHeads(begin, end, depth); depth += 4) {
        if ((begin->head & 0xFFFF) == 0) {
            byName(begin, end); // the keys all end here
            return;
        }
    }
    std::sort(begin, end, [](const Key &l, const Key &r) { return l.head < r.head; });
    for (Key *group = begin; group != end;) {
        Key *next = group + 1;
        while (next != end && next->head == group->head)
            ++next;
        if (next - group > 1) {
            if ((group->head & 0xFFFF) != 0)
                SortKeys(group, next, depth + 4); // the keys go on past these four units
            else
                byName(group, next);
        }
        group = next;
    }
}

} // namespace vcl
