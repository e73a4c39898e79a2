// Signed seals: Ed25519 and RFC 6962 against their published vectors, visit codes, and a signed
// seal refused after a change to any of its parts, its checksum made anew as a forger would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LogSeal.h"
#include "MerkleTree.h"
#include "ScratchFolder.h"
#include "SealKeys.h"
#include "Sha256.h"

namespace {

// Reads two digits per byte, so "2021" gives 0x20 and 0x21 and an empty string gives no bytes. A
// last odd digit is dropped, and std::stoul throws if a pair does not start with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // The high half goes first and the digits are lower case, as in the expected strings, so 0x9d
    // becomes "9d".
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators skip no white space, so the string holds the file byte for byte. A
  // file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // Truncating matters when a shorter seal is written over a longer one. The stream closes at the
  // end of the statement, so the file is complete for whoever opens it next.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// All values except the name are hex: 64 digits for each key, 128 for the signature. The name
// becomes the gtest case name unchanged, so it may hold only letters, digits and underscores.
struct Rfc8032Case {
  const char* name;
  const char* secret;
  const char* publicKey;
  const char* message;
  const char* signature;
};

// RFC 8032 7.1, TEST 1 and TEST 2.
const Rfc8032Case kRfc8032[] = {
    {"test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
};

class Ed25519Vectors : public testing::TestWithParam<Rfc8032Case> {};

TEST_P(Ed25519Vectors, KeySignatureAndVerificationAreThoseOfTheRfc) {
  const Rfc8032Case& c = GetParam();
  const std::vector<uint8_t> seed = FromHex(c.secret);
  const std::vector<uint8_t> bytes = FromHex(c.message);
  const std::string message(bytes.begin(), bytes.end());
  CKSealSecretKey key;
  // The span takes exactly 32 bytes without checking the vector, so a new case must bring a full
  // 64-digit secret.
  ASSERT_TRUE(key.FromSeed(std::span<const uint8_t, 32>(seed.data(), 32), "rfc"));
  EXPECT_EQ(Hex(key.Public().key.data(), 32), c.publicKey);
  Ed25519Signature signature{};
  ASSERT_TRUE(key.Sign(message, signature));
  // Ed25519 signing uses no random input, so the signature can be compared with the published one
  // byte for byte.
  EXPECT_EQ(Hex(signature.data(), signature.size()), c.signature);
  EXPECT_TRUE(VerifyEd25519(key.Public().key, message, signature));
  // Another message, or one bit of the signature changed, does not verify.
  EXPECT_FALSE(VerifyEd25519(key.Public().key, message + "x", signature));
  // One bit is enough, and the array keeps its size, so the refusal comes from the verification
  // and not from a length check.
  signature[10] ^= 0x04;
  EXPECT_FALSE(VerifyEd25519(key.Public().key, message, signature));
}

INSTANTIATE_TEST_SUITE_P(Rfc8032, Ed25519Vectors, testing::ValuesIn(kRfc8032),
                         [](const auto& info) { return std::string(info.param.name); });

// The leaves of the RFC 6962 reference tests (Certificate Transparency's merkle tree tests) and
// the heads of their first 1 to 8.
const char* const kCtLeaves[] = {"",
                                 "00",
                                 "10",
                                 "2021",
                                 "3031",
                                 "40414243",
                                 "5051525354555657",
                                 "606162636465666768696a6b6c6d6e6f"};
// Entry n - 1 is the head over the first n leaves. The first entry is therefore just the leaf hash
// of the empty leaf.
const char* const kCtHeads[] = {"6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d",
                                "fac54203e7cc696cf0dfcb42c92a1d9dbaf70ad9e621f4bd8d98662f00e3c125",
                                "aeb6bcfe274b70a14fb067a5e5578264db0fa9b51af5e0ba159158f329e06e77",
                                "d37ee418976dd95753c1c73862b9398fa2a2cf9b4ff0fdfe8b30cd95209614b7",
                                "4e3bbb1f7b478dcfe71fb631631519a3bca12c9aefca1612bfce4c13a86264d4",
                                "76e67dadbcdf1e10e1b74ddc608abd2f98dfb16fbce75277b5232a127f2087ef",
                                "ddb89be403809e325750d3d263cd78929c2942b7942a34b77e122c9594a74c8c",
                                "5dc9da79a70659a9ad559cb701ded9a2ab9d823aad2f4960cfe370eff4604328"};

std::vector<Sha256Digest> CtLeafHashes() {
  std::vector<Sha256Digest> leaves;
  for (const char* leaf : kCtLeaves) leaves.push_back(MerkleTree::LeafHash(FromHex(leaf)));
  return leaves;
}

TEST(MerkleTree, HeadsAreThoseOfTheRfc6962ReferenceTree) {
  // A tree without leaves has the SHA-256 of empty input as its head.
  EXPECT_EQ(CKSha256::Hex(MerkleTree::Head({})),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::vector<Sha256Digest> leaves = CtLeafHashes();
  for (size_t n = 1; n <= leaves.size(); ++n) {
    // A new accumulator for each size. Sizes that are no power of two matter most, as their trees
    // are lopsided: seven leaves split into four and three.
    MerkleTree::CHead head;
    for (size_t i = 0; i < n; ++i) head.AddLeafHash(leaves[i]);
    EXPECT_EQ(CKSha256::Hex(head.Head()), kCtHeads[n - 1]) << n << " leaves";
  }
  // The seventh leaf is 8 bytes, as a fingerprint is: as a seal's leaf it hashes the same.
  uint64_t fingerprint = 0;
  // Copies the bytes in memory order, so the number is laid out exactly like the eight-byte leaf,
  // whatever its value reads as on this machine.
  std::memcpy(&fingerprint, FromHex(kCtLeaves[6]).data(), 8);
  EXPECT_EQ(MerkleTree::LeafHash(fingerprint), leaves[6]);
}

TEST(MerkleTree, PathOfTheFirstOfEightLeavesIsTheReferencePath) {
  const std::vector<Sha256Digest> leaves = CtLeafHashes();
  // The path runs from the leaf upwards: the hash of leaf 1, the head of leaves 2 and 3, then the
  // head of leaves 4 to 7. Eight leaves make three steps.
  const std::vector<Sha256Digest> path = MerkleTree::PathOfLeafHashes(leaves, 0);
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(CKSha256::Hex(path[0]),
            "96a296d224f285c67bee93c30f8a309157f0daa35dc5b87e410b78630a09cfc7");
  EXPECT_EQ(CKSha256::Hex(path[1]),
            "5f083f0a1a33ca076a95279832580db3e0ef4584bdff1f54c8a360f50de3031e");
  EXPECT_EQ(CKSha256::Hex(path[2]),
            "6b47aaf29ee3c2af9af889bc1fb9254dabd31177f16232dd6aab035ca39bf6e4");
}

TEST(MerkleTree, EveryLinesPathLeadsToTheHeadAndNoChangedPathDoes) {
  // Covers powers of two and the sizes on either side of them, as well as a tree of one leaf,
  // whose path is empty and whose head is the leaf hash itself.
  for (uint64_t count = 1; count <= 37; ++count) {
    std::vector<uint64_t> fingerprints;
    // The odd multiplier, with unsigned wrap-around, gives every line a different fingerprint, so
    // no two leaves can stand in for each other.
    for (uint64_t i = 0; i < count; ++i) fingerprints.push_back(i * 0x9e3779b97f4a7c15ull + 1);
    const Sha256Digest head = MerkleTree::Head(fingerprints);
    for (uint64_t index = 0; index < count; ++index) {
      std::vector<Sha256Digest> path = MerkleTree::Path(fingerprints, index);
      const Sha256Digest leaf = MerkleTree::LeafHash(fingerprints[index]);
      Sha256Digest led{};
      ASSERT_TRUE(MerkleTree::HeadFromPath(index, count, leaf, path, led));
      EXPECT_EQ(led, head) << "line " << index + 1 << " of " << count;
      // Another line's place, a changed step, a step too few or too many: not the head.
      if (count > 1) {
        // The remainder wraps the last line round to the first. HeadFromPath may refuse outright
        // or lead to another head; both count as not proven, so its result and the head are tested
        // together.
        const bool otherPlace =
            MerkleTree::HeadFromPath((index + 1) % count, count, leaf, path, led) && led == head;
        EXPECT_FALSE(otherPlace) << "line " << index + 1 << " of " << count;
      }
      for (size_t step = 0; step < path.size(); ++step) {
        // The byte to change moves with the step. The same flip two lines further down restores
        // it, so each round tests a path with one changed step.
        path[step][step % 32] ^= 1;
        EXPECT_FALSE(MerkleTree::HeadFromPath(index, count, leaf, path, led) && led == head);
        path[step][step % 32] ^= 1;
      }
      std::vector<Sha256Digest> longer = path;
      longer.push_back(head);
      EXPECT_FALSE(MerkleTree::HeadFromPath(index, count, leaf, longer, led) && led == head);
      // With one line the path is empty and there is no step to leave out. This check shortens the
      // path for good, so it has to come last.
      if (!path.empty()) {
        path.pop_back();
        EXPECT_FALSE(MerkleTree::HeadFromPath(index, count, leaf, path, led) && led == head);
      }
    }
  }
}

TEST(VisitCode, IsTheFirstHundredBitsInBase32Grouped) {
  // SHA-256 of "abc" (FIPS 180-2); its first 13 bytes in RFC 4648 base32, 20 characters.
  EXPECT_EQ(VisitCode(CKSha256::Of("abc", 3)), "XJ4B-NP4P-AHH6-UQKB-IDPF");
  Sha256Digest zeros{};
  EXPECT_EQ(VisitCode(zeros), "AAAA-AAAA-AAAA-AAAA-AAAA");
  // A code as typed: lower case, spaces, without dashes; not a code: a wrong letter or length.
  EXPECT_EQ(NormalVisitCode("xj4b np4p ahh6uqkbidpf"), "XJ4B-NP4P-AHH6-UQKB-IDPF");
  // The base32 alphabet has the letters and the digits 2 to 7, so "1" makes the whole input
  // invalid and the result is empty.
  EXPECT_EQ(NormalVisitCode("XJ4B-NP4P-AHH6-UQKB-IDP1"), "");
  // Sixteen characters instead of twenty: a shortened code is refused, not completed.
  EXPECT_EQ(NormalVisitCode("XJ4B-NP4P-AHH6-UQKB"), "");
}

TEST(SealKeys, Base64IsRfc4648AndOneFormOnly) {
  const uint8_t bytes[] = {'f', 'o', 'o', 'b', 'a'};
  EXPECT_EQ(Base64(bytes, 5), "Zm9vYmE=");
  uint8_t back[5] = {};
  EXPECT_TRUE(FromBase64("Zm9vYmE=", back, 5));
  EXPECT_EQ(std::memcmp(back, bytes, 5), 0);
  // The last two bytes fill 16 of the 18 bits of three digits, and the two spare bits must be
  // zero. "E" is 000100, while "F" is 000101 and would otherwise decode to the same bytes.
  EXPECT_FALSE(FromBase64("Zm9vYmF=", back, 5));  // other padding bits
  EXPECT_FALSE(FromBase64("Zm9vYmE", back, 5));
  // Two padding signs mean a last group of one byte, so this text holds four bytes and not the
  // five asked for.
  EXPECT_FALSE(FromBase64("Zm9vYm==", back, 5));
}

TEST(SealKeys, PublicKeyLineGoesBothWays) {
  CKSealSecretKey key;
  ASSERT_TRUE(key.Generate("Auditor Sato"));
  const std::string line = PublicKeyLine(key.Public());
  EXPECT_TRUE(line.starts_with("ledra-ed25519 "));
  SealPublicKey read;
  // A final line feed is accepted, so a line read from a file can be passed on as it is.
  ASSERT_TRUE(ParsePublicKeyLine(line + "\n", read));
  EXPECT_EQ(read.key, key.Public().key);
  EXPECT_EQ(read.comment, "Auditor Sato");
  // The prefix with its blank is 14 characters long, so substr(14) leaves the key and comment. Put
  // behind the secret prefix, they must not parse as a public key. The 44 characters searched for
  // below are the base64 form of a 32-byte key.
  EXPECT_FALSE(ParsePublicKeyLine("ledra-ed25519-secret " + line.substr(14), read));
  // The secret line is never the public one.
  EXPECT_EQ(key.FileText().find(line.substr(14, 44)), std::string::npos);
}

struct KeyModeCase {
  const char* name;
  mode_t mode;
  bool accepted;
};

class SecretKeyMode : public testing::TestWithParam<KeyModeCase> {};

TEST_P(SecretKeyMode, AKeyThatOthersMayReadIsRefused) {
  CKSealSecretKey made;
  ASSERT_TRUE(made.Generate("a"));
  const std::string path = ScratchPath("auditor.key");
  WriteAll(path, made.FileText());
  // The mode is set after writing, because a new file's mode also depends on the umask, and chmod
  // does not.
  ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
  CKSealSecretKey read;
  std::string problem;
  EXPECT_EQ(read.Read(path, problem), GetParam().accepted) << problem;
  if (GetParam().accepted) {
    // Reading the secret back must lead to the same public key, which shows that the file text
    // carries the whole key.
    EXPECT_EQ(read.Public().key, made.Public().key);
  } else {
    // Checks the reason as well, so that a key refused for some other fault does not pass this
    // case.
    EXPECT_NE(problem.find("too open"), std::string::npos) << problem;
  }
}

// The last row shows that reading is not the only concern: a key that others may only write is
// refused too.
INSTANTIATE_TEST_SUITE_P(Modes, SecretKeyMode,
                         testing::Values(KeyModeCase{"owner_only", 0600, true},
                                         KeyModeCase{"owner_read_only", 0400, true},
                                         KeyModeCase{"everyone_reads", 0644, false},
                                         KeyModeCase{"group_reads", 0640, false},
                                         KeyModeCase{"others_write", 0602, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four lines are counted on below: the offsets, the expected file size and the checksum made
// anew all reckon with four fingerprints.
const std::string kLog =
    "#000001|first line\n#000002|second line\n#000003|third line\n#000004|fourth\n";

// A signed seal of kLog into `path`, made by `key`.
std::string WriteSignedSeal(const std::string& folder, const CKSealSecretKey& key,
                            const std::string& comment) {
  const std::string logPath = folder + "/log";
  WriteAll(logPath, kLog);
  const int log = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string sealPath = folder + "/signed.seal";
  const int seal = ::open(sealPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  SealWriteOptions extra;
  // Only a pointer is stored, so the key must live until Write has returned, which the caller's
  // reference ensures.
  extra.signer = &key;
  extra.comment = comment;
  SealHeader written;
  int error = 0;
  // A failed write is recorded but does not stop the helper, as gtest's ASSERT cannot be used in a
  // function that returns a value. The caller then goes on with whatever file is there.
  EXPECT_EQ(CKLogSeal::Write(log, seal, extra, "9.9", 1767225600, written, error), SealStatus::kOk);
  ::close(log);
  ::close(seal);
  return sealPath;
}

// The seal's checksum made anew over its changed bytes: what whoever edits a seal does.
void Rechecksum(std::string& seal, uint64_t lines) {
  // The checksum covers the header and the fingerprints and follows right after them. With four
  // lines the fingerprints take 4 * 8 = 32 bytes. The signature block behind the checksum is
  // neither covered nor moved.
  const size_t body = CKLogSeal::kHeaderBytes + lines * CKLogSeal::kFingerprintBytes;
  const Sha256Digest checksum = CKSha256::Of(seal.data(), body);
  seal.replace(body, 32, reinterpret_cast<const char*>(checksum.data()), 32);
}

TEST(SignedSeal, OpensSignedByItsKeyWithTheCodeOfItsBytes) {
  CKSealSecretKey key;
  ASSERT_TRUE(key.Generate("Auditor Sato"));
  const std::string path = WriteSignedSeal(ScratchFolder(), key, "visit 1");
  CKLogSeal seal;
  int error = 0;
  ASSERT_EQ(seal.Open(path.c_str(), error), SealStatus::kOk);
  EXPECT_EQ(seal.GetHeader().version, 2);
  EXPECT_TRUE(seal.GetHeader().isSigned);
  EXPECT_TRUE(seal.SignatureHolds());
  EXPECT_EQ(seal.GetSignature().key.key, key.Public().key);
  EXPECT_EQ(seal.GetSignature().key.comment, "Auditor Sato");
  EXPECT_EQ(seal.GetSignature().comment, "visit 1");
  const std::string bytes = ReadAll(path);
  // The layout in order: header, four fingerprints of 8 bytes, 32 bytes of checksum, signature
  // block. A signed seal's size thus follows from its line count alone.
  EXPECT_EQ(bytes.size(), CKLogSeal::kHeaderBytes + 4 * 8 + 32 + CKLogSeal::kSignatureBytes);
  // The code is taken over the whole file, signature block included, and not only over the part
  // under the checksum.
  EXPECT_EQ(seal.GetCode(), VisitCode(CKSha256::Of(bytes.data(), bytes.size())));
  std::vector<uint64_t> fingerprints;
  ASSERT_EQ(seal.ReadFingerprints(fingerprints, error), SealStatus::kOk);
  // The root in the header must be the one computed from the stored fingerprints, which ties every
  // line to the header.
  EXPECT_EQ(seal.GetHeader().merkleRoot, MerkleTree::Head(fingerprints));
}

// The offset is a function because the text fields are searched for in the seal just written. The
// lambdas in the table capture nothing, so they convert to plain function pointers.
struct PartCase {
  const char* name;
  // The byte changed, from the seal's bytes (4 lines).
  size_t (*offset)(const std::string& seal);
  // Whole and readable after the change: only the signature tells.
  bool opens;
};

// The search starts behind the checksum, so a header field of the same name is not found. The line
// feed in the key ties it to the start of a line, and the extra 1 steps over the separator to the
// first character of the value.
size_t SignatureField(const std::string& seal, const char* key) {
  return seal.find(key, CKLogSeal::kHeaderBytes + 4 * 8 + 32) + std::strlen(key) + 1;
}

// Each offset lands inside a value, not in its label. "sealed-at " has 10 characters, so 25 is
// offset 15 of the time. Byte 11 of the fingerprints is the fourth byte of the second one, as 11 =
// 8 + 3.
const PartCase kParts[] = {
    {"header_size", [](const std::string& s) { return s.find("size ") + 5; }, true},
    {"header_sealed_at", [](const std::string& s) { return s.find("sealed-at ") + 25; }, true},
    {"header_merkle_root", [](const std::string& s) { return s.find("merkle-root ") + 20; }, true},
    {"fingerprint", [](const std::string&) { return CKLogSeal::kHeaderBytes + 11; }, true},
    {"signature_key", [](const std::string& s) { return SignatureField(s, "\nkey"); }, true},
    {"signer", [](const std::string& s) { return SignatureField(s, "\nsigner"); }, true},
    {"comment", [](const std::string& s) { return SignatureField(s, "\ncomment") + 2; }, true},
    {"signature", [](const std::string& s) { return SignatureField(s, "\nsignature") + 5; }, true},
};

class SignedSealPart : public testing::TestWithParam<PartCase> {};

TEST_P(SignedSealPart, AChangeIsNeverTakenForTheSignersSeal) {
  CKSealSecretKey key;
  ASSERT_TRUE(key.Generate("Auditor Sato"));
  const std::string path = WriteSignedSeal(ScratchFolder(), key, "visit 1");
  std::string bytes = ReadAll(path);
  const size_t at = GetParam().offset(bytes);
  // Catches a search that found nothing and gave an offset outside the seal, before the byte there
  // is changed.
  ASSERT_LT(at, bytes.size());
  // A letter or digit for another one, so that the text still reads as a seal's.
  bytes[at] = bytes[at] == '1' ? '2' : bytes[at] == 'A' ? 'B' : static_cast<char>(bytes[at] ^ 1);
  // Without this a changed header or fingerprint would already fail the checksum, and the
  // signature would not be put to the test. For changes in the signature block it writes back the
  // same checksum.
  Rechecksum(bytes, 4);
  WriteAll(path, bytes);
  CKLogSeal seal;
  int error = 0;
  const SealStatus status = seal.Open(path.c_str(), error);
  // A seal counts as the signer's only if it opens, its signature holds and the key is the
  // expected one. A signature that holds says nothing by itself about whose key made it.
  const bool taken = status == SealStatus::kOk && seal.SignatureHolds() &&
                     seal.GetSignature().key.key == key.Public().key;
  EXPECT_FALSE(taken) << "status " << static_cast<int>(status);
  if (GetParam().opens) {
    EXPECT_EQ(status, SealStatus::kOk);
    EXPECT_FALSE(seal.SignatureHolds());
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, SignedSealPart, testing::ValuesIn(kParts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignedSeal, SignatureBlockCutOffIsDamaged) {
  CKSealSecretKey key;
  ASSERT_TRUE(key.Generate("a"));
  const std::string path = WriteSignedSeal(ScratchFolder(), key, "");
  std::string bytes = ReadAll(path);
  // Header, fingerprints and checksum stay whole; only the block at the end goes. The seal must
  // then be reported as damaged, not opened as an unsigned one.
  bytes.resize(bytes.size() - CKLogSeal::kSignatureBytes);
  WriteAll(path, bytes);
  CKLogSeal seal;
  int error = 0;
  EXPECT_EQ(seal.Open(path.c_str(), error), SealStatus::kDamaged);
}

TEST(SignedSeal, FormatOneSealsOfTheViewerStillOpenUnsigned) {
  SealHeader header;
  header.version = CKLogSeal::kFormatVersion;
  header.sealedAt = "2026-12-10T14:02:33Z";
  header.ledraVersion = "9.9";
  header.size = 4;
  // The file digest covers all four bytes with the line feed, while the fingerprint below covers
  // the three bytes of the line without it.
  header.sha256 = CKSha256::Of("abc\n", 4);
  header.lines = 1;
  const uint64_t fingerprint = CKSha256::Fingerprint("abc", 3);
  const std::string path = ScratchPath("first.seal");
  int error = 0;
  // The span views the single local value. Its length of one has to agree with the line count in
  // the header.
  ASSERT_EQ(CKLogSeal::WriteFingerprints(header, std::span<const uint64_t>(&fingerprint, 1), path,
                                         false, error),
            SealStatus::kOk);
  EXPECT_TRUE(ReadAll(path).starts_with("LEDRA-SEAL 1\n"));
  CKLogSeal seal;
  ASSERT_EQ(seal.Open(path.c_str(), error), SealStatus::kOk);
  EXPECT_EQ(seal.GetHeader().version, 1);
  EXPECT_FALSE(seal.GetHeader().isSigned);
  EXPECT_FALSE(seal.GetHeader().hasMerkleRoot);
  // Without a signature the answer is also false, so a caller needs isSigned to tell an unsigned
  // seal from one whose signature fails.
  EXPECT_FALSE(seal.SignatureHolds());
}

}  // namespace
