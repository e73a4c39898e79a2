#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sha256.h"

// The Merkle tree of RFC 6962 (2.1) over a seal's line fingerprints, so that one line can be
// shown to be in a seal by a path of hashes instead of the whole seal. A leaf is the 8 bytes of a
// fingerprint as the seal stores them: leaf hash SHA-256(0x00 || 8 bytes), node hash
// SHA-256(0x01 || left || right); the head of no leaves is SHA-256 of nothing.
namespace MerkleTree {

Sha256Digest LeafHash(uint64_t fingerprint);
/// Of any leaf's bytes (RFC 6962's own test leaves are of many lengths).
Sha256Digest LeafHash(std::span<const uint8_t> leaf);
Sha256Digest NodeHash(const Sha256Digest& left, const Sha256Digest& right);

/// The tree head, leaves added in order, with one hash per level held.
class CHead {
 public:
  void Add(uint64_t fingerprint);
  void AddLeafHash(const Sha256Digest& leaf);
  void Add(std::span<const uint64_t> fingerprints);
  Sha256Digest Head() const;

 private:
  // Complete subtrees of decreasing size: a subtree of 2^k leaves at each set bit k of m_count.
  std::vector<Sha256Digest> m_subtrees;
  uint64_t m_count = 0;
};

Sha256Digest Head(std::span<const uint64_t> fingerprints);
/// The audit path of leaf `index` (from 0) of `fingerprints`, bottom up (RFC 6962 2.1.1).
std::vector<Sha256Digest> Path(std::span<const uint64_t> fingerprints, uint64_t index);
/// The same over the leaves' hashes.
std::vector<Sha256Digest> PathOfLeafHashes(std::span<const Sha256Digest> leaves, uint64_t index);
/// The head that `path` leads to from leaf `index` of `count` leaves with `leaf` as its hash;
/// false when the path has not the length a tree of `count` leaves gives it.
bool HeadFromPath(uint64_t index, uint64_t count, const Sha256Digest& leaf,
                  std::span<const Sha256Digest> path, Sha256Digest& head);

}  // namespace MerkleTree
