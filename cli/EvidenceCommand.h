#pragma once

#include <string>

struct CliOptions;
class COutputBuffer;
class COutputTarget;

/// ledra-cli seal: writes a seal of the file into the opened -o `target` (which the caller
/// closes with the status), signed with --sign, after the seal of --after; `code`: the new seal's
/// visit code. Returns the exit status: 0, 1 when the file cannot be read, changed while it was
/// read or the seal cannot be written, a key cannot be read, 3 when the log changed since the
/// seal of --after.
int RunSeal(const CliOptions& options, COutputTarget& target, std::string& code);

/// ledra-cli verify: compares the file with its seal and writes the findings. Returns 0 when the
/// sealed part is unchanged, 3 when it changed or the seal is inconsistent in itself, 1 when a
/// file cannot be read or changed while it was read, the seal is damaged or belongs to another
/// log.
int RunVerify(const CliOptions& options, COutputBuffer& out);

/// ledra-cli verify --chain: every seal of the visits, each one after the one before, and the
/// file against the last. Returns the status of the first link that fails, or 0.
int RunVerifyChain(const CliOptions& options, COutputBuffer& out);

/// ledra-cli diff: compares a newer copy with an older one, as verify does.
int RunDiff(const CliOptions& options, COutputBuffer& out);
