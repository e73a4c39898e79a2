#pragma once

#include <sys/types.h>

#include <string>

// The temporary files this process is writing (a seal before it takes its name), so that a
// program that ends at once, without waiting for its writers (the viewer's quit), removes them
// first instead of leaving them behind for good.
//
// Threads: any; one mutex guards the names.
class CKTemporaryFiles {
 public:
  /// Creates `path` (O_CREAT | O_EXCL added to `flags`) and keeps its name; the descriptor, or
  /// -1 with errno set (ECANCELED once RemoveAll ran).
  static int Create(const std::string& path, int flags, mode_t mode);
  /// The file took its final name: nothing to remove any more.
  static void Forget(const std::string& path);
  /// Removes the file and forgets it.
  static void Remove(const std::string& path);
  /// Removes every file still kept, and makes no new one from then on: before the program ends.
  static void RemoveAll();
};
