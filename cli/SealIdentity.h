#pragma once

#include <string>
#include <vector>

#include "SealKeys.h"

class CKLogSeal;
struct CliOptions;
class COutputBuffer;

// Who made a seal and which seal it is: its signature against the auditors' public keys (--key)
// and its visit code against the one noted at the visit (--expect).

/// A seal signed by no key given with --key, or whose signature does not hold.
inline constexpr int kExitNotTrusted = 4;
/// A seal that is not the one of the visit: another code than --expect, or in a chain another
/// previous seal than the one before it.
inline constexpr int kExitNotThatSeal = 5;

/// The keys of --key; false after a message (exit status 1).
bool ReadTrustedKeys(const CliOptions& options, std::vector<SealPublicKey>& keys);

struct SealIdentity {
  std::string code;
  std::string said;     // "signed by NAME, key ID, at TIME" or "not signed"
  int refusal = 0;      // 0, kExitNotTrusted or kExitNotThatSeal
  std::string problem;  // why, when refused
  std::string json;     // "{...}": code, signed, key, signer, comment, trusted
};

/// The signature first, then the code. `expect`: null, or the code noted at the visit.
SealIdentity IdentifySeal(const CKLogSeal& seal, const std::vector<SealPublicKey>& trusted,
                          bool keysGiven, const std::string* expect);

/// ledra-cli key new: a secret key into -o (mode 0600, never replacing a file) and its public key
/// beside it (-o with ".pub"), printed on standard output. 0, or 1 after a message.
int RunKeyNew(const CliOptions& options);

/// ledra-cli prove: the inclusion path of --line in the seal's tree head. 0, 1 after a message.
int RunProve(const CliOptions& options, COutputBuffer& out);

/// ledra-cli verify-line: whether the path of PROOF leads from its line's fingerprint to its tree
/// head (with --seal: that seal's). 0, 3 when it does not, 1 after a message.
int RunVerifyLine(const CliOptions& options, COutputBuffer& out);
