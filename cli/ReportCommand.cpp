/*
 * Builds an audit report for each given log, checks it against a seal if there is one, and writes
 * the reports together as one HTML page or JSON text. A log that cannot be read gets a message and
 * is left out while the others go on, but a failed seal check ends the run before anything is
 * written. The whole text is made in memory first and then handed to the target, which the caller
 * has already opened. The early returns leave that target unclosed, for its owner to discard.
 */
#include "ReportCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "AuditReport.h"
#include "AuditReportWriter.h"
#include "CommandLine.h"
#include "FileNames.h"
#include "LedraVersion.h"
#include "LogComparison.h"
#include "LogSeal.h"
#include "LogStream.h"
#include "OutputTarget.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBadRecords = 3;

int Fail(const std::string& path, const std::string& problem, int status = kExitFailed) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(path).c_str(), problem.c_str());
  return status;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Verifies the log against the seal of the options into the report's comparison section.
int AttachVerification(const CliOptions& options, CKAuditReport& report) {
  CKLogSeal seal;
  int error = 0;
  const SealStatus opened = seal.Open(options.seal.c_str(), error);
  if (opened == SealStatus::kCannotRead) return Fail(options.seal, LoadErrorText(error));
  // A seal that contradicts itself ends with status 3, while one that cannot be read or is
  // unusable in another way ends with 1. The results of Verify below are split the same way.
  if (opened == SealStatus::kInconsistent)
    return Fail(options.seal, SealStatusText(opened), kExitBadRecords);
  if (opened != SealStatus::kOk) return Fail(options.seal, SealStatusText(opened));
  const int fd = OpenLogForStream(options.path.c_str(), error);
  if (fd < 0) return Fail(options.path, LoadErrorText(error));
  // Closes the log on each return below. The descriptor has to stay open past Verify, because
  // MakeComparison is given it as well.
  const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  ComparisonReport compared;
  const ComparisonStatus status = CKLogComparison::Verify(seal, fd, compared, error);
  if (status == ComparisonStatus::kSealDamaged)
    return Fail(options.seal, SealStatusText(SealStatus::kDamaged));
  if (status == ComparisonStatus::kSealInconsistent)
    return Fail(options.seal, SealInconsistentText(), kExitBadRecords);
  if (status == ComparisonStatus::kChangedWhileRead)
    return Fail(options.path, "changed while it was being read");
  if (status != ComparisonStatus::kDone) return Fail(options.path, LoadErrorText(error));
  if (compared.nothingInCommon)
    return Fail(options.seal, "a seal of another log: no line of " +
                                  PrintableFileName(options.path) + " is in it");
  AuditComparison comparison;
  if (!CKAuditReport::MakeComparison(compared, AuditComparison::Kind::kSeal, fd,
                                     CKAuditReport::kMaxListed, comparison, error))
    return Fail(options.path, LoadErrorText(error));
  comparison.against = options.seal;
  comparison.sealedAt = seal.GetHeader().sealedAt;
  comparison.sealedSize = seal.GetHeader().size;
  comparison.sealedSha256 = seal.GetHeader().sha256;
  comparison.sealCode = seal.GetCode();
  comparison.signer = seal.SignerText();
  comparison.afterCode = seal.GetAfterCode();
  report.SetComparison(std::move(comparison));
  return 0;
}

}  // namespace

int RunReport(const CliOptions& options, const CKCodePage& codePage, COutputTarget& target) {
  if (!options.seal.empty() && SameFile(options.seal, options.path)) {
    fprintf(stderr, "ledra-cli: %s: is the seal itself, not the log it seals\n",
            PrintableFileName(options.path).c_str());
    return kExitUsage;
  }

  CKAuditReport::Options reportOptions;
  reportOptions.bounds = options.bounds;
  // Taken once before the loop, so that all reports of a run carry the same time.
  reportOptions.reportTime = std::time(nullptr);
  reportOptions.ledraVersion = LEDRA_VERSION;
  std::vector<std::unique_ptr<CKAuditReport>> reports;
  int status = 0;
  for (const std::string& path : options.paths) {
    auto report = std::make_unique<CKAuditReport>();
    int error = 0;
    const AuditStatus built = report->Build(path, reportOptions, error);
    if (built == AuditStatus::kChanged) {
      status = Fail(path, "changed while it was being read");
      continue;
    }
    if (built != AuditStatus::kOk) {
      // error can still be 0 here, and EIO then gives the message a cause to name.
      status = Fail(path, LoadErrorText(error != 0 ? error : EIO));
      continue;
    }
    if (!options.seal.empty()) {
      // A failed check returns at once and drops the reports already built. Since Close is not
      // called, a new output file is not renamed into place.
      const int verified = AttachVerification(options, *report);
      if (verified != 0) return verified;
    }
    reports.push_back(std::move(report));
  }
  // Nothing to report: an old report stays as it is.
  if (reports.empty() && status != 0) return status;
  std::vector<const CKAuditReport*> shown;
  for (const auto& report : reports) shown.push_back(report.get());
  std::string text;
  if (options.reportFormat == ReportFormat::kHtml)
    WriteAuditHtml(shown, codePage, text);
  else
    WriteAuditJson(shown, codePage, text);

  target.Out().Append(text);
  // A report of the files that could be read is written, and the status still says 1.
  const int closed = target.Close(0);
  return closed != 0 ? closed : status;
}
