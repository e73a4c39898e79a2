#include "LineComparison.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Why our own diff: the lines are already 8-byte fingerprints, the common prefix (nearly the
// whole log) is stripped first, and the end is free (lines after the last old one are appended),
// which a general text-diff library does not offer; Myers' greedy algorithm on the fingerprints
// is a page of code and touches each line once or twice.

namespace {

struct Step {
  enum Kind : uint8_t { kEqual, kRemove, kInsert } kind;
  uint64_t oldAt;
  uint64_t newAt;
  uint64_t count;  // equal lines
};

struct Stretch {
  uint64_t oldEnd;  // where the stretch ended
  uint64_t newEnd;
  bool reachedEnd;  // every old line is placed
};

// Myers' greedy forward search from (x0, y0) over at most `maxEdits` edits, stopping as soon as
// the old lines are used up (new lines left are appended). When the limit is met first, the
// stretch ends at the point furthest along both copies. The steps come out in file order.
Stretch SearchStretch(std::span<const uint64_t> a, std::span<const uint64_t> b, uint64_t x0,
                      uint64_t y0, int64_t maxEdits, std::vector<Step>& steps) {
  const int64_t n = static_cast<int64_t>(a.size() - x0);
  const int64_t m = static_cast<int64_t>(b.size() - y0);
  const auto snake = [&](int64_t x, int64_t y) {
    while (x < n && y < m && a[x0 + x] == b[y0 + y]) ++x, ++y;
    return x;
  };
  // trace[d] holds x at the end of each diagonal -d..d after d edits (-1: not reached), and
  // whether it got there by an insertion.
  std::vector<std::vector<int64_t>> trace;
  std::vector<std::vector<uint8_t>> down;
  int64_t endD = -1, endK = 0;
  bool reachedEnd = false;
  for (int64_t d = 0; d <= maxEdits && d <= n + m; ++d) {
    std::vector<int64_t> v(static_cast<size_t>(2 * d + 1), -1);
    std::vector<uint8_t> cameDown(static_cast<size_t>(2 * d + 1), 0);
    const std::vector<int64_t>* prev = d > 0 ? &trace.back() : nullptr;
    const auto prevX = [&](int64_t k) {
      return (prev == nullptr || k < -(d - 1) || k > d - 1)
                 ? int64_t{-1}
                 : (*prev)[static_cast<size_t>(k + d - 1)];
    };
    for (int64_t k = -d; k <= d; k += 2) {
      int64_t x = -1;
      bool isDown = false;
      if (d == 0) {
        x = 0;
      } else {
        const int64_t fromAbove = prevX(k + 1);  // insertion: x stays
        const int64_t fromLeft = prevX(k - 1);   // removal: x + 1
        const bool canDown = fromAbove >= 0 && fromAbove - k <= m;
        const bool canRight = fromLeft >= 0 && fromLeft + 1 <= n && fromLeft + 1 - k >= 0;
        if (canDown && (!canRight || fromAbove >= fromLeft + 1)) {
          x = fromAbove;
          isDown = true;
        } else if (canRight) {
          x = fromLeft + 1;
        }
      }
      if (x < 0 || x - k < 0 || x - k > m) continue;
      x = snake(x, x - k);
      v[static_cast<size_t>(k + d)] = x;
      cameDown[static_cast<size_t>(k + d)] = isDown;
      if (x >= n && !reachedEnd) {
        reachedEnd = true;
        endD = d;
        endK = k;
      }
    }
    trace.push_back(std::move(v));
    down.push_back(std::move(cameDown));
    if (reachedEnd) break;
  }
  if (!reachedEnd) {
    // The point furthest along both copies after the last round searched.
    endD = static_cast<int64_t>(trace.size()) - 1;
    int64_t best = -1;
    for (int64_t k = -endD; k <= endD; k += 2) {
      const int64_t x = trace.back()[static_cast<size_t>(k + endD)];
      // Furthest along both copies; of equals, the diagonal nearest the start's.
      if (x >= 0 && (2 * x - k > best || (2 * x - k == best && std::abs(k) < std::abs(endK))))
        best = 2 * x - k, endK = k;
    }
  }
  // Back from the end, then reversed into file order.
  std::vector<Step> back;
  int64_t k = endK;
  for (int64_t d = endD; d >= 0; --d) {
    const int64_t x = trace[static_cast<size_t>(d)][static_cast<size_t>(k + d)];
    int64_t start = 0;
    int64_t nextK = k;
    if (d > 0) {
      const bool isDown = down[static_cast<size_t>(d)][static_cast<size_t>(k + d)];
      nextK = isDown ? k + 1 : k - 1;
      const int64_t px = trace[static_cast<size_t>(d - 1)][static_cast<size_t>(nextK + d - 1)];
      start = isDown ? px : px + 1;
    }
    if (x > start)
      back.push_back({Step::kEqual, x0 + static_cast<uint64_t>(start),
                      y0 + static_cast<uint64_t>(start - k), static_cast<uint64_t>(x - start)});
    if (d > 0) {
      if (nextK == k + 1) {
        back.push_back({Step::kInsert, 0, y0 + static_cast<uint64_t>(start - k - 1), 0});
      } else {
        back.push_back({Step::kRemove, x0 + static_cast<uint64_t>(start - 1), 0, 0});
      }
    }
    k = nextK;
  }
  steps.assign(back.rbegin(), back.rend());
  const int64_t x = trace.back()[static_cast<size_t>(endK + endD)];
  return {x0 + static_cast<uint64_t>(x), y0 + static_cast<uint64_t>(x - endK), reachedEnd};
}

}  // namespace

void CKLineComparison::TakeEqual(uint64_t oldAt, uint64_t newAt, uint64_t count) {
  (void)oldAt;
  (void)newAt;
  m_common += count;
}

void CKLineComparison::PairPending(bool final, const LineComparisonInput& input) {
  const size_t pairs = std::min(m_removed.size(), m_inserted.size());
  for (size_t i = 0; i < pairs; ++i)
    m_changes.push_back({LineChangeKind::kEdited, m_removed[i] + 1, m_inserted[i] + 1});
  if (!final) {
    for (size_t i = pairs; i < m_removed.size(); ++i)
      m_changes.push_back({LineChangeKind::kRemoved, m_removed[i] + 1, 0});
    for (size_t i = pairs; i < m_inserted.size(); ++i)
      m_changes.push_back({LineChangeKind::kInserted, 0, m_inserted[i] + 1});
  } else {
    m_appended += m_inserted.size() - pairs;
    const uint64_t newCount = input.newLines.size();
    // The new copy ends inside or before the old lines left: one finding from the first of them.
    if (input.newShorter) {
      const bool cutInside = input.newLastCut && pairs > 0 &&
                             m_changes.back().newLine == newCount &&
                             m_changes.back().kind == LineChangeKind::kEdited;
      if (cutInside) {
        m_changes.back().kind = LineChangeKind::kFileShorter;
      } else if (pairs < m_removed.size()) {
        m_changes.push_back({LineChangeKind::kFileShorter, m_removed[pairs] + 1, 0});
      } else if (m_changes.empty()) {
        // Every line is there, yet bytes are not: the last line lost its line feed.
        m_changes.push_back({LineChangeKind::kFileShorter, input.oldLines.size(), newCount});
      }
    } else {
      for (size_t i = pairs; i < m_removed.size(); ++i)
        m_changes.push_back({LineChangeKind::kRemoved, m_removed[i] + 1, 0});
    }
  }
  m_removed.clear();
  m_inserted.clear();
}

void CKLineComparison::Compare(const LineComparisonInput& input) {
  *this = {};
  const std::span<const uint64_t> a = input.oldLines;
  const std::span<const uint64_t> b = input.newLines;
  // The common prefix, usually nearly all of the old copy.
  uint64_t x = 0;
  const uint64_t shorter = std::min(a.size(), b.size());
  while (x < shorter && a[x] == b[x]) ++x;
  TakeEqual(0, 0, x);
  uint64_t y = x;
  std::vector<Step> steps;
  int64_t limit = kExactEdits;
  while (x < a.size()) {
    const Stretch stretch = SearchStretch(a, b, x, y, limit, steps);
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::kEqual:
          if (!m_removed.empty() || !m_inserted.empty()) PairPending(false, input);
          TakeEqual(step.oldAt, step.newAt, step.count);
          break;
        case Step::kRemove:
          TakeRemoved(step.oldAt);
          break;
        case Step::kInsert:
          TakeInserted(step.newAt);
          break;
      }
    }
    x = stretch.oldEnd;
    y = stretch.newEnd;
    // Many edits in a row (a rewritten stretch): go on in short stretches, so that the work
    // stays linear in the lines.
    if (!stretch.reachedEnd) limit = kStretchEdits;
  }
  // New lines left after the last old one are appended; as many as wait for a pair are taken.
  uint64_t j = y;
  while (m_inserted.size() < m_removed.size() && j < b.size()) TakeInserted(j++);
  m_appended = b.size() - j;
  PairPending(true, input);
  m_nothingInCommon = m_common == 0 && !a.empty() && !b.empty();
}
