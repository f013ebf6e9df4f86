// DYX_GrowingArray: the one container of the system. Two fields, items and count; the
// capacity follows from the count: N for up to N elements, then N doubled as often as the
// count needs (N, 2N, 4N, ...), so appending n elements copies O(n) of them in all. Elements
// move by byte copies. Sorted variants keep ascending order and never hold two equal elements.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

// Whole-array sorting through the runtime's quicksort: set both globals, then sort.
using DYX_SortCompareFn = int (*)(const void* a, const void* b, int flags);
extern DYX_SortCompareFn DYX_SortCompareFunction;
extern int DYX_SortCompareFlags;
int DYX_SortCompareAscending(const void* a, const void* b);
int DYX_SortCompareDescending(const void* a, const void* b);

template <typename T, int N>
struct DYX_GrowingArray {
  static_assert(N >= 1);

  T* myItems = nullptr;
  int32_t myCount = 0;

  DYX_GrowingArray() = default;
  ~DYX_GrowingArray() { FreeBuffer(); }
  DYX_GrowingArray(const DYX_GrowingArray&) = delete;
  DYX_GrowingArray& operator=(const DYX_GrowingArray&) = delete;
  DYX_GrowingArray(DYX_GrowingArray&& other) noexcept : myItems(other.myItems), myCount(other.myCount) {
    other.myItems = nullptr;
    other.myCount = 0;
  }
  DYX_GrowingArray& operator=(DYX_GrowingArray&& other) noexcept {
    if (this != &other) {
      FreeBuffer();
      myItems = other.myItems;
      myCount = other.myCount;
      other.myItems = nullptr;
      other.myCount = 0;
    }
    return *this;
  }

  // The capacity a buffer holding count elements has: 0 for none, else the smallest N x 2^k
  // that holds them ([17 elements, N 16] -> 32; [33, 16] -> 64). 64-bit: 2^31 can result.
  static constexpr int64_t RoundedCapacity(int32_t count) {
    if (count <= 0) return 0;
    int64_t capacity = N;
    while (capacity < count) capacity *= 2;
    return capacity;
  }
  // True when a buffer of exactly count elements is full: the count is 0 or N x 2^k.
  static constexpr bool IsFullAt(int32_t count) { return count == 0 || RoundedCapacity(count) == count; }

  int32_t Count() const { return myCount; }
  T& operator[](int32_t i) { return myItems[i]; }
  const T& operator[](int32_t i) const { return myItems[i]; }
  T* begin() { return myItems; }
  T* end() { return myItems + myCount; }
  const T* begin() const { return myItems; }
  const T* end() const { return myItems + myCount; }

  // Makes room for one more element; false with the array unchanged when out of memory.
  bool GrowIfFull() {
    if (!IsFullAt(myCount)) return true;
    if (myCount == INT32_MAX) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    T* items = Allocate(myCount == 0 ? N : int64_t(myCount) * 2);
    if (!items) return false;
    if (myCount) std::memcpy(static_cast<void*>(items), static_cast<const void*>(myItems), sizeof(T) * size_t(myCount));
    DYX_Free(myItems);
    myItems = items;
    return true;
  }

  // Sets the count; new slots are value-initialised (null pointers, zero records).
  // Reallocates only when the rounded capacity changes. Elements dropped are destroyed.
  bool SetSize(int32_t count) {
    if (count < 0) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
    if (RoundedCapacity(count) == RoundedCapacity(myCount) && (myItems || count == 0)) {
      DestroyRange(count, myCount);
      ConstructRange(myCount, count);
      myCount = count;
      return true;
    }
    T* items = nullptr;
    if (count > 0) {
      items = Allocate(RoundedCapacity(count));
      if (!items) return false;
    }
    int32_t kept = count < myCount ? count : myCount;
    if (kept) std::memcpy(static_cast<void*>(items), static_cast<const void*>(myItems), sizeof(T) * size_t(kept));
    DestroyRange(kept, myCount);
    DYX_Free(myItems);
    myItems = items;
    int32_t old = kept;
    myCount = count;
    ConstructRange(old, count);
    return true;
  }

  bool Append(const T& value) {
    if (!GrowIfFull()) return false;
    ClearSlots(myCount, myCount + 1);
    new (static_cast<void*>(myItems + myCount)) T(value);
    ++myCount;
    return true;
  }

  // An index at or above the count appends.
  bool InsertAt(const T& value, int32_t index) {
    if (index < 0) index = 0;
    if (index >= myCount) return Append(value);
    if (!GrowIfFull()) return false;
    std::memmove(static_cast<void*>(myItems + index + 1), static_cast<const void*>(myItems + index),
                 sizeof(T) * size_t(myCount - index));
    ClearSlots(index, index + 1);
    new (static_cast<void*>(myItems + index)) T(value);
    ++myCount;
    return true;
  }

  // Removes the slot at index without touching the element's object (pointers) or
  // destroying it (records); elements above move down.
  void RemoveAt(int32_t index) {
    if (index < 0 || index >= myCount) return;
    if constexpr (!std::is_trivially_destructible_v<T>) myItems[index].~T();
    std::memmove(static_cast<void*>(myItems + index), static_cast<const void*>(myItems + index + 1),
                 sizeof(T) * size_t(myCount - index - 1));
    --myCount;
  }

  int32_t IndexOf(const T& value) const {
    for (int32_t i = 0; i < myCount; ++i)
      if (std::memcmp(static_cast<const void*>(myItems + i), static_cast<const void*>(&value), sizeof(T)) == 0) return i;
    return -1;
  }

  // Removes the first slot equal to the value; an absent value changes nothing.
  void Remove(const T& value) { RemoveAt(IndexOf(value)); }

  // Pointer arrays: removes the slot and destroys the object.
  void RemoveAndDelete(T value) {
    static_assert(std::is_pointer_v<T>);
    int32_t i = IndexOf(value);
    if (i < 0) return;
    RemoveAt(i);
    delete value;
  }

  // Pointer arrays: destroys every non-null element in index order and frees the buffer.
  void DeleteAll() {
    static_assert(std::is_pointer_v<T>);
    for (int32_t i = 0; i < myCount; ++i) delete myItems[i];
    DYX_Free(myItems);
    myItems = nullptr;
    myCount = 0;
  }

  // Frees the buffer (destroying record elements); pointees are not touched.
  void Clear() {
    FreeBuffer();
    myItems = nullptr;
    myCount = 0;
  }

  // Sorted arrays ordered by unsigned comparison of the elements (values and pointers).
  T* FindSorted(T value) {
    int32_t at;
    return Bisect([&](const T& e) { return CompareUnsigned(e, value); }, &at) ? myItems + at : nullptr;
  }
  bool InsertSorted(T value) { return InsertByBisect(value, [&](const T& e) { return CompareUnsigned(e, value); }, false); }
  bool InsertSortedUnique(T value) { return InsertByBisect(value, [&](const T& e) { return CompareUnsigned(e, value); }, true); }

  // Sorted arrays ordered by the element's leading signed 32-bit key (the first field of the
  // record, or of the record an element points to).
  T* FindSortedByKey(int32_t key) {
    int32_t at;
    return Bisect([&](const T& e) { return CompareKey(KeyOf(e), key); }, &at) ? myItems + at : nullptr;
  }
  bool InsertSortedByKey(const T& element, int32_t key) {
    return InsertByBisect(element, [&](const T& e) { return CompareKey(KeyOf(e), key); }, false);
  }
  void RemoveAndDeleteByKey(int32_t key) {
    int32_t at;
    if (!Bisect([&](const T& e) { return CompareKey(KeyOf(e), key); }, &at)) return;
    DeleteSlot(at);
  }

  // Sorted arrays ordered by a comparison(element, key): below 0 before, 0 match, above 0 after.
  template <typename K, typename Cmp>
  T* FindSortedWith(const K& key, Cmp compare) {
    int32_t at;
    return Bisect([&](const T& e) { return compare(e, key); }, &at) ? myItems + at : nullptr;
  }
  template <typename K, typename Cmp>
  bool InsertSortedWith(const T& element, const K& key, Cmp compare) {
    return InsertByBisect(element, [&](const T& e) { return compare(e, key); }, false);
  }
  template <typename K, typename Cmp>
  void RemoveAndDeleteByKeyWith(const K& key, Cmp compare) {
    int32_t at;
    if (!Bisect([&](const T& e) { return compare(e, key); }, &at)) return;
    DeleteSlot(at);
  }

  // Sorts the whole array with the runtime's quicksort through the global comparator.
  void Sort(DYX_SortCompareFn compare, int flags, bool descending = false) {
    DYX_SortCompareFunction = compare;
    DYX_SortCompareFlags = flags;
    if (myCount > 1)
      std::qsort(static_cast<void*>(myItems), size_t(myCount), sizeof(T),
                 descending ? DYX_SortCompareDescending : DYX_SortCompareAscending);
  }

 private:
  static T* Allocate(int64_t capacity) {
    // A count never passes INT32_MAX, nor a buffer what the address space allows.
    void* p = capacity > int64_t(INT32_MAX) + 1 || uint64_t(capacity) > SIZE_MAX / sizeof(T)
                  ? nullptr
                  : DYX_Alloc(sizeof(T) * size_t(capacity));
    if (!p) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return nullptr;
    }
    // The slots beyond the count stay untouched: a doubled buffer costs only the pages its
    // elements use, and the rest stays fresh memory until elements arrive there.
    return static_cast<T*>(p);
  }
  // A slot about to take an element starts as zero bytes: records whose constructors leave
  // fields alone find them zero, and padding compares equal in IndexOf.
  void ClearSlots(int32_t from, int32_t to) {
    if constexpr (!std::is_scalar_v<T>)
      if (to > from) std::memset(static_cast<void*>(myItems + from), 0, sizeof(T) * size_t(to - from));
  }
  void ConstructRange(int32_t from, int32_t to) {
    if (to <= from) return;
    if constexpr (std::is_scalar_v<T>) {
      std::memset(static_cast<void*>(myItems + from), 0, sizeof(T) * size_t(to - from));
    } else {
      ClearSlots(from, to);
      for (int32_t i = from; i < to; ++i) new (static_cast<void*>(myItems + i)) T();
    }
  }
  void DestroyRange(int32_t from, int32_t to) {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (int32_t i = from; i < to; ++i) myItems[i].~T();
  }
  void FreeBuffer() {
    DestroyRange(0, myCount);
    DYX_Free(myItems);
  }
  void DeleteSlot(int32_t at) {
    if constexpr (std::is_pointer_v<T>) {
      T p = myItems[at];
      RemoveAt(at);
      delete p;
    } else {
      RemoveAt(at);
    }
  }
  static int CompareUnsigned(const T& a, const T& b) {
    if constexpr (std::is_pointer_v<T>) {
      auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    } else {
      using U = std::make_unsigned_t<T>;
      U x = U(a), y = U(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  }
  static int CompareKey(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
  static int32_t KeyOf(const T& e) {
    int32_t key;
    if constexpr (std::is_pointer_v<T>)
      std::memcpy(&key, static_cast<const void*>(e), sizeof key);
    else
      std::memcpy(&key, static_cast<const void*>(&e), sizeof key);
    return key;
  }
  // Bisection: true and *at = the matching slot, or false and *at = the insertion place.
  template <typename Cmp>
  bool Bisect(Cmp compare, int32_t* at) const {
    int32_t lo = 0, hi = myCount - 1;
    while (hi >= lo) {
      int32_t mid = lo + (hi - lo) / 2;
      int c = compare(myItems[mid]);
      if (c < 0)
        lo = mid + 1;
      else if (c > 0)
        hi = mid - 1;
      else {
        *at = mid;
        return true;
      }
    }
    *at = lo;
    return false;
  }
  // A present value makes a sorted insert illegal (the unique form excepted): [1,3]+3 -> false.
  template <typename Cmp>
  bool InsertByBisect(const T& element, Cmp compare, bool unique) {
    int32_t at;
    if (Bisect(compare, &at)) {
      if (unique) return true;
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
    return InsertAt(element, at);
  }
};
