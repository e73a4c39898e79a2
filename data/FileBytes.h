#pragma once

#include <cstddef>
#include <cstdint>

// Whole reads and writes at an offset of a file Ledra owns (a seal, a temporary file), through
// pread and pwrite: no shared file position, a short transfer goes on, an interrupted one is
// taken again.

/// Reads `size` bytes at `offset`; false with `error` (errno, or EIO when the file ends first).
bool ReadAt(int fd, void* bytes, size_t size, uint64_t offset, int& error);
/// Writes `size` bytes at `offset`; false with `error` (errno, or ENOSPC when nothing goes).
bool WriteAt(int fd, const void* bytes, size_t size, uint64_t offset, int& error);
