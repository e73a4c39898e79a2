/*
 * Makes signing key pairs, says who signed a seal and whether that is accepted, and writes and
 * checks proofs that one line belongs to a sealed log. A proof is a short text of key and value
 * lines: RunProve derives it from the fingerprints in the seal, and RunVerifyLine parses it back
 * and recomputes the tree head from that line, so both must agree on key names, byte order and the
 * order of the path. Given a seal, the check also compares tree head and line count with it.
 * IdentifySeal prints nothing and returns its verdict as data, with the exit status in it.
 */
#include "SealIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CommandLine.h"
#include "ExportText.h"
#include "FileNames.h"
#include "KeyValueText.h"
#include "LogSeal.h"
#include "MerkleTree.h"
#include "OpenFile.h"
#include "OutputBuffer.h"
#include "TemporaryFiles.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitTampered = 3;

int Fail(const std::string& path, const std::string& problem) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(path).c_str(), problem.c_str());
  return kExitFailed;
}

std::string Json(std::string_view text) {
  std::string quoted;
  AppendJsonString(quoted, text);
  return quoted;
}

// "2026-12-10 14:02 UTC" of "2026-12-10T14:02:33Z".
std::string Readable(const std::string& sealedAt) {
  // The two pieces below reach up to character 19, the end of the seconds, so shorter text is
  // returned as it is. 2026-12-10T14:02:33Z becomes 2026-12-10 14:02:33 UTC.
  if (sealedAt.size() < 19) return sealedAt;
  return sealedAt.substr(0, 10) + " " + sealedAt.substr(11, 8) + " UTC";
}

// Writes `text` to a new file `path` with `mode`, which takes its name only when it is whole and
// only when no file has it (a key is never replaced). 0 or errno.
int WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
  // The temporary file goes into the folder of path, because link cannot cross file systems. For
  // keys/my and process 123 it is keys/.my.key-123.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string temporary = folder + "." +
                                (slash == std::string::npos ? path : path.substr(slash + 1)) +
                                ".key-" + std::to_string(::getpid());
  const int fd = CKTemporaryFiles::Create(temporary, O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  int error = 0;
  // The mode asked for, whatever the umask.
  if (::fchmod(fd, mode) != 0) error = errno;
  for (size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // Synced before link, so that the name does not appear before its contents are on disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // link() fails when the name is taken, where rename() would replace the file.
  if (error == 0 && ::link(temporary.c_str(), path.c_str()) != 0) error = errno;
  // After a successful link the file has two names and this takes away the extra one; after a
  // failure it takes away what was written so far.
  CKTemporaryFiles::Remove(temporary);
  return error;
}

}  // namespace

bool ReadTrustedKeys(const CliOptions& options, std::vector<SealPublicKey>& keys) {
  for (const std::string& given : options.keys) {
    SealPublicKey key;
    std::string problem;
    if (!ReadPublicKey(given, key, problem)) {
      Fail(given, problem);
      return false;
    }
    keys.push_back(key);
  }
  return true;
}

// Judges the signature first and the expected visit code second. The first refusal sets the exit
// status, while problem collects both texts: a seal with a broken signature and another code
// returns kExitNotTrusted and names both. keysGiven demands a signature by one of the trusted
// keys; without it an unsigned seal is not refused. A null expect skips the code check.
SealIdentity IdentifySeal(const CKLogSeal& seal, const std::vector<SealPublicKey>& trusted,
                          bool keysGiven, const std::string* expect) {
  SealIdentity identity;
  identity.code = seal.GetCode();
  const SealHeader& header = seal.GetHeader();
  const SealSignature& signature = seal.GetSignature();
  const std::string when = Readable(header.sealedAt);
  bool trustedKey = false;
  if (!header.isSigned) {
    identity.said = "not signed, sealed at " + when;
    if (keysGiven) {
      identity.refusal = kExitNotTrusted;
      identity.problem =
          "not signed: anybody could have made this seal, and --key asks for a signature";
    }
  } else {
    const std::string id = KeyId(signature.key.key);
    // Tested before the key is looked up, since a signature that does not hold proves nothing
    // about the key it names.
    if (!seal.SignatureHolds()) {
      identity.said = "signature does not hold";
      identity.refusal = kExitNotTrusted;
      identity.problem = "its signature does not hold: the seal was changed after it was signed";
    } else if (keysGiven) {
      const SealPublicKey* found = nullptr;
      // Keys match by their key bytes alone. The name shown is then the comment of the key the
      // user gave, because the one inside the seal is only the signer's own claim.
      for (const SealPublicKey& key : trusted)
        if (key.key == signature.key.key) found = &key;
      if (found == nullptr) {
        identity.said = "signed by key " + id + ", not a trusted key";
        identity.refusal = kExitNotTrusted;
        identity.problem = "not signed by a key given with --key: signed by key " + id +
                           " (it calls itself \"" + signature.key.comment + "\")";
      } else {
        trustedKey = true;
        // A trusted key without a comment is named by its id alone.
        identity.said = (found->comment.empty() ? "signed by key " + id
                                                : "signed by " + found->comment + ", key " + id) +
                        ", at " + when;
      }
    } else {
      identity.said = "signed by key " + id + " (it calls itself \"" + signature.key.comment +
                      "\") at " + when +
                      "; the signature holds but was not checked against a trusted key (--key)";
    }
    if (!signature.comment.empty() && identity.refusal == 0)
      identity.said += "; comment: " + signature.comment;
  }
  if (expect != nullptr) {
    const std::string wanted = NormalVisitCode(*expect);
    if (wanted != identity.code) {
      // Said beside a failed signature too: a replaced seal is named as such.
      const std::string other = "this is not the seal of visit " +
                                (wanted.empty() ? PrintableFileName(*expect) : wanted) +
                                ": its code is " + identity.code;
      if (identity.refusal == 0) identity.refusal = kExitNotThatSeal;
      identity.problem += (identity.problem.empty() ? "" : "; ") + other;
    }
  }
  identity.json =
      "{\"code\":" + Json(identity.code) + ",\"signed\":" + (header.isSigned ? "true" : "false");
  if (header.isSigned) {
    identity.json += ",\"key\":" + Json(KeyId(signature.key.key)) +
                     ",\"signer\":" + Json(signature.key.comment) +
                     ",\"comment\":" + Json(signature.comment) +
                     ",\"signature_holds\":" + (seal.SignatureHolds() ? "true" : "false");
  }
  // This speaks of the key alone and stays true when the visit code turned out to be another one.
  identity.json += std::string(",\"trusted\":") + (trustedKey ? "true" : "false") + "}";
  return identity;
}

int RunKeyNew(const CliOptions& options) {
  if (!CKLogSeal::IsCommentText(options.comment))
    return Fail(options.output, "the comment must be one line of at most " +
                                    std::to_string(CKLogSeal::kMostCommentBytes) + " bytes");
  CKSealSecretKey key;
  if (!key.Generate(options.comment)) return Fail(options.output, "no key could be made");
  std::string secret = key.FileText();
  const int error = WriteNewFile(options.output, secret, 0600);
  // Wiped before the result is looked at, so that the secret text does not stay in this string
  // after a failed write either.
  WipeSecret(secret);
  if (error != 0) return Fail(options.output, strerror(error));
  const std::string line = PublicKeyLine(key.Public());
  const std::string publicPath = options.output + ".pub";
  // An existing .pub file is not replaced but fails here with EEXIST: the new secret key is
  // removed again and the old public file stays.
  if (const int failed = WriteNewFile(publicPath, line + "\n", 0644)) {
    ::unlink(options.output.c_str());  // a secret key without its public one is no use
    return Fail(publicPath, strerror(failed));
  }
  if (printf("%s\n", line.c_str()) < 0 || fflush(stdout) != 0) {
    fprintf(stderr, "ledra-cli: write error on standard output: %s\n", strerror(errno));
    return kExitFailed;
  }
  return 0;
}

int RunProve(const CliOptions& options, COutputBuffer& out) {
  CKLogSeal seal;
  int error = 0;
  const SealStatus opened = seal.Open(options.seal.c_str(), error);
  if (opened == SealStatus::kCannotRead) return Fail(options.seal, LoadErrorText(error));
  if (opened != SealStatus::kOk) return Fail(options.seal, SealStatusText(opened));
  const SealHeader& header = seal.GetHeader();
  if (options.line > header.lines)
    return Fail(options.seal, "has " + std::to_string(header.lines) + " lines, not line " +
                                  std::to_string(options.line));
  std::vector<uint64_t> fingerprints;
  const SealStatus read = seal.ReadFingerprints(fingerprints, error);
  if (read == SealStatus::kCannotRead) return Fail(options.seal, LoadErrorText(error));
  if (read != SealStatus::kOk) return Fail(options.seal, SealStatusText(read));
  // Computed even when the header has a tree head, so that no proof is written from fingerprints
  // that disagree with it.
  const Sha256Digest head = MerkleTree::Head(fingerprints);
  // A seal of format 1 has no tree head of its own: the one of its fingerprints is given.
  if (header.hasMerkleRoot && head != header.merkleRoot)
    return Fail(options.seal, SealStatusText(SealStatus::kInconsistent));
  const uint64_t index = options.line - 1;
  out.Append("ledra-inclusion-proof 1\n");
  out.Append("seal " + seal.GetCode() + "\n");
  out.Append("line " + std::to_string(options.line) + " of " + std::to_string(header.lines) + "\n");
  uint8_t leaf[8];
  // The bytes go out in memory order, and ParseProof copies them back the same way. On a
  // little-endian machine 0x0102030405060708 is written as 0807060504030201.
  std::memcpy(leaf, &fingerprints[index], sizeof leaf);
  std::string hex;
  for (const uint8_t byte : leaf) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  out.Append("fingerprint " + hex + "\n");
  out.Append("root " + CKSha256::Hex(head) + "\n");
  for (const Sha256Digest& step : MerkleTree::Path(fingerprints, index))
    out.Append("path " + CKSha256::Hex(step) + "\n");
  return 0;
}

namespace {

// Wants exactly two lowercase digits for each byte: a3 gives 10 * 16 + 3 = 163, while A3 or a
// wrong length is refused. After a false result, bytes may be partly filled.
bool ReadHex(std::string_view hex, uint8_t* bytes, size_t size) {
  if (hex.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    for (const char c : hex.substr(2 * i, 2)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// What a proof claims, not yet checked: RunVerifyLine recomputes the head from the other fields
// and compares it with root. line counts from 1.
struct InclusionProof {
  std::string code;
  uint64_t line = 0;
  uint64_t lines = 0;
  uint64_t fingerprint = 0;
  Sha256Digest root{};
  std::vector<Sha256Digest> path;
};

// The text RunProve writes; false when it is not one.
bool ParseProof(std::string_view text, InclusionProof& proof) {
  // One flag for each required key, so their lines may come in any order; a repeated one replaces
  // the earlier value and its flag. path lines are not required, and their order is kept. An
  // unknown key makes the whole text invalid.
  bool haveHead = false, haveSeal = false, haveLine = false, haveLeaf = false, haveRoot = false;
  while (!text.empty()) {
    std::string_view key;
    std::string_view value;
    if (!TakeKeyValueLine(text, key, value)) return false;
    if (key == "ledra-inclusion-proof") {
      haveHead = value == "1";
    } else if (key == "seal") {
      proof.code = value;
      haveSeal = true;
    } else if (key == "line") {
      unsigned long long n = 0, m = 0;
      char tail = 0;
      // The %c catches text after the second number: "3 of 10" gives 2 conversions, "3 of 10x"
      // gives 3 and does not count. n >= 1 keeps proof.line - 1 from wrapping, and n <= m keeps
      // the line inside the log.
      haveLine = sscanf(std::string(value).c_str(), "%llu of %llu%c", &n, &m, &tail) == 2 &&
                 n >= 1 && n <= m;
      proof.line = n;
      proof.lines = m;
    } else if (key == "fingerprint") {
      uint8_t bytes[8];
      haveLeaf = ReadHex(value, bytes, 8);
      std::memcpy(&proof.fingerprint, bytes, 8);
    } else if (key == "root") {
      haveRoot = ReadHex(value, proof.root.data(), proof.root.size());
    } else if (key == "path") {
      Sha256Digest step{};
      // Each step climbs one level of the tree, and 64 levels are enough for a 64-bit line count.
      if (!ReadHex(value, step.data(), step.size()) || proof.path.size() >= 64) return false;
      proof.path.push_back(step);
    } else {
      return false;
    }
  }
  return haveHead && haveSeal && haveLine && haveLeaf && haveRoot;
}

}  // namespace

int RunVerifyLine(const CliOptions& options, COutputBuffer& out) {
  int error = 0;
  const int fd = OpenRegularFile(options.path.c_str(), error);
  if (fd < 0) return Fail(options.path, LoadErrorText(error));
  // Ample for a proof: at most 64 path lines of 70 bytes each (the key, a space, 64 digits and the
  // line end) make 4480 bytes.
  std::string text(64 * 1024, '\0');
  size_t got = 0;
  // An interrupted read sets n to 0, so the loop step adds nothing and the read is tried again.
  // Other results of 0 or less break out before the step, so that -1 is not added to got.
  for (ssize_t n = 0; got < text.size(); got += static_cast<size_t>(n)) {
    n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR)
      n = 0;
    else if (n <= 0)
      break;
  }
  ::close(fd);
  text.resize(got);
  InclusionProof proof;
  if (!ParseProof(text, proof))
    return Fail(options.path, "not an inclusion proof of ledra-cli prove");
  Sha256Digest head{};
  // Without a seal this shows only that the proof agrees with itself: its fingerprint and path
  // lead to the root it states.
  const bool led = MerkleTree::HeadFromPath(
      proof.line - 1, proof.lines, MerkleTree::LeafHash(proof.fingerprint), proof.path, head);
  if (!led || head != proof.root) {
    fprintf(stderr,
            "ledra-cli: %s: the proof does not hold: its path does not lead from line %llu "
            "to its tree head\n",
            PrintableFileName(options.path).c_str(), static_cast<unsigned long long>(proof.line));
    return kExitTampered;
  }
  if (!options.seal.empty()) {
    CKLogSeal seal;
    const SealStatus opened = seal.Open(options.seal.c_str(), error);
    if (opened == SealStatus::kCannotRead) return Fail(options.seal, LoadErrorText(error));
    if (opened != SealStatus::kOk) return Fail(options.seal, SealStatusText(opened));
    Sha256Digest root = seal.GetHeader().merkleRoot;
    // A seal without a tree head of its own gets it from its fingerprints, as in RunProve, so that
    // proofs made from it can be checked too.
    if (!seal.GetHeader().hasMerkleRoot) {
      std::vector<uint64_t> fingerprints;
      const SealStatus read = seal.ReadFingerprints(fingerprints, error);
      if (read != SealStatus::kOk) return Fail(options.seal, SealStatusText(read));
      root = MerkleTree::Head(fingerprints);
    }
    // The line count is compared as well, because the path was followed with the count the proof
    // itself gave.
    if (root != proof.root || seal.GetHeader().lines != proof.lines) {
      fprintf(stderr, "ledra-cli: %s: the proof is of another tree head than this seal's\n",
              PrintableFileName(options.path).c_str());
      return kExitTampered;
    }
  }
  out.Append("line " + std::to_string(proof.line) + " of " + std::to_string(proof.lines) +
             " is in the tree head " + CKSha256::Hex(proof.root) +
             (options.seal.empty() ? " (of seal " + proof.code + ", not checked against it)"
                                   : " of " + PrintableFileName(options.seal)) +
             "\n");
  return 0;
}
