#include "MerkleTree.h"

#include <cstring>

namespace MerkleTree {

Sha256Digest LeafHash(uint64_t fingerprint) {
  uint8_t bytes[9] = {0x00};
  std::memcpy(bytes + 1, &fingerprint, 8);
  return CKSha256::Of(bytes, sizeof bytes);
}

Sha256Digest LeafHash(std::span<const uint8_t> leaf) {
  CKSha256 hash;
  const uint8_t prefix = 0x00;
  hash.Update(&prefix, 1);
  hash.Update(leaf.data(), leaf.size());
  return hash.Final();
}

Sha256Digest NodeHash(const Sha256Digest& left, const Sha256Digest& right) {
  uint8_t bytes[65] = {0x01};
  std::memcpy(bytes + 1, left.data(), 32);
  std::memcpy(bytes + 33, right.data(), 32);
  return CKSha256::Of(bytes, sizeof bytes);
}

void CHead::Add(uint64_t fingerprint) {
  AddLeafHash(LeafHash(fingerprint));
}

void CHead::AddLeafHash(const Sha256Digest& leaf) {
  Sha256Digest hash = leaf;
  // Two subtrees of one size make one of the next.
  for (uint64_t count = m_count; count & 1; count >>= 1) {
    hash = NodeHash(m_subtrees.back(), hash);
    m_subtrees.pop_back();
  }
  m_subtrees.push_back(hash);
  ++m_count;
}

void CHead::Add(std::span<const uint64_t> fingerprints) {
  for (const uint64_t fingerprint : fingerprints) Add(fingerprint);
}

Sha256Digest CHead::Head() const {
  if (m_subtrees.empty()) return CKSha256::Of("", 0);
  // The right-most subtrees join first: the largest power of two goes left at every split.
  Sha256Digest head = m_subtrees.back();
  for (size_t i = m_subtrees.size() - 1; i-- > 0;) head = NodeHash(m_subtrees[i], head);
  return head;
}

Sha256Digest Head(std::span<const uint64_t> fingerprints) {
  CHead head;
  head.Add(fingerprints);
  return head.Head();
}

namespace {

// The largest power of two below n (n > 1).
uint64_t Split(uint64_t n) {
  uint64_t k = 1;
  while (k * 2 < n) k *= 2;
  return k;
}

// Top down, each level's sibling head, `head(from, count)` giving a range's; bottom up at the end.
template <typename RangeHead>
std::vector<Sha256Digest> PathOf(uint64_t size, uint64_t index, const RangeHead& head) {
  std::vector<Sha256Digest> path;
  if (index >= size) return path;
  uint64_t from = 0;
  while (size > 1) {
    const uint64_t k = Split(size);
    if (index < k) {
      path.push_back(head(from + k, size - k));
      size = k;
    } else {
      path.push_back(head(from, k));
      from += k;
      size -= k;
      index -= k;
    }
  }
  return {path.rbegin(), path.rend()};
}

}  // namespace

std::vector<Sha256Digest> Path(std::span<const uint64_t> fingerprints, uint64_t index) {
  return PathOf(fingerprints.size(), index, [&](uint64_t from, uint64_t count) {
    return Head(fingerprints.subspan(from, count));
  });
}

std::vector<Sha256Digest> PathOfLeafHashes(std::span<const Sha256Digest> leaves, uint64_t index) {
  return PathOf(leaves.size(), index, [&](uint64_t from, uint64_t count) {
    CHead head;
    for (const Sha256Digest& leaf : leaves.subspan(from, count)) head.AddLeafHash(leaf);
    return head.Head();
  });
}

bool HeadFromPath(uint64_t index, uint64_t count, const Sha256Digest& leaf,
                  std::span<const Sha256Digest> path, Sha256Digest& head) {
  if (index >= count) return false;
  // RFC 9162 2.1.3.2: walk up from the leaf, the last node of a level joining from the left
  // only when it has a right sibling.
  uint64_t fn = index, sn = count - 1;
  Sha256Digest r = leaf;
  for (const Sha256Digest& p : path) {
    if (sn == 0) return false;
    if ((fn & 1) || fn == sn) {
      r = NodeHash(p, r);
      if (!(fn & 1))
        while (fn != 0 && !(fn & 1)) {
          fn >>= 1;
          sn >>= 1;
        }
    } else {
      r = NodeHash(r, p);
    }
    fn >>= 1;
    sn >>= 1;
  }
  if (sn != 0) return false;
  head = r;
  return true;
}

}  // namespace MerkleTree
