// libFuzzer target for the line parser: one read of the loader goes through the line procedure,
// becomes a record when it qualifies, and every column text of that record is formatted. The
// one-pass summary and record of the read must give the same status and members as the line
// procedure.
// Built and run by run-fuzz.sh with the address and undefined-behaviour sanitizers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ColumnTexts.h"
#include "KCodePage.h"
#include "LineFormat.h"
#include "UsageRecord.h"

namespace {

template <size_t N>
void RequireTerminated(const char (&text)[N], size_t longest = N - 1) {
  const void* end = memchr(text, '\0', N);
  if (end == nullptr || static_cast<size_t>(static_cast<const char*>(end) - text) > longest)
    abort();
}

void RequireSound(const UsageRecord& r) {
  if (r.status > kLineChecksumMismatch) abort();
  RequireTerminated(r.empUser, 16);
  RequireTerminated(r.empName);
  RequireTerminated(r.ipAddress);
  RequireTerminated(r.macAddress);
  RequireTerminated(r.serviceName, 30);
  RequireTerminated(r.memberId, 16);
  RequireTerminated(r.memberName1);
  RequireTerminated(r.memberName2);
  RequireTerminated(r.cardId);
  RequireTerminated(r.address1);
  RequireTerminated(r.address2);
  RequireTerminated(r.province);
  RequireTerminated(r.zipCode);
  RequireTerminated(r.country);
  RequireTerminated(r.aux48);
  RequireTerminated(r.aux49);
  RequireTerminated(r.aux50);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LineFields fields;
  // A read of the loader ends after its first line feed and holds at most kMaxLineChars bytes.
  const char* line = reinterpret_cast<const char*>(data);
  if (const void* feed = memchr(line, '\n', size))
    size = static_cast<size_t>(static_cast<const char*>(feed) - line) + 1;
  if (size > static_cast<size_t>(kMaxLineChars)) size = kMaxLineChars;

  const int status = PrepareLine(line, size, fields);
  UsageRecord summary;
  memset(&summary, 0, sizeof summary);
  if (PrepareSummary(line, size, summary) != status) abort();
  if (status == kLineNotRecord) return 0;
  if (status < kLineGood || status > kLineChecksumMismatch || fields.count < kMinRecordFields)
    abort();
  UsageRecord record;
  memset(&record, 0, sizeof record);
  FillSummary(fields, status, record);
  if (memcmp(&record, &summary, sizeof record) != 0) abort();
  FillRecord(fields, status, record);
  RequireSound(record);
  UsageRecord onePass;
  memset(&onePass, 0x5a, sizeof onePass);
  if (PrepareRecord(line, size, onePass) != status || memcmp(&onePass, &record, sizeof record) != 0)
    abort();

  char buffer[kColumnTextSize];
  std::string utf8;
  for (int column = 0; column < kColumnCount; ++column) {
    const std::string_view text = ColumnText(record, column, buffer);
    if (text.size() >= static_cast<size_t>(kColumnTextSize) ||
        text.find('\0') != std::string_view::npos)
      abort();
    utf8.clear();
    CKCodePage::Default().AppendUtf8(text, utf8);
  }
  return 0;
}
