#pragma once
// A growing array of plain records in QV_ScratchAlloc storage, for the seed
// search's scratch lists.

#include "framework/numerak/QvMem.h"

#include <algorithm>
#include <cstring>

namespace ssi {

template <class T> struct QvArray {
    T* at = nullptr;
    long n = 0, room = 0;

    QvArray() = default;
    QvArray(const QvArray&) = delete;
    QvArray& operator=(const QvArray&) = delete;
    ~QvArray() { QV_ScratchFree(at); }

    // false when memory runs out.
    bool Push(const T& x)
    {
        T* to = Add();
        if (to)
            *to = x;
        return to;
    }
    // Room for one more record at the end, to be filled by the caller; null
    // when memory runs out.
    T* Add() { return n < room || Grow(n + 1) ? &at[n++] : nullptr; }
    // Appends count records; false when memory runs out.
    bool Append(const T* from, long count)
    {
        if (n + count > room && !Grow(n + count))
            return false;
        if (count > 0)
            std::memcpy(static_cast<void*>(at + n), from, sizeof(T) * static_cast<std::size_t>(count));
        n += count;
        return true;
    }
    // Room for at least `least` records: the storage is kept when it has that room.
    bool Grow(long least)
    {
        if (least <= room)
            return true;
        const long grown = std::max({2 * room, 256L, least});
        auto* to = static_cast<T*>(QV_ScratchAlloc(sizeof(T) * static_cast<std::size_t>(grown)));
        if (!to)
            return false;
        if (n > 0)
            std::memcpy(static_cast<void*>(to), at, sizeof(T) * static_cast<std::size_t>(n));
        QV_ScratchFree(at);
        at = to;
        room = grown;
        return true;
    }
    T Pop() { return at[--n]; }
};

} // namespace ssi
