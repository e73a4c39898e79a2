#pragma once

struct CliOptions;
class COutputBuffer;

/// ledra-cli seal: writes a seal of the file to the -o target. Returns the exit status: 0, 1 when
/// the file cannot be read or the seal cannot be written, 2 when the target is the log itself.
int RunSeal(const CliOptions& options);

/// ledra-cli verify: compares the file with its seal and writes the findings. Returns 0 when the
/// sealed part is unchanged, 3 when it changed, 1 when a file cannot be read, the seal is
/// damaged or belongs to another log.
int RunVerify(const CliOptions& options, COutputBuffer& out);

/// ledra-cli diff: compares a newer copy with an older one, as verify does.
int RunDiff(const CliOptions& options, COutputBuffer& out);
