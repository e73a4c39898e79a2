#pragma once

struct CliOptions;
class COutputBuffer;
class COutputTarget;

/// ledra-cli seal: writes a seal of the file into the opened -o `target` (which the caller
/// closes with the status). Returns the exit status: 0, 1 when the file cannot be read, changed
/// while it was read or the seal cannot be written.
int RunSeal(const CliOptions& options, COutputTarget& target);

/// ledra-cli verify: compares the file with its seal and writes the findings. Returns 0 when the
/// sealed part is unchanged, 3 when it changed or the seal is inconsistent in itself, 1 when a
/// file cannot be read or changed while it was read, the seal is damaged or belongs to another
/// log.
int RunVerify(const CliOptions& options, COutputBuffer& out);

/// ledra-cli diff: compares a newer copy with an older one, as verify does.
int RunDiff(const CliOptions& options, COutputBuffer& out);
