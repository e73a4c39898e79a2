#pragma once

#include <algorithm>
#include <thread>
#include <vector>

#include "WorkerThreads.h"

// Runs fn(chunk, begin, end) over [0, count) split into `chunks` contiguous runs in file order,
// one thread each (the calling thread takes the first). fn must not throw.
template <class Fn>
void ForEachChunk(int count, int chunks, Fn&& fn) {
  chunks = std::max(1, std::min(chunks, count));
  const auto bounds = [count, chunks](int chunk) {
    return static_cast<int>(static_cast<long long>(count) * chunk / chunks);
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(chunks - 1));
  for (int chunk = 1; chunk < chunks; ++chunk) {
    try {
      workers.emplace_back([&fn, chunk, &bounds] { fn(chunk, bounds(chunk), bounds(chunk + 1)); });
    } catch (...) {
      // No thread to spare: this thread does the chunk itself.
      fn(chunk, bounds(chunk), bounds(chunk + 1));
    }
  }
  fn(0, bounds(0), bounds(1));
  for (std::thread& worker : workers) worker.join();
}
