#include "CheckReport.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "KRecordset.h"
#include "LineFormat.h"
#include "Numbers.h"
#include "OutputBuffer.h"

namespace {

const char* Problem(int status) {
  return status == kLineLengthMismatch ? "length field does not match" : "checksum does not match";
}

}  // namespace

int WriteCheckReport(const CKRecordset& log, COutputBuffer& out) {
  uint64_t counts[3] = {};
  double total = 0;  // summed in file order, as a reader adding up the column would
  std::string bad;
  char line[128];
  for (int i = 0; i < log.GetCount(); ++i) {
    const UsageRecord& record = *log.GetRecord(i);
    counts[record.status <= 2 ? record.status : 2]++;
    if (record.status == kLineGood) {
      total += record.amount;
      continue;
    }
    bad.append(line, snprintf(line, sizeof line, "line %" PRIu64 ": index %" PRIu32 ": %s\n",
                              log.GetLineNumber(i), record.index, Problem(record.status)));
  }
  // The sign of a NaN sum depends on the order the processor takes its operands in.
  if (std::isnan(total)) total = std::numeric_limits<double>::quiet_NaN();
  char amount[400];
  const int amountSize = FormatFixed2(total, amount);
  char summary[600];
  out.Append(std::string_view(
      summary, snprintf(summary, sizeof summary,
                        "records: %d\ngood: %" PRIu64 "\nlength mismatch: %" PRIu64
                        "\nchecksum mismatch: %" PRIu64 "\ntotal amount of good records: %.*s\n",
                        log.GetCount(), counts[0], counts[1], counts[2], amountSize, amount)));
  out.Append(bad);
  return counts[0] == static_cast<uint64_t>(log.GetCount()) ? 0 : kExitBadRecords;
}
