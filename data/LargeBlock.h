#pragma once

#include <cstddef>
#include <utility>

// A block of memory of a multiple of 2 MB, aligned to 2 MB, straight from the system (below
// 2 MB a multiple of 4 KB): freeing it is one call, whatever it held. Gigabytes of log are kept in
// such blocks, so that releasing a big recordset costs one system call per block and faulting its
// pages in costs one fault per 2 MB when `largePages` is asked for.
class CKLargeBlock {
 public:
  static constexpr size_t kPageBytes = size_t{2} << 20;
  // Blocks asked for below kPageBytes are a multiple of this, and not aligned to 2 MB.
  static constexpr size_t kSmallPageBytes = 4096;

  CKLargeBlock() = default;
  /// Throws std::bad_alloc when the system has no memory for it.
  CKLargeBlock(size_t bytes, bool largePages);
  ~CKLargeBlock();
  CKLargeBlock(CKLargeBlock&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
  CKLargeBlock& operator=(CKLargeBlock&& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    return *this;
  }

  char* Data() const { return m_data; }
  size_t Size() const { return m_size; }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
};
