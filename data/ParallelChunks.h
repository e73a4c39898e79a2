#pragma once

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "WorkerThreads.h"

// Runs fn(chunk, begin, end) over [0, count) split into `chunks` contiguous runs in file order,
// one thread each (the calling thread takes the first, and the chunks of threads that cannot
// start). An exception of fn (std::bad_alloc) leaves no thread: the first one is thrown again on
// the calling thread once every chunk has ended.
template <class Fn>
void ForEachChunk(int count, int chunks, Fn&& fn) {
  chunks = std::max(1, std::min(chunks, count));
  const auto bounds = [count, chunks](int chunk) {
    return static_cast<int>(static_cast<long long>(count) * chunk / chunks);
  };
  std::mutex failing;
  std::exception_ptr failure;
  const auto run = [&](int chunk) noexcept {
    try {
      fn(chunk, bounds(chunk), bounds(chunk + 1));
    } catch (...) {
      const std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> workers(static_cast<size_t>(chunks - 1));
  for (int chunk = 1; chunk < chunks; ++chunk)
    if (!StartThread(workers[static_cast<size_t>(chunk - 1)], {}, [&run, chunk] { run(chunk); }))
      run(chunk);
  run(0);
  for (std::thread& worker : workers)
    if (worker.joinable()) worker.join();
  if (failure) std::rethrow_exception(failure);
}
