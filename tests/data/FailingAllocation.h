#pragma once

// Allocation failure on demand, for every thread of a test program that links
// FailingAllocation.cpp: once g_allocationsLeft is n >= 0, the allocation after n more throws
// std::bad_alloc, as in a process out of memory, and counts in g_failures.

#include <atomic>

extern std::atomic<long> g_allocationsLeft;  // -1: never fail
extern std::atomic<long> g_failures;
