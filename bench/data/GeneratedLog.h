#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "KRecordset.h"
#include "LineFormat.h"
#include "LogGenerator.h"

inline double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Adds `records` generated records to `log` in memory (seed 7, a bad line every 997), as a
// whole-log benchmark needs them, without a file.
inline void FillGenerated(CKRLog& log, uint64_t records, uint64_t crlfEvery = 0) {
  LogGenOptions options;
  options.records = records;
  options.seed = 7;
  options.badEvery = 997;
  options.crlfEvery = crlfEvery;
  CLogGenerator generator(options);
  LineFields fields;
  std::string line;
  for (uint64_t i = 0; i < records; ++i) {
    line.clear();
    generator.AppendLine(line);
    const int status = PrepareLine(line.data(), line.size(), fields);
    if (status != kLineNotRecord) log.AddRecord(line, status, i + 1);
  }
}
