/*
 * Seals a log, compares a log with one seal or a chain of seals, and compares two copies of a log.
 * Each command opens its inputs and has CKLogComparison or CKLogSeal do the work on open
 * descriptors. It then turns the status into one stderr message and an exit status, or the
 * ComparisonReport into findings. Verify and diff share one report writer and differ in the words,
 * keys and text cursors they hand it. The chain command collects a result per link and prints them
 * together at the end, so trouble with one seal does not hide the others.
 */
#include "EvidenceCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
#include "SealIdentity.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kChangedWhileRead = "changed while it was being read";

// A finding shows at most a read's worth of a line.
constexpr size_t kShownLineBytes = kMaxLineChars;

// Indexed by the numeric value of LineChangeKind, so the order here has to follow the enum. The
// summaries also walk it by number, with a literal 4 as the bound: a new kind needs an entry here
// and a larger bound in both loops.
constexpr const char* kChangeCodes[] = {"line-edited", "line-removed", "line-inserted",
                                        "file-shorter"};

const char* ChangeCode(LineChangeKind kind) {
  return kChangeCodes[static_cast<int>(kind)];
}

// Hands back the exit status so that a caller can report and leave in one return statement.
int Fail(const std::string& path, const std::string& problem) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(path).c_str(), problem.c_str());
  return kExitFailed;
}

// An open log, closed at the end of the command.
struct OpenLog {
  explicit OpenLog(const std::string& path) : fd(OpenLogForStream(path.c_str(), error)) {}
  ~OpenLog() {
    // A failed open leaves fd negative, and then there is nothing to close.
    if (fd >= 0) ::close(fd);
  }
  int error = 0;  // before fd: the open sets it
  int fd;
};

// Compares device and inode, so two spellings of a path or a hard or symbolic link count as the
// same file. A path that stat cannot reach gives false, which leaves the error message to the
// later open.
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

// The status parameter only selects this overload; the text is the same whichever value is passed.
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
    // Plain char may be signed: without the cast a byte such as 0xe9 would be negative, pass for a
    // value below 0x20 and give a wrong index into kHex. As unsigned it splits into 14 and 9 and
    // is shown as \xe9.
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

// Escapes only quotes and backslashes, which is enough because log lines come through QuotedLine
// first. Those are thus escaped twice: byte 0xe9 is \xe9 in the detail and \\xe9 in the JSON
// source, which a parser turns back into \xe9.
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
  // The minutes end at offset 11 + 5 = 16. A shorter text is returned as it is, because substr
  // throws when its start lies past the end.
  if (sealedAt.size() < 16) return sealedAt;
  return sealedAt.substr(0, 10) + " " + sealedAt.substr(11, 5) + " UTC";
}

// What differs between verify and diff when the same changes are written. The cursors are borrowed
// and have to outlive the call that uses them.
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
      // An empty text stands for a side that has no line or no cursor; the kinds below that have
      // no such side do not print it.
      if (cursor == nullptr || line == 0) return std::string();
      if (!cursor->Text(line, kShownLineBytes, into, cut, error)) {
        // Only a failure with an error code ends the report. Without one the finding shows "(not
        // read)" in place of the text and the loop goes on.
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
        // Against a seal the old text is unknown, so an edited line shows only what it says now. A
        // diff shows both, old first.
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
    // Tested after the finding is written, so the change whose text could not be read is still
    // reported, as the last one.
    if (!readProblem.empty()) return false;
  }
  return true;
}

// Walks all the changes on each call; the summaries call it once per kind.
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
  // Kinds that did not occur get no line here, while the JSON summary lists all four with their
  // zeros.
  for (int k = 0; k < 4; ++k) {
    const uint64_t count = CountOf(report, static_cast<LineChangeKind>(k));
    if (count != 0) out.Append(std::string(kChangeCodes[k]) + ": " + std::to_string(count) + "\n");
  }
}

void WriteJsonSummary(const ComparisonReport& report, const char* oldKey,
                      const std::string& sealedAt, const std::string& sealJson,
                      COutputBuffer& out) {
  // The key is the findings' own key with an "s" added: "sealed_line" becomes "sealed_lines",
  // "old_line" becomes "old_lines".
  out.Append("{\"summary\":{\"");
  out.Append(oldKey);
  out.Append("s\":" + std::to_string(report.oldLines));
  out.Append(",\"lines\":" + std::to_string(report.newLines));
  out.Append(",\"appended\":" + std::to_string(report.appended));
  if (!sealedAt.empty()) {
    out.Append(",\"sealed_at\":");
    AppendJsonString(out, sealedAt);
  }
  // Goes in unquoted, so sealJson has to be a complete JSON value already.
  if (!sealJson.empty()) out.Append(",\"seal\":" + sealJson);
  out.Append(std::string(",\"changed\":") + (report.changes.empty() ? "false" : "true"));
  out.Append(",\"findings\":{");
  for (int k = 0; k < 4; ++k) {
    if (k != 0) out.Append(',');
    AppendJsonString(out, kChangeCodes[k]);
    out.Append(":" + std::to_string(CountOf(report, static_cast<LineChangeKind>(k))));
  }
  // Closes the findings, the summary and the outer object, in that order.
  out.Append("}}}\n");
}

// Text output starts with the verdict and ends with the seal's identity; JSON Lines starts with
// the findings and ends with the summary object. Appended lines alone leave `changes` empty and
// the status 0.
int WriteReport(const ComparisonReport& report, const Sides& sides, const CliOptions& options,
                const std::string& part, const std::string& sealedAt, COutputBuffer& out,
                const SealIdentity* identity = nullptr) {
  const bool json = options.checkFormat == CheckFormat::kJsonLines;
  const std::string since = sealedAt.empty() ? "" : " since " + ShortTime(sealedAt);
  if (!json) WriteTextHead(report, part, since, out);
  std::string readProblem;
  if (!WriteChanges(report, sides, json, out, readProblem)) {
    // The findings written so far go out before the message on stderr. JSON output then has no
    // summary object, which tells a reader that the run did not finish.
    out.Flush();
    return Fail(options.path, readProblem);
  }
  if (json) WriteJsonSummary(report, sides.oldKey, sealedAt, identity ? identity->json : "", out);
  if (!json && identity != nullptr)
    out.Append("seal " + identity->code + ": " + identity->said + "\n");
  return report.changes.empty() ? 0 : kExitBadRecords;
}

}  // namespace

// Everything that can refuse the seal comes before Write: first the key and the comments, then the
// log, then the comparison with the previous seal. `code` is set only when the seal is written and
// read back.
int RunSeal(const CliOptions& options, COutputTarget& target, std::string& code) {
  SealWriteOptions extra;
  // Declared out here because extra.signer points to it until Write returns.
  CKSealSecretKey key;
  if (!options.signKey.empty()) {
    std::string problem;
    if (!key.Read(options.signKey, problem)) return Fail(options.signKey, problem);
    if (!CKLogSeal::IsCommentText(options.comment))
      return Fail(options.output, "the comment must be one line of at most " +
                                      std::to_string(CKLogSeal::kMostCommentBytes) + " bytes");
    // The key brings a comment of its own, held to the same rule as the one from the command line,
    // but a failure names the key file.
    if (!CKLogSeal::IsCommentText(key.Public().comment))
      return Fail(options.signKey, "the key's comment is no line of at most " +
                                       std::to_string(CKLogSeal::kMostCommentBytes) + " bytes");
    extra.signer = &key;
    extra.comment = options.comment;
  }
  // One descriptor serves both the comparison with the previous seal and the writing of the new
  // one, so both work on the same file even if the path is given to another file in between.
  OpenLog log(options.path);
  if (log.fd < 0) return Fail(options.path, LoadErrorText(log.error));
  int error = 0;
  if (!options.after.empty()) {
    // The next visit's seal follows the last one only when the log only grew since.
    CKLogSeal previous;
    const SealStatus opened = previous.Open(options.after.c_str(), error);
    // Only kCannotRead has its cause in `error`; the other statuses carry their own text.
    if (opened == SealStatus::kCannotRead) return Fail(options.after, LoadErrorText(error));
    if (opened != SealStatus::kOk) return Fail(options.after, SealStatusText(opened));
    ComparisonReport report;
    const ComparisonStatus compared = CKLogComparison::Verify(previous, log.fd, report, error);
    if (compared == ComparisonStatus::kChangedWhileRead)
      return Fail(options.path, kChangedWhileRead);
    if (compared == ComparisonStatus::kSealDamaged)
      return Fail(options.after, SealStatusText(SealStatus::kDamaged));
    if (compared == ComparisonStatus::kSealInconsistent)
      return Inconsistent(options.after, compared);
    if (compared != ComparisonStatus::kDone) return Fail(options.path, LoadErrorText(error));
    // Asked before the changes, so that a seal of some other log ends as a wrong input with status
    // 1 and not as a log whose lines were changed.
    if (report.nothingInCommon)
      return Fail(options.after, "a seal of another log: no line of " +
                                     PrintableFileName(options.path) + " is in it");
    // Growth is counted in `appended` and is no change, so anything in `changes` means that the
    // part already sealed is different. Only the first change is shown, with the number of them
    // all.
    if (!report.changes.empty()) {
      const LineChange& first = report.changes.front();
      fprintf(stderr,
              "ledra-cli: %s: changed since %s was sealed, not only grown: line %s: sealed line "
              "%s: %s (%zu changes); no seal written\n",
              PrintableFileName(options.path).c_str(), PrintableFileName(options.after).c_str(),
              first.newLine != 0 ? std::to_string(first.newLine).c_str() : "-",
              first.oldLine != 0 ? std::to_string(first.oldLine).c_str() : "-",
              ChangeCode(first.kind), report.changes.size());
      return kExitBadRecords;
    }
    // Ties the new seal to the digest of the previous seal's file. RunVerifyChain compares this
    // value with the digest of the seal named before it.
    extra.hasAfter = true;
    extra.afterSha256 = previous.GetFileDigest();
  }
  SealHeader header;
  const SealStatus status = CKLogSeal::Write(log.fd, target.Fd(), extra, LEDRA_VERSION,
                                             std::time(nullptr), header, error);
  switch (status) {
    case SealStatus::kOk: {
      Sha256Digest digest{};
      // The visit code comes from the bytes of the finished seal, so it can be worked out only
      // after Write has succeeded, from the target's own descriptor.
      if (!CKLogSeal::FileDigest(target.Fd(), digest, error)) return target.WriteFailed(error);
      code = VisitCode(digest);
      return 0;
    }
    case SealStatus::kCannotWrite:
      return target.WriteFailed(error);
    case SealStatus::kLogChanged:
      return Fail(options.path, kChangedWhileRead);
    default:
      return Fail(options.path, LoadErrorText(error));
  }
}

// Goes from the seal to its identity and only then to the log, so a seal that is refused is
// reported before the log is opened.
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
  // Who sealed and which seal this is, before what it says of the log.
  std::vector<SealPublicKey> trusted;
  if (!ReadTrustedKeys(options, trusted)) return kExitFailed;
  const SealIdentity identity =
      IdentifySeal(seal, trusted, !options.keys.empty(),
                   options.expects.empty() ? nullptr : &options.expects[0]);
  // The refusal is itself the exit status, with 0 for an accepted seal.
  if (identity.refusal != 0) {
    fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(options.seal).c_str(),
            identity.problem.c_str());
    return identity.refusal;
  }
  OpenLog log(options.path);
  if (log.fd < 0) return Fail(options.path, LoadErrorText(log.error));
  ComparisonReport report;
  const ComparisonStatus status = CKLogComparison::Verify(seal, log.fd, report, error);
  // The seal can also fail during the comparison, after a good Open. These statuses therefore name
  // the seal's path, and those below name the log's.
  if (status == ComparisonStatus::kSealDamaged)
    return Fail(options.seal, SealStatusText(SealStatus::kDamaged));
  if (status == ComparisonStatus::kSealInconsistent) return Inconsistent(options.seal, status);
  if (status == ComparisonStatus::kChangedWhileRead) return Fail(options.path, kChangedWhileRead);
  if (status != ComparisonStatus::kDone) return Fail(options.path, LoadErrorText(error));
  if (report.nothingInCommon)
    return Fail(options.seal, "a seal of another log: no line of " +
                                  PrintableFileName(options.path) + " is in it");
  // Takes over the line starts of the report, whose changes and counts are still needed for the
  // output. It reads through log.fd, so `log` has to stay open until WriteReport returns.
  CKLineCursor texts(log.fd, UINT64_MAX, std::move(report.newStarts));
  // The null cursor says that there are no texts of the sealed lines to show.
  return WriteReport(report, {"sealed", "sealed_line", nullptr, &texts}, options, "sealed part",
                     seal.GetHeader().sealedAt, out, &identity);
}

namespace {

// One link of a chain: a seal, or the file against the last seal.
struct ChainLink {
  std::string name;
  std::string said;                  // who sealed, when
  std::vector<std::string> reasons;  // why it fails, first first
  int status = 0;                    // of the first reason
  // Keeps every reason but the status of the first only, so the order of the checks decides a
  // link's exit status. `exit` must not be 0, since a status of 0 means that the link holds.
  void Refuse(int exit, std::string reason) {
    if (status == 0) status = exit;
    reasons.push_back(std::move(reason));
  }
};

// The first line where the fingerprints of `earlier` are not the first ones of `later`; 0 when
// all are. `status`: kOk, or why a seal could not be read.
uint64_t FirstDifferentLine(const CKLogSeal& earlier, const CKLogSeal& later, SealStatus& status,
                            int& error) {
  // The two readers fill their parts independently and `at` keeps the place in the later one, so
  // the parts need not be of equal length. Both are read part by part, which keeps long seals out
  // of memory.
  CKSealReader first(earlier);
  CKSealReader second(later);
  std::vector<uint64_t> a, b;
  size_t at = 0;  // in b
  uint64_t line = 0;
  constexpr size_t kPart = size_t{1} << 15;
  for (;;) {
    status = first.Next(a, kPart, error);
    // The earlier seal has ended with every line matched. Further lines of the later one are
    // growth and are not looked at.
    if (status != SealStatus::kOk || a.empty()) return 0;
    for (const uint64_t fingerprint : a) {
      // True on the first pass too, as `b` starts empty; that is what loads the later seal's first
      // part.
      if (at == b.size()) {
        status = second.Next(b, kPart, error);
        at = 0;
        if (status != SealStatus::kOk) return 0;
        // If the earlier seal has 3 lines and the later one the first 2 of them, `line` is 2 here
        // and the result is 3, the first line that is not there.
        if (b.empty()) return line + 1;  // the later seal has fewer lines
      }
      ++line;
      if (b[at++] != fingerprint) return line;
    }
  }
}

}  // namespace

// The paths are the seals in the order of the visits, then the log, so there have to be at least
// two: names.back() below needs a seal. Three seals and a log give links 1 to 4, the last being
// the log against the third seal.
int RunVerifyChain(const CliOptions& options, COutputBuffer& out) {
  const std::vector<std::string> names(options.paths.begin(), options.paths.end() - 1);
  const std::string& file = options.paths.back();
  for (const std::string& name : names) {
    if (SameFile(name, file)) {
      fprintf(stderr, "ledra-cli: %s: is a seal of the chain, not the log it seals\n",
              PrintableFileName(file).c_str());
      return kExitUsage;
    }
  }
  std::vector<SealPublicKey> trusted;
  if (!ReadTrustedKeys(options, trusted)) return kExitFailed;
  std::vector<std::unique_ptr<CKLogSeal>> seals;
  std::vector<ChainLink> links;
  for (size_t i = 0; i < names.size(); ++i) {
    ChainLink link;
    link.name = PrintableFileName(names[i]);
    auto seal = std::make_unique<CKLogSeal>();
    int error = 0;
    const SealStatus opened = seal->Open(names[i].c_str(), error);
    if (opened != SealStatus::kOk) {
      link.Refuse(
          opened == SealStatus::kInconsistent ? kExitBadRecords : kExitFailed,
          opened == SealStatus::kCannotRead ? LoadErrorText(error) : SealStatusText(opened));
      // The empty pointer still goes into `seals`, which keeps seals[i] in step with names[i]. The
      // next link then finds no predecessor and skips the comparison instead of failing for its
      // neighbour's trouble.
      seal.reset();
    } else {
      const SealIdentity identity =
          IdentifySeal(*seal, trusted, !options.keys.empty(),
                       i < options.expects.size() ? &options.expects[i] : nullptr);
      link.said = identity.code + ", " + identity.said;
      if (identity.refusal != 0) link.Refuse(identity.refusal, identity.problem);
    }
    const CKLogSeal* previous = i > 0 ? seals[i - 1].get() : nullptr;
    if (seal && previous != nullptr) {
      const SealHeader& header = seal->GetHeader();
      const std::string before = PrintableFileName(names[i - 1]);
      SealStatus read = SealStatus::kOk;
      const uint64_t line = FirstDifferentLine(*previous, *seal, read, error);
      if (read != SealStatus::kOk) {
        link.Refuse(kExitFailed,
                    read == SealStatus::kCannotRead ? LoadErrorText(error) : SealStatusText(read));
      } else if (line != 0) {
        link.Refuse(kExitBadRecords, "line " + std::to_string(line) + " of " + before +
                                         " changed before this seal was made (or is not in it)");
      } else if (header.size < previous->GetHeader().size) {
        link.Refuse(kExitBadRecords, "seals fewer bytes than " + before);
      }
      // Made whatever the comparison of lines gave, so one link can list both a changed line and a
      // wrong predecessor. The status is then that of the changed line, which was refused first.
      if (!header.hasAfter) {
        link.Refuse(kExitNotThatSeal, "was not sealed after " + before + " (no --after)");
      } else if (header.afterSha256 != previous->GetFileDigest()) {
        link.Refuse(kExitNotThatSeal, "was sealed after another seal than " + before + " (code " +
                                          previous->GetCode() + ")");
      }
    }
    seals.push_back(std::move(seal));
    links.push_back(std::move(link));
  }
  // The file against the last seal.
  ChainLink last;
  last.name = PrintableFileName(file) + " against " + PrintableFileName(names.back());
  if (seals.back() == nullptr) {
    last.Refuse(kExitFailed, "the last seal cannot be read");
  } else {
    OpenLog log(file);
    // A log that cannot be read, here or in the comparison, ends the command before any link is
    // printed. Trouble with the last seal is recorded as a failure of this link, and the whole
    // list still comes out.
    if (log.fd < 0) return Fail(file, LoadErrorText(log.error));
    ComparisonReport report;
    int error = 0;
    const ComparisonStatus status = CKLogComparison::Verify(*seals.back(), log.fd, report, error);
    if (status == ComparisonStatus::kChangedWhileRead) return Fail(file, kChangedWhileRead);
    if (status == ComparisonStatus::kCannotRead) return Fail(file, LoadErrorText(error));
    if (status == ComparisonStatus::kSealDamaged) {
      last.Refuse(kExitFailed, SealStatusText(SealStatus::kDamaged));
    } else if (status == ComparisonStatus::kSealInconsistent) {
      last.Refuse(kExitBadRecords, SealInconsistentText());
    } else if (report.nothingInCommon) {
      last.Refuse(kExitFailed, "a seal of another log: no line of the file is in it");
    } else if (!report.changes.empty()) {
      const LineChange& first = report.changes.front();
      std::string where = first.newLine != 0 ? "line " + std::to_string(first.newLine) + ": " : "";
      where += "sealed line " + (first.oldLine != 0 ? std::to_string(first.oldLine) : "-") + ": " +
               ChangeCode(first.kind);
      last.Refuse(kExitBadRecords, where + " (" + std::to_string(report.changes.size()) +
                                       (report.changes.size() == 1 ? " change)" : " changes)"));
    } else {
      // Filled only when the link holds; a failing last link shows its reasons alone.
      last.said = std::string("sealed part unchanged; ") + std::to_string(report.appended) +
                  (report.appended == 1 ? " line appended" : " lines appended");
    }
  }
  links.push_back(std::move(last));
  // Counts from 1 like the printed links, so 0 can mean that none failed.
  size_t failed = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    const ChainLink& link = links[i];
    std::string text = "link " + std::to_string(i + 1) + ": " + link.name;
    if (!link.said.empty()) text += " (" + link.said + ")";
    if (link.status == 0) {
      text += ": holds";
    } else {
      text += ": fails: ";
      // All reasons on one line, with "; " between them but not before the first.
      for (size_t r = 0; r < link.reasons.size(); ++r) text += (r ? "; " : "") + link.reasons[r];
      if (failed == 0) failed = i + 1;
    }
    out.Append(text + "\n");
  }
  if (failed == 0) {
    out.Append("chain holds: " + std::to_string(names.size()) +
               (names.size() == 1 ? " visit" : " visits") + ", each seal after the one before\n");
    return 0;
  }
  const ChainLink& first = links[failed - 1];
  out.Append("chain broken: the first link that fails is link " + std::to_string(failed) + ", " +
             first.name + ": " + first.reasons.front() + "\n");
  // The status of the earliest broken link, even when a later one failed with a higher number.
  return first.status;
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
  // failedSide is the index of the path at fault, 0 for the older copy and 1 for the newer, so the
  // messages below name the right file.
  const std::string& failed = options.paths[static_cast<size_t>(failedSide)];
  if (status == ComparisonStatus::kChangedWhileRead) return Fail(failed, kChangedWhileRead);
  if (status != ComparisonStatus::kDone) return Fail(failed, LoadErrorText(error));
  if (report.nothingInCommon)
    return Fail(options.paths[1],
                "another log than " + PrintableFileName(options.paths[0]) + ": no line in common");
  // Both copies are at hand here, so each side has a cursor and an edited line can show its old
  // and new text.
  CKLineCursor oldTexts(older.fd, UINT64_MAX, std::move(report.oldStarts));
  CKLineCursor newTexts(newer.fd, UINT64_MAX, std::move(report.newStarts));
  // The empty time leaves out "since" and "sealed_at", and without an identity no seal line or
  // seal object is written.
  return WriteReport(report, {"old", "old_line", &oldTexts, &newTexts}, options, "old part", "",
                     out);
}
