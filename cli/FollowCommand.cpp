#include "FollowCommand.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "CheckReport.h"
#include "CommandLine.h"
#include "FindingsReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LogCommand.h"
#include "LogFollower.h"
#include "LogStream.h"
#include "OutputTarget.h"

namespace {

constexpr int kExitFailed = 1;

// What one batch of findings tells an alert: a bad record or evidence (with `strict`, anything).
bool Alarms(const CKIntegrityReport& found, bool strict) {
  if (!found.GetBadRecords().empty()) return true;
  for (const Finding& finding : found.GetFindings())
    if (strict || IsEvidence(finding)) return true;
  return false;
}

}  // namespace

int RunFollow(const CliOptions& options, COutputTarget& target) {
  COutputBuffer& out = target.Out();
  // The end of a closed output shows as a write error, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  CLogFollower::InstallStopSignals();
  CLogFollower follower(options.quiet);
  if (options.output.empty() && !options.quiet) follower.WatchOutput(STDOUT_FILENO);
  int error = 0;
  const int input = follower.Start(options.path, error);
  if (input < 0 && input != CLogFollower::kNoThread) {
    fprintf(stderr, "ledra-cli: %s: %s\n", InputName(options.path).c_str(),
            LoadErrorText(error).c_str());
    return kExitFailed;
  }
  const bool json = options.checkFormat == CheckFormat::kJsonLines;
  CKIntegrityScan scan;
  scan.SetBounds(options.bounds);
  CKIntegrityReport found;
  bool anyFinding = false;
  bool alarmed = false;
  LoadOutcome outcome;
  StreamLimits limits;
  // No thread to follow the log beside the check: the check's own reads follow it.
  if (input == CLogFollower::kNoThread)
    limits.read = [&follower](std::span<char> into) { return follower.Read(into); };
  // The follower hands on whole lines only: each chunk's findings are final and go out at once.
  const int result = StreamLog(
      input, {}, limits, {},
      [&](const CKRecordset& chunk, std::string_view) {
        scan.Add(chunk);
        scan.TakeFound(found);
        anyFinding |= !found.GetFindings().empty();
        if (json) {
          WriteFindingObjects(found, out);
        } else {
          WriteFindingLines(found, out);
        }
        out.Flush();
        if (options.exitOnEvidence && Alarms(found, options.strict)) {
          alarmed = true;
          follower.RequestStop();
          return false;
        }
        return out.Error() == 0;
      },
      &outcome);
  // A follower blocked on a full pipe learns that no one reads it any more.
  follower.RequestStop();
  if (input >= 0) close(input);
  follower.Join();

  // No one reads any more: the program ends as a writer into a closed pipe does, at once.
  if (follower.OutputGone()) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  CKIntegrityReport report;
  scan.Finish(report);
  anyFinding |= !report.GetFindings().empty();
  WriteCheckReport(report, options.checkFormat, options.strict, out);
  if (result != kLoadOk || outcome.error != 0) {
    fprintf(stderr, "ledra-cli: %s: %s\n", InputName(options.path).c_str(),
            LoadErrorText(outcome.error != 0 ? outcome.error : EIO).c_str());
    return kExitFailed;
  }
  if (alarmed || report.GetBadCount() != 0 || report.HasEvidence() ||
      (options.strict && anyFinding))
    return kExitBadRecords;
  return 0;
}
