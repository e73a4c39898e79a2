/*
 * Replaces the program's global operator new and delete with versions over malloc and free, where
 * a shared countdown makes one chosen allocation throw.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

std::atomic<long> g_allocationsLeft{-1};
std::atomic<long> g_failures{0};

void* operator new(std::size_t size) {
  // fetch_sub gives the old value: from 2, two allocations pass, the third throws and leaves -1,
  // so later ones succeed.
  if (g_allocationsLeft.load(std::memory_order_relaxed) >= 0 &&
      g_allocationsLeft.fetch_sub(1, std::memory_order_relaxed) == 0) {
    g_failures.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
