// TArray<T>: the program's own growable array.
//
// An array holds values; for the string instances it holds the pointers and
// never frees what they point to. It frees only its own element and tag
// arrays. Access is checked: a bad index leaves a sticky error code, calls
// the optional observer, and a failed Get still yields a reference to a zero
// value. Growth is by a fixed step, the capacity first asked for.
//
// Instances in use: char *, const char *, int, long, unsigned int,
// unsigned long and char. Integer comparisons are done in 32-bit arithmetic
// whatever the host's width of long.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

template <class T>
class TArray {
 public:
  using IndexErrorFn = void (*)(int32_t index, TArray& array);
  using MemoryErrorFn = void (*)(uint32_t capacity, TArray& array);

  enum : uint8_t {
    kDefault = 0x01,     // set by the default constructor; no effect
    kUnique = 0x02,      // Insert and Put refuse a value already held
    kAscending = 0x04,   // with kPositional clear
    kDescending = 0x08,  // with kPositional clear
    kPositional = 0x10,  // Insert puts the element at the index given
    kOrderMask = 0x1c,
  };
  enum : int32_t { kNoError = 0, kBadIndex = 1, kNoMemory = 2, kDuplicate = 3 };
  static constexpr uint32_t kTagSlots = 1024;

  T* Data;
  int32_t* Tags;
  int32_t Base;
  uint32_t Count;
  uint32_t Capacity;
  uint32_t Delta;
  int32_t Error;
  IndexErrorFn OnIndexError;
  MemoryErrorFn OnMemoryError;
  uint8_t Flags;

  explicit TArray(int32_t capacity = 10) : Flags(kDefault | kPositional) {
    Init(static_cast<uint32_t>(capacity));
  }
  TArray(uint8_t flags, int32_t capacity) : Flags(flags) { Init(static_cast<uint32_t>(capacity)); }
  ~TArray() {
    delete[] Data;
    delete[] Tags;
  }
  TArray(const TArray&) = delete;
  TArray& operator=(const TArray&) = delete;

  // Every member but Flags to zero; arrays held before are not freed.
  bool Init(uint32_t capacity) {
    Data = nullptr;
    Tags = nullptr;
    Base = 0;
    Count = 0;
    Capacity = 0;
    Delta = 0;
    Error = kNoError;
    OnIndexError = nullptr;
    OnMemoryError = nullptr;
    return Grow(capacity);
  }

  bool Grow(uint32_t n) {
    if (Capacity >= n) return true;
    if (Delta == 0) Delta = n;
    uint64_t size = uint64_t(Capacity) + Delta;
    while (size < n) size += Delta;
    T* fresh = size <= UINT32_MAX ? new (std::nothrow) T[size]() : nullptr;
    if (!fresh) {
      if (OnMemoryError) OnMemoryError(n, *this);
      Error = kNoMemory;
      return false;
    }
    for (uint32_t i = 0; i < Capacity; ++i) fresh[i] = Data[i];
    delete[] Data;
    Data = fresh;
    Capacity = static_cast<uint32_t>(size);
    return true;
  }

  T& Get(int32_t index) {
    static T zero;
    zero = T();
    int64_t p = Position(index);
    return Check(p, Count) ? Data[p] : zero;
  }

  bool Put(int32_t index, const T& item) {
    if ((Flags & kUnique) && Contains(item)) return false;
    int64_t p = Position(index);
    if (!Check(p, Count)) return false;
    Data[p] = item;
    return true;
  }

  // Inserts n copies of item; the external index of the first, or Base - 1.
  // A positional insertion may name any position from 0 to the count.
  int32_t Insert(int32_t index, const T& item, uint32_t n = 1) {
    const T value = item;  // item may live in Data, which may move
    if ((Flags & kUnique) && Contains(value)) return Base - 1;
    int64_t p;
    if (Flags & kPositional) {
      p = Position(index);
      if (p < 0) p = int64_t(Count) + 1;
    } else {
      p = InsertPos(value);
    }
    uint64_t newCount = uint64_t(Count) + n;
    if (newCount > UINT32_MAX) return Base - 1;
    // Room is made for n copies at p, so p may not lie beyond the old end.
    uint32_t limit = n ? Count + 1 : Count;
    if (!Check(p, limit) || p >= int64_t(newCount)) return Base - 1;
    if (!Grow(static_cast<uint32_t>(newCount))) return Base - 1;
    uint32_t at = static_cast<uint32_t>(p);
    for (uint32_t i = Count; i-- > at;) {
      Data[i + n] = Data[i];
      if (Tags && i < kTagSlots) {
        if (i + n < kTagSlots) Tags[i + n] = Tags[i];
        Tags[i] = 0;
      }
    }
    for (uint32_t i = 0; i < n; ++i) {
      Data[at + i] = value;
      if (Tags && at + i < kTagSlots) Tags[at + i] = 0;
    }
    Count = static_cast<uint32_t>(newCount);
    return static_cast<int32_t>(p + Base);
  }

  // The position (not an external index) where an ordered array would put item.
  int32_t InsertPos(const T& item) const {
    if (!Data) return static_cast<int32_t>(Count) + 1;
    uint32_t mode = Flags & kOrderMask;
    uint32_t i = 0;
    for (; i < Count; ++i) {
      int32_t rc = Compare(Data[i], item);
      if (mode == kAscending ? rc >= 0 : mode == kDescending ? rc <= 0 : rc == 0) break;
    }
    if (i < Count) return static_cast<int32_t>(i);
    return static_cast<int32_t>((Flags & kPositional) ? Count + 1 : Count);
  }

  bool Contains(const T& item) {
    bool hit = IndexOf(item) >= Base;
    if (hit && (Flags & kUnique)) Error = kDuplicate;
    return hit;
  }

  int32_t IndexOf(const T& item) const {
    if (Data)
      for (uint32_t i = 0; i < Count; ++i)
        if (Compare(Data[i], item) == 0) return static_cast<int32_t>(i) + Base;
    return Base - 1;
  }

  bool Delete(int32_t index) {
    int64_t p = Position(index);
    if (!Check(p, Count)) return false;
    --Count;
    for (uint32_t i = static_cast<uint32_t>(p); i < Count; ++i) {
      Data[i] = Data[i + 1];
      if (Tags && i < kTagSlots) Tags[i] = i + 1 < kTagSlots ? Tags[i + 1] : 0;
    }
    Data[Count] = T();
    if (Tags && Count < kTagSlots) Tags[Count] = 0;
    return true;
  }

  bool Remove(const T& item) {
    int32_t i = IndexOf(item);
    return i >= Base && Delete(i);
  }

  bool Replace(const T& old, const T& value) {
    int32_t i = IndexOf(old);
    return i >= Base && Put(i, value);
  }

  // The element ends at index `to`; every other element keeps its order.
  // A bad `from` fails before anything is inserted.
  bool Move(int32_t from, int32_t to) {
    if (!Check(Position(from), Count)) return false;
    T value = Data[Position(from)];
    if (to >= from) {
      if (Insert(to + 1, value, 1) < Base) return false;
      return Delete(from);
    }
    if (Insert(to, value, 1) < Base) return false;
    return Delete(from + 1);
  }

  // i and j are positions (the base is not subtracted).
  bool Exchange(uint32_t i, uint32_t j) {
    if (!Check(i, Count, int64_t(i)) || !Check(j, Count, int64_t(j))) return false;
    T t = Data[i];
    Data[i] = Data[j];
    Data[j] = t;
    if (Tags && i < kTagSlots && j < kTagSlots) {
      int32_t tag = Tags[i];
      Tags[i] = Tags[j];
      Tags[j] = tag;
    }
    return true;
  }

  void Clear() {
    delete[] Data;
    delete[] Tags;
    Init(10);
  }

  int32_t SetTag(int32_t index, int32_t value) {
    int64_t p = Position(index);
    if (!Check(p, Count)) return -1;
    if (!Tags) {
      Tags = new (std::nothrow) int32_t[kTagSlots]();
      if (!Tags) return -1;
    }
    if (p >= kTagSlots) return -1;
    Tags[p] = value;
    return static_cast<int32_t>(Count);
  }

  int32_t GetTag(int32_t index) {
    int64_t p = Position(index);
    if (!Check(p, Count) || !Tags || p >= kTagSlots) return -1;
    return Tags[p];
  }

  static int32_t Compare(const T& element, const T& item);

 private:
  int64_t Position(int32_t index) const { return int64_t(index) - Base; }

  // The shared index check: p must lie in 0 .. limit - 1. With no element
  // array the access fails silently.
  bool Check(int64_t p, uint32_t limit) { return Check(p, limit, p); }
  bool Check(int64_t p, uint32_t limit, int64_t reported) {
    if (!Data) return false;
    if (p < 0 || p >= int64_t(limit)) {
      if (OnIndexError) OnIndexError(static_cast<int32_t>(reported + Base), *this);
      Error = kBadIndex;
      return false;
    }
    return true;
  }
};

namespace tarray_detail {
inline int32_t compareTexts(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  int rc = std::strcmp(a, b);  // strcmp compares as unsigned bytes
  return rc < 0 ? -1 : rc > 0 ? 1 : 0;
}
inline int32_t difference32(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
}  // namespace tarray_detail

template <>
inline int32_t TArray<char*>::Compare(char* const& e, char* const& i) {
  return tarray_detail::compareTexts(e, i);
}
template <>
inline int32_t TArray<const char*>::Compare(const char* const& e, const char* const& i) {
  return tarray_detail::compareTexts(e, i);
}
template <>
inline int32_t TArray<int>::Compare(const int& e, const int& i) {
  return tarray_detail::difference32(static_cast<uint32_t>(e), static_cast<uint32_t>(i));
}
template <>
inline int32_t TArray<unsigned int>::Compare(const unsigned int& e, const unsigned int& i) {
  return tarray_detail::difference32(e, i);
}
template <>
inline int32_t TArray<unsigned long>::Compare(const unsigned long& e, const unsigned long& i) {
  return tarray_detail::difference32(static_cast<uint32_t>(e), static_cast<uint32_t>(i));
}
template <>
inline int32_t TArray<long>::Compare(const long& e, const long& i) {
  int32_t d = tarray_detail::difference32(static_cast<uint32_t>(e), static_cast<uint32_t>(i));
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}
template <>
inline int32_t TArray<char>::Compare(const char& e, const char& i) {
  return int32_t(static_cast<unsigned char>(e)) - int32_t(static_cast<unsigned char>(i));
}

extern template class TArray<char*>;
extern template class TArray<const char*>;
extern template class TArray<int>;
extern template class TArray<long>;
extern template class TArray<unsigned int>;
extern template class TArray<unsigned long>;
extern template class TArray<char>;
