#include "LargeBlock.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

CKLargeBlock::CKLargeBlock(size_t bytes, bool largePages) {
#ifdef __linux__
  if (bytes < kPageBytes) {
    // A small block (a chunk of a stream) takes no more address space than it holds.
    bytes = (bytes + kSmallPageBytes - 1) / kSmallPageBytes * kSmallPageBytes;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    m_data = static_cast<char*>(mapped);
    m_size = bytes;
    return;
  }
#endif
  bytes = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
#ifdef __linux__
  // Map one page more than asked and trim both ends to a 2 MB border.
  void* mapped =
      mmap(nullptr, bytes + kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kPageBytes - 1) / kPageBytes * kPageBytes;
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + bytes < start + bytes + kPageBytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), start + kPageBytes - aligned);
  m_data = reinterpret_cast<char*>(aligned);
  // Faulting in gigabytes a 4 KB page at a time costs more than reading the file.
  if (largePages) madvise(m_data, bytes, MADV_HUGEPAGE);
#else
  (void)largePages;
  m_data = static_cast<char*>(std::aligned_alloc(kPageBytes, bytes));
  if (m_data == nullptr) throw std::bad_alloc();
#endif
  m_size = bytes;
}

CKLargeBlock::~CKLargeBlock() {
  if (m_data == nullptr) return;
#ifdef __linux__
  munmap(m_data, m_size);
#else
  std::free(m_data);
#endif
}
