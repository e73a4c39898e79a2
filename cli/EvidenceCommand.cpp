#include "EvidenceCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "CheckReport.h"
#include "CommandLine.h"
#include "FileNames.h"
#include "LedraVersion.h"
#include "LineCursor.h"
#include "LineFormat.h"
#include "LogComparison.h"
#include "LogReader.h"
#include "LogSeal.h"
#include "LogStream.h"
#include "OutputBuffer.h"
#include "OutputTarget.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kChangedWhileRead = "changed while it was being read";

// A finding shows at most a read's worth of a line.
constexpr size_t kShownLineBytes = kMaxLineChars;

constexpr const char* kChangeCodes[] = {"line-edited", "line-removed", "line-inserted",
                                        "file-shorter"};

const char* ChangeCode(LineChangeKind kind) {
  return kChangeCodes[static_cast<int>(kind)];
}

int Fail(const std::string& path, const std::string& problem) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(path).c_str(), problem.c_str());
  return kExitFailed;
}

// An open log, closed at the end of the command.
struct OpenLog {
  explicit OpenLog(const std::string& path) : fd(OpenLogForStream(path.c_str(), error)) {}
  ~OpenLog() {
    if (fd >= 0) ::close(fd);
  }
  int error = 0;  // before fd: the open sets it
  int fd;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A seal that does not agree with itself proves nothing: the log is not said to be unchanged.
int Inconsistent(const std::string& seal, SealStatus status) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(seal).c_str(), SealStatusText(status));
  return kExitBadRecords;
}

int Inconsistent(const std::string& seal, ComparisonStatus) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(seal).c_str(), SealInconsistentText());
  return kExitBadRecords;
}

// A line's bytes in double quotes, in ASCII: a quote and a backslash escaped, every other byte
// outside printable ASCII as \xHH (a log's texts are in a code page of its own); "..." after the
// quote when the line was longer.
std::string QuotedLine(std::string_view text, bool cut) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      quoted += c == '\r'   ? "\\r"
                : c == '\t' ? "\\t"
                            : std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  if (cut) quoted += "...";
  return quoted;
}

void AppendJsonString(COutputBuffer& out, std::string_view text) {
  out.Append('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') out.Append('\\');
    out.Append(c);  // the texts here are printable ASCII
  }
  out.Append('"');
}

void AppendLineNumber(COutputBuffer& out, uint64_t line, bool json) {
  if (line != 0) {
    out.Append(std::to_string(line));
  } else {
    out.Append(json ? "null" : "-");
  }
}

// "2026-12-10 14:02 UTC" of a seal's "2026-12-10T14:02:33Z".
std::string ShortTime(const std::string& sealedAt) {
  if (sealedAt.size() < 16) return sealedAt;
  return sealedAt.substr(0, 10) + " " + sealedAt.substr(11, 5) + " UTC";
}

struct Sides {
  const char* oldWord;     // "sealed" or "old"
  const char* oldKey;      // "sealed_line" or "old_line"
  CKLineCursor* oldTexts;  // null: no texts of the old lines (a seal)
  CKLineCursor* newTexts;
};

// One finding per change, in file order, then the summary object (JSON Lines) or nothing.
bool WriteChanges(const ComparisonReport& report, const Sides& sides, bool json, COutputBuffer& out,
                  std::string& readProblem) {
  std::string oldText, newText;
  for (const LineChange& change : report.changes) {
    bool cut = false;
    int error = 0;
    const auto text = [&](CKLineCursor* cursor, uint64_t line, std::string& into) {
      if (cursor == nullptr || line == 0) return std::string();
      if (!cursor->Text(line, kShownLineBytes, into, cut, error)) {
        if (error != 0) readProblem = LoadErrorText(error);
        return std::string("(not read)");
      }
      return QuotedLine(into, cut);
    };
    const std::string newQuoted = text(sides.newTexts, change.newLine, newText);
    const std::string oldQuoted = text(sides.oldTexts, change.oldLine, oldText);
    std::string detail;
    switch (change.kind) {
      case LineChangeKind::kEdited:
        detail = sides.oldTexts != nullptr ? oldQuoted + " -> " + newQuoted : newQuoted;
        break;
      case LineChangeKind::kRemoved:
        detail = sides.oldTexts != nullptr ? oldQuoted : "not in the file";
        break;
      case LineChangeKind::kInserted:
        detail = newQuoted;
        break;
      case LineChangeKind::kFileShorter:
        detail =
            std::string(change.newLine != 0 ? "the file ends inside " : "the file ends before ") +
            sides.oldWord + " line " + std::to_string(change.oldLine) + " of " +
            std::to_string(report.oldLines);
        if (change.newLine != 0) detail += ", at " + newQuoted;
        break;
    }
    if (json) {
      out.Append("{\"problem\":");
      AppendJsonString(out, ChangeCode(change.kind));
      out.Append(",\"line\":");
      AppendLineNumber(out, change.newLine, true);
      out.Append(",\"");
      out.Append(sides.oldKey);
      out.Append("\":");
      AppendLineNumber(out, change.oldLine, true);
      out.Append(",\"detail\":");
      AppendJsonString(out, detail);
      out.Append("}\n");
    } else {
      out.Append("line ");
      AppendLineNumber(out, change.newLine, false);
      out.Append(": ");
      out.Append(sides.oldWord);
      out.Append(" line ");
      AppendLineNumber(out, change.oldLine, false);
      out.Append(": ");
      out.Append(ChangeCode(change.kind));
      out.Append(": ");
      out.Append(detail);
      out.Append('\n');
    }
    if (!readProblem.empty()) return false;
  }
  return true;
}

uint64_t CountOf(const ComparisonReport& report, LineChangeKind kind) {
  uint64_t count = 0;
  for (const LineChange& change : report.changes) count += change.kind == kind;
  return count;
}

// The text form's head: one sentence, then a count line per kind found.
void WriteTextHead(const ComparisonReport& report, const std::string& part,
                   const std::string& since, COutputBuffer& out) {
  const std::string appended = std::to_string(report.appended) +
                               (report.appended == 1 ? " line appended" : " lines appended");
  if (report.changes.empty()) {
    out.Append(part + " unchanged; " + appended + since + "\n");
    return;
  }
  out.Append(part + " changed; " + appended + since + "\n");
  for (int k = 0; k < 4; ++k) {
    const uint64_t count = CountOf(report, static_cast<LineChangeKind>(k));
    if (count != 0) out.Append(std::string(kChangeCodes[k]) + ": " + std::to_string(count) + "\n");
  }
}

void WriteJsonSummary(const ComparisonReport& report, const char* oldKey,
                      const std::string& sealedAt, COutputBuffer& out) {
  out.Append("{\"summary\":{\"");
  out.Append(oldKey);
  out.Append("s\":" + std::to_string(report.oldLines));
  out.Append(",\"lines\":" + std::to_string(report.newLines));
  out.Append(",\"appended\":" + std::to_string(report.appended));
  if (!sealedAt.empty()) {
    out.Append(",\"sealed_at\":");
    AppendJsonString(out, sealedAt);
  }
  out.Append(std::string(",\"changed\":") + (report.changes.empty() ? "false" : "true"));
  out.Append(",\"findings\":{");
  for (int k = 0; k < 4; ++k) {
    if (k != 0) out.Append(',');
    AppendJsonString(out, kChangeCodes[k]);
    out.Append(":" + std::to_string(CountOf(report, static_cast<LineChangeKind>(k))));
  }
  out.Append("}}}\n");
}

int WriteReport(const ComparisonReport& report, const Sides& sides, const CliOptions& options,
                const std::string& part, const std::string& sealedAt, COutputBuffer& out) {
  const bool json = options.checkFormat == CheckFormat::kJsonLines;
  const std::string since = sealedAt.empty() ? "" : " since " + ShortTime(sealedAt);
  if (!json) WriteTextHead(report, part, since, out);
  std::string readProblem;
  if (!WriteChanges(report, sides, json, out, readProblem)) {
    out.Flush();
    return Fail(options.path, readProblem);
  }
  if (json) WriteJsonSummary(report, sides.oldKey, sealedAt, out);
  return report.changes.empty() ? 0 : kExitBadRecords;
}

}  // namespace

int RunSeal(const CliOptions& options, COutputTarget& target) {
  OpenLog log(options.path);
  if (log.fd < 0) return Fail(options.path, LoadErrorText(log.error));
  SealHeader header;
  int error = 0;
  const SealStatus status =
      CKLogSeal::Write(log.fd, target.Fd(), LEDRA_VERSION, std::time(nullptr), header, error);
  switch (status) {
    case SealStatus::kOk:
      return 0;
    case SealStatus::kCannotWrite:
      return target.WriteFailed(error);
    case SealStatus::kLogChanged:
      return Fail(options.path, kChangedWhileRead);
    default:
      return Fail(options.path, LoadErrorText(error));
  }
}

int RunVerify(const CliOptions& options, COutputBuffer& out) {
  if (SameFile(options.seal, options.path)) {
    fprintf(stderr, "ledra-cli: %s: is the seal itself, not the log it seals\n",
            PrintableFileName(options.path).c_str());
    return kExitUsage;
  }
  CKLogSeal seal;
  int error = 0;
  const SealStatus opened = seal.Open(options.seal.c_str(), error);
  if (opened == SealStatus::kCannotRead) return Fail(options.seal, LoadErrorText(error));
  if (opened == SealStatus::kInconsistent) return Inconsistent(options.seal, opened);
  if (opened != SealStatus::kOk) return Fail(options.seal, SealStatusText(opened));
  OpenLog log(options.path);
  if (log.fd < 0) return Fail(options.path, LoadErrorText(log.error));
  ComparisonReport report;
  const ComparisonStatus status = CKLogComparison::Verify(seal, log.fd, report, error);
  if (status == ComparisonStatus::kSealDamaged)
    return Fail(options.seal, SealStatusText(SealStatus::kDamaged));
  if (status == ComparisonStatus::kSealInconsistent) return Inconsistent(options.seal, status);
  if (status == ComparisonStatus::kChangedWhileRead) return Fail(options.path, kChangedWhileRead);
  if (status != ComparisonStatus::kDone) return Fail(options.path, LoadErrorText(error));
  if (report.nothingInCommon)
    return Fail(options.seal, "a seal of another log: no line of " +
                                  PrintableFileName(options.path) + " is in it");
  CKLineCursor texts(log.fd, UINT64_MAX, std::move(report.newStarts));
  return WriteReport(report, {"sealed", "sealed_line", nullptr, &texts}, options, "sealed part",
                     seal.GetHeader().sealedAt, out);
}

int RunDiff(const CliOptions& options, COutputBuffer& out) {
  OpenLog older(options.paths[0]);
  if (older.fd < 0) return Fail(options.paths[0], LoadErrorText(older.error));
  OpenLog newer(options.paths[1]);
  if (newer.fd < 0) return Fail(options.paths[1], LoadErrorText(newer.error));
  ComparisonReport report;
  int error = 0;
  int failedSide = 0;
  const ComparisonStatus status =
      CKLogComparison::Diff(older.fd, newer.fd, report, error, failedSide);
  const std::string& failed = options.paths[static_cast<size_t>(failedSide)];
  if (status == ComparisonStatus::kChangedWhileRead) return Fail(failed, kChangedWhileRead);
  if (status != ComparisonStatus::kDone) return Fail(failed, LoadErrorText(error));
  if (report.nothingInCommon)
    return Fail(options.paths[1],
                "another log than " + PrintableFileName(options.paths[0]) + ": no line in common");
  CKLineCursor oldTexts(older.fd, UINT64_MAX, std::move(report.oldStarts));
  CKLineCursor newTexts(newer.fd, UINT64_MAX, std::move(report.newStarts));
  return WriteReport(report, {"old", "old_line", &oldTexts, &newTexts}, options, "old part", "",
                     out);
}
