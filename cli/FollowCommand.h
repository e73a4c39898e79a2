#pragma once

struct CliOptions;
class COutputTarget;

/// ledra-cli check --follow: checks the one FILE as it grows (through rotation, CLogFollower),
/// printing each bad record and finding once its line ends, until Ctrl+C, the end of a pipe, or
/// with --exit-on-evidence the first evidence; then the summary so far. Returns the exit status
/// of check.
int RunFollow(const CliOptions& options, COutputTarget& target);
