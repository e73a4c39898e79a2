#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "Finding.h"

// The findings of a report in file order, packed: a log may carry a notice on nearly every line.
// Each finding is written as its changes from the one before (its line, record position and Index
// mostly grow by a little, a notice on every line by exactly one: then they take no byte) and its
// values, in variable-length numbers: a notice of a record takes about 5 bytes instead of a
// Finding's 40. Every kBlockFindings-th finding starts afresh, so the
// k-th is read by unpacking at most one block. The bytes go into pages of a fixed size, so that
// the list grows without copying itself.
//
// A copy shares the full pages with the list it was made from and has its own copy of the last
// one: only a list's last page is ever written, so a page once shared never changes, and a copy
// costs one page however many findings the list holds.
//
// Threads: const members may be called from any thread at once; nothing changes behind them.
// Lists that share pages may be used on different threads.
class CKFindingList {
 public:
  static constexpr size_t kBlockFindings = 32;

  // Unpacks the findings one after the other; *it lives until the iterator moves on.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Finding;
    using difference_type = std::ptrdiff_t;
    using pointer = const Finding*;
    using reference = const Finding&;

    const Finding& operator*() const { return m_finding; }
    const Finding* operator->() const { return &m_finding; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return m_item == other.m_item; }

   private:
    friend class CKFindingList;
    Iterator(const CKFindingList* list, size_t item);

    const CKFindingList* m_list;
    size_t m_item;
    uint64_t m_at = 0;  // the packed bytes of the finding after m_finding
    Finding m_finding;
  };

  CKFindingList() = default;
  CKFindingList(const CKFindingList& other);
  CKFindingList& operator=(const CKFindingList& other);
  CKFindingList(CKFindingList&& other) noexcept { swap(other); }
  CKFindingList& operator=(CKFindingList&& other) noexcept {
    swap(other);
    return *this;
  }

  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  /// The finding at `item` (< size()).
  Finding operator[](size_t item) const;
  Finding back() const { return (*this)[m_count - 1]; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, m_count); }

  void push_back(const Finding& finding);
  void clear();
  void swap(CKFindingList& other) noexcept;
  /// Calls `keep` on every finding in order: it may change the finding, and keeps it by returning
  /// true. When every finding stays as it was, the list stays (sharing its pages as before);
  /// otherwise the pages read are freed as it goes, so the list never needs room for two copies.
  void Rewrite(const std::function<bool(Finding&)>& keep);
  /// The bytes the list holds.
  size_t GetBytes() const;

 private:
  static constexpr size_t kPageBytes = size_t{64} << 10;
  static constexpr size_t kMaxPackedBytes = 48;  // of one finding; none crosses a page's end

  // Where the next finding at or after `at` is: no finding crosses a page's end.
  static uint64_t Aligned(uint64_t at);
  // Unpacks the finding at `at` over `finding`, which holds the one before (or Fresh()), and
  // returns where the next one begins.
  uint64_t Unpack(uint64_t at, Finding& finding) const;
  static Finding Fresh();

  using Page = std::shared_ptr<uint8_t[]>;
  static Page NewPage() { return Page(new uint8_t[kPageBytes]); }

  std::vector<Page> m_pages;
  std::vector<uint64_t> m_blocks;  // where each block's first finding begins
  uint64_t m_end = 0;              // where the next finding goes
  size_t m_count = 0;
  Finding m_last;  // the last one pushed, which the next is packed against
};
