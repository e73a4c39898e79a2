#pragma once

// The folder where a test writes its files: $TMPDIR/ledra-<process id>-<test's full name>, so
// tests run side by side (ctest -j, every case its own process, two runs at once) never touch
// each other's files. Made fresh on the test's first call; removed when the test has passed and
// kept, named on stdout, when it failed. From SetUpTestSuite it is the test suite's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace scratch_folder_detail {

inline std::map<std::string, std::filesystem::path>& Folders() {
  static std::map<std::string, std::filesystem::path> folders;
  return folders;
}

inline void Release(const std::string& owner, bool passed) {
  const auto found = Folders().find(owner);
  if (found == Folders().end()) return;
  if (passed) {
    std::error_code ignored;
    std::filesystem::remove_all(found->second, ignored);
  } else {
    std::printf("Files of %s kept in %s\n", owner.c_str(), found->second.c_str());
  }
  Folders().erase(found);
}

class Cleaner : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    Release(std::string(test.test_suite_name()) + "." + test.name(), !test.result()->Failed());
  }
  void OnTestSuiteEnd(const testing::TestSuite& suite) override {
    Release(suite.name(), !suite.ad_hoc_test_result().Failed() && !suite.Failed());
  }
};

// A name for the folder out of the owner's: letters, digits, '-', '_' and '.' as they are, any
// other byte (the '/' of a parameterised case) as '_'; a long name cut, with a hash of the whole.
inline std::string FolderName(const std::string& owner) {
  std::string name = "ledra-" + std::to_string(::getpid()) + "-";
  for (const char c : owner) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  if (name.size() > 200)
    name = name.substr(0, 180) + "-" + std::to_string(std::hash<std::string>{}(name));
  return name;
}

}  // namespace scratch_folder_detail

/// The running test's own folder, empty at its first call in the test.
inline const std::filesystem::path& ScratchFolder() {
  namespace detail = scratch_folder_detail;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  const testing::TestInfo* test = unit.current_test_info();
  const std::string owner = test != nullptr
                                ? std::string(test->test_suite_name()) + "." + test->name()
                                : std::string(unit.current_test_suite()->name());
  std::filesystem::path& folder = detail::Folders()[owner];
  if (folder.empty()) {
    static const bool listening =
        (testing::UnitTest::GetInstance()->listeners().Append(new detail::Cleaner), true);
    (void)listening;
    // Taken once: a test may point TMPDIR elsewhere for what it runs.
    const char* base = std::getenv("TMPDIR");
    folder = std::filesystem::path(base != nullptr && *base != '\0' ? base : "/tmp") /
             detail::FolderName(owner);
    std::filesystem::remove_all(folder);  // left by an earlier process of the same id
    std::filesystem::create_directories(folder);
  }
  return folder;
}

/// `name` in the running test's folder.
inline std::string ScratchPath(const std::string& name) {
  return (ScratchFolder() / name).string();
}
