/*
 * Makes, reads and writes Ed25519 signing keys, signs and verifies messages with them through
 * OpenSSL, and turns digests into short codes a person can type. A key travels as one text line of
 * a word, Base64 and an optional comment; secret and public lines go through the same parser and
 * differ in the word. A secret key object holds the 32-byte seed, from which FromSeed derives the
 * public half, and it signs once FromSeed has succeeded, whether called directly or through
 * Generate or Read. Buffers that held a seed are overwritten after use.
 */
#include "SealKeys.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "OpenFile.h"

namespace {

constexpr std::string_view kPublicWord = "ledra-ed25519";
constexpr std::string_view kSecretWord = "ledra-ed25519-secret";
// A key file is one short line; anything longer is no key.
constexpr size_t kMostKeyFileBytes = 4096;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Line ends are stripped from the back but not the front, so a text that begins with an empty line
// still holds a '\n' and ParseKeyLine refuses it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "WORD BASE64 COMMENT": the 32 bytes and the comment (which may hold spaces).
bool ParseKeyLine(std::string_view line, std::string_view word, std::array<uint8_t, 32>& bytes,
                  std::string& comment) {
  line = Trimmed(line);
  if (line.find('\n') != std::string_view::npos) return false;
  // The space after the word matters: the public word is a prefix of the secret one, so without
  // this test a secret key line would get past the word check for a public key. Here the character
  // after "ledra-ed25519" is '-', and the line is refused.
  if (!line.starts_with(word) || line.size() <= word.size() || line[word.size()] != ' ')
    return false;
  line.remove_prefix(word.size() + 1);
  const size_t space = line.find(' ');
  // Without a comment `space` is npos and substr takes the rest of the line. Two spaces after the
  // word leave an empty Base64 part, which fails.
  if (!FromBase64(line.substr(0, space), bytes.data(), bytes.size())) return false;
  comment = space == std::string_view::npos ? "" : std::string(Trimmed(line.substr(space + 1)));
  return true;
}

bool ReadSmallFile(const std::string& path, std::string& text, struct stat& info, int& error) {
  const int fd = OpenRegularFile(path.c_str(), error, &info);
  if (fd < 0) return false;
  // Room for one byte over the limit lets callers tell a file that is too long from one that just
  // fits: a file of 5000 bytes comes back as 4097, which they refuse.
  text.resize(kMostKeyFileBytes + 1);
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    // A read interrupted by a signal has transferred nothing and is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return true;
}

}  // namespace

CKSealSecretKey::~CKSealSecretKey() {
  // OPENSSL_cleanse is not optimised away, as a plain memset of memory about to die could be.
  OPENSSL_cleanse(m_seed.data(), m_seed.size());
}

// The key counts as invalid until the last step, so a failed call leaves an object that Sign
// refuses, even if it held a good key before.
bool CKSealSecretKey::FromSeed(std::span<const uint8_t, 32> seed, std::string comment) {
  m_valid = false;
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  size_t size = m_public.key.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), m_public.key.data(), &size) != 1 ||
      size != m_public.key.size())
    return false;
  std::memcpy(m_seed.data(), seed.data(), seed.size());
  m_public.comment = std::move(comment);
  m_valid = true;
  return true;
}

bool CKSealSecretKey::Generate(std::string comment) {
  std::array<uint8_t, 32> seed{};
  // When the random generator fails, FromSeed is not reached and no key is made from the zeroed
  // seed.
  const bool made = RAND_priv_bytes(seed.data(), static_cast<int>(seed.size())) == 1 &&
                    FromSeed(seed, std::move(comment));
  OPENSSL_cleanse(seed.data(), seed.size());
  return made;
}

bool CKSealSecretKey::Read(const std::string& path, std::string& problem) {
  m_valid = false;
  std::string text;
  struct stat info {};
  int error = 0;
  if (!ReadSmallFile(path, text, info, error)) {
    problem = LoadErrorText(error);
    return false;
  }
  const auto wipe = [&] { OPENSSL_cleanse(text.data(), text.size()); };
  // Any permission bit for group or others refuses the file: 0640 & 077 is 040, while 0600 gives
  // 0. The text is already in memory by now, so this path wipes it too.
  if ((info.st_mode & 077) != 0) {
    wipe();
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    problem = std::string("permissions ") + mode +
              " are too open: a secret key must be readable by its owner only (chmod 600 it)";
    return false;
  }
  std::array<uint8_t, 32> seed{};
  std::string comment;
  const bool parsed = text.size() <= kMostKeyFileBytes &&
                      ParseKeyLine(text, kSecretWord, seed, comment) && FromSeed(seed, comment);
  OPENSSL_cleanse(seed.data(), seed.size());
  wipe();
  if (!parsed) problem = "not a secret key of ledra-cli key new";
  return parsed;
}

// The result contains the seed, so it is as secret as the key itself. An empty comment leaves a
// space before the line end, which Trimmed drops on reading.
std::string CKSealSecretKey::FileText() const {
  return std::string(kSecretWord) + " " + Base64(m_seed.data(), m_seed.size()) + " " +
         m_public.comment + "\n";
}

bool CKSealSecretKey::Sign(std::string_view message, Ed25519Signature& signature) const {
  if (!m_valid) return false;
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, m_seed.data(), m_seed.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  size_t size = signature.size();
  // Ed25519 hashes internally, so no digest is named and the message is signed in one call. `size`
  // goes in as the room available and comes back as the length written.
  return key && ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestSign(ctx.get(), signature.data(), &size,
                        reinterpret_cast<const unsigned char*>(message.data()),
                        message.size()) == 1 &&
         size == signature.size();
}

std::string PublicKeyLine(const SealPublicKey& key) {
  std::string line = std::string(kPublicWord) + " " + Base64(key.key.data(), key.key.size());
  if (!key.comment.empty()) line += " " + key.comment;
  return line;
}

bool ParsePublicKeyLine(std::string_view line, SealPublicKey& key) {
  return ParseKeyLine(line, kPublicWord, key.key, key.comment);
}

bool ReadPublicKey(const std::string& fileOrLine, SealPublicKey& key, std::string& problem) {
  // The argument is tried as a key line first and taken as a path only if that fails.
  if (ParsePublicKeyLine(fileOrLine, key)) return true;
  std::string text;
  struct stat info {};
  int error = 0;
  if (!ReadSmallFile(fileOrLine, text, info, error)) {
    problem = LoadErrorText(error);
    return false;
  }
  if (text.size() > kMostKeyFileBytes || !ParsePublicKeyLine(text, key)) {
    problem = "not a public key (a line \"ledra-ed25519 BASE64 COMMENT\")";
    return false;
  }
  return true;
}

bool VerifyEd25519(const Ed25519PublicKey& key, std::string_view message,
                   const Ed25519Signature& signature) {
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  // EVP_DigestVerify gives 0 for a signature that does not match and may give a negative value for
  // other errors, so the result is compared with 1 rather than tested for non-zero.
  return pkey && ctx &&
         EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::string KeyId(const Ed25519PublicKey& key) {
  const Sha256Digest digest = CKSha256::Of(key.data(), key.size());
  return CKSha256::Hex(digest).substr(0, 16);
}

void WipeSecret(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
}

std::string Base64(const uint8_t* bytes, size_t size) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: 32 bytes need 44
  // characters and a buffer of 45. The resize below drops the NUL.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(static_cast<size_t>(written));
  return text;
}

bool FromBase64(std::string_view text, uint8_t* bytes, size_t size) {
  // One form per value: the text must be what Base64 writes of exactly `size` bytes.
  if (text.size() != 4 * ((size + 2) / 3)) return false;
  std::string decoded(text.size(), '\0');
  const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
  // EVP_DecodeBlock counts padding as zero bytes: 44 characters for a 32-byte key decode to 33, so
  // `got` may exceed `size`.
  if (got < 0 || static_cast<size_t>(got) < size) return false;
  std::memcpy(bytes, decoded.data(), size);
  // Encoding again refuses spellings the decoder tolerates, such as non-zero spare bits before the
  // '='. `bytes` is already overwritten by then, so callers must not use it after false.
  return Base64(bytes, size) == text;
}

// Uses the first 100 bits of the digest, five to a letter, giving 24 characters with the dashes.
// For a digest beginning FF 00, the first five bits are 31, '7'; the next are 11100, 28, '4'.
std::string VisitCode(const Sha256Digest& digest) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string code;
  for (int i = 0; i < 20; ++i) {
    // Bits 5i .. 5i+4, most significant first.
    unsigned value = 0;
    for (int b = 0; b < 5; ++b) {
      const int bit = 5 * i + b;
      value = value << 1 | ((digest[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1u);
    }
    if (i != 0 && i % 4 == 0) code += '-';
    code += kAlphabet[value];
  }
  return code;
}

// Brings a typed code to the exact form VisitCode writes, so the two can be compared as strings.
// Case is ignored and dashes and spaces may stand anywhere; another character, including 0, 1, 8
// and 9, or a count other than 20 letters gives an empty string.
std::string NormalVisitCode(std::string_view text) {
  std::string letters;
  for (const char c : text) {
    if (c == '-' || c == ' ') continue;
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!((upper >= 'A' && upper <= 'Z') || (upper >= '2' && upper <= '7'))) return "";
    letters += upper;
  }
  if (letters.size() != 20) return "";
  std::string code;
  for (size_t i = 0; i < 20; ++i) {
    if (i != 0 && i % 4 == 0) code += '-';
    code += letters[i];
  }
  return code;
}
