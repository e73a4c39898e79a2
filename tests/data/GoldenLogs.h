#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

// The golden logs of the command-line tests, by name, for tests that run over each of them.
inline std::vector<std::string> GoldenLogs() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(LEDRA_CLI_CASES))
    if (entry.path().extension() == ".log") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A golden log's name as a test name: letters and digits only.
inline std::string GoldenLogTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
