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

// Myers' greedy forward search from the start of `a` and `b` (old line x0, new line y0) over at
// most `maxEdits` edits, stopping as soon as the old lines are used up (new lines left are
// appended). When the limit is met first, the stretch ends at the point furthest along both
// copies; of equals, the diagonal nearest the stretch's first, `diagonal` away from the start's.
// The steps come out in file order.
Stretch SearchStretch(std::span<const uint64_t> a, std::span<const uint64_t> b, uint64_t x0,
                      uint64_t y0, int64_t maxEdits, int64_t diagonal, std::vector<Step>& steps) {
  const int64_t n = static_cast<int64_t>(a.size());
  const int64_t m = static_cast<int64_t>(b.size());
  const auto snake = [&](int64_t x, int64_t y) {
    while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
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
      if (x >= 0 && (2 * x - k > best ||
                     (2 * x - k == best && std::abs(k + diagonal) < std::abs(endK + diagonal))))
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

std::span<const uint64_t> CKLineComparison::Side::From(uint64_t line) const {
  if (isWhole) return whole.subspan(static_cast<size_t>(line));
  return std::span<const uint64_t>(held).subspan(static_cast<size_t>(line - first));
}

void CKLineComparison::Side::Drop(uint64_t line) {
  if (isWhole) return;
  const size_t passed = static_cast<size_t>(line - first);
  // Moved down only once they are half of what is held: each line is moved about once.
  if (passed < 1024 || passed < held.size() / 2) return;
  held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(passed));
  first = line;
}

void CKLineComparison::TakeEqual(uint64_t count) {
  if (count == 0) return;
  if (!m_removed.empty() || !m_inserted.empty()) PairPending(false, false, false);
  m_common += count;
}

void CKLineComparison::PairPending(bool final, bool newShorter, bool newLastCut) {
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
    const uint64_t newCount = m_new.count;
    // The new copy ends inside or before the old lines left: one finding from the first of them.
    if (newShorter) {
      const bool cutInside = newLastCut && pairs > 0 && m_changes.back().newLine == newCount &&
                             m_changes.back().kind == LineChangeKind::kEdited;
      if (cutInside) {
        m_changes.back().kind = LineChangeKind::kFileShorter;
      } else if (pairs < m_removed.size()) {
        m_changes.push_back({LineChangeKind::kFileShorter, m_removed[pairs] + 1, 0});
      } else if (m_changes.empty()) {
        // Every line is there, yet bytes are not: the last line lost its line feed.
        m_changes.push_back({LineChangeKind::kFileShorter, m_old.count, newCount});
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
  Begin();
  m_old.whole = input.oldLines;
  m_new.whole = input.newLines;
  for (Side* side : {&m_old, &m_new}) {
    side->isWhole = side->ended = true;
    side->count = side->whole.size();
  }
  Advance();
  Finish(input.newShorter, input.newLastCut);
}

void CKLineComparison::Begin(size_t windowLines) {
  *this = {};
  m_window = m_want = std::max<size_t>(windowLines, 2 * kResyncLines);
}

void CKLineComparison::AddOld(std::span<const uint64_t> lines) {
  m_old.held.insert(m_old.held.end(), lines.begin(), lines.end());
  m_old.count += lines.size();
  NoteHeld();
}

void CKLineComparison::AddNew(std::span<const uint64_t> lines) {
  m_new.count += lines.size();
  // Past the last old line, new lines are only counted.
  if (m_phase == Phase::kOldDone) return;
  m_new.held.insert(m_new.held.end(), lines.begin(), lines.end());
  NoteHeld();
}

void CKLineComparison::NoteHeld() {
  m_peakHeld = std::max(m_peakHeld, m_old.held.size() + m_new.held.size());
}

CKLineComparison::Need CKLineComparison::Advance() {
  for (;;) {
    switch (m_phase) {
      case Phase::kEqual: {
        // Equal lines hold nothing: the common prefix, or the run after a window's changes.
        const std::span<const uint64_t> a = m_old.From(m_x);
        const std::span<const uint64_t> b = m_new.From(m_y);
        const size_t both = std::min(a.size(), b.size());
        const uint64_t same = static_cast<uint64_t>(
            std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(both), b.begin()).first -
            a.begin());
        TakeEqual(same);
        m_x += same;
        m_y += same;
        m_old.Drop(m_x);
        m_new.Drop(m_y);
        if (m_x == m_old.count) {
          if (!m_old.ended) return Need::kOld;
          m_phase = Phase::kOldDone;
        } else if (m_y == m_new.count && !m_new.ended) {
          return Need::kNew;
        } else {
          m_phase = Phase::kSearch;
          m_differs = true;
        }
        break;
      }
      case Phase::kSearch:
        // A window past (x, y); on the new side longer by the edits left, so that no path meets
        // its end before the old side's.
        if (!m_old.ended && m_old.count - m_x < m_want) return Need::kOld;
        if (!m_new.ended &&
            m_new.count - m_y < m_want + static_cast<uint64_t>(std::max<int64_t>(m_budget, 0)) + 1)
          return Need::kNew;
        Search();
        break;
      case Phase::kOldDone:
        m_new.held.clear();
        m_new.first = m_new.count;
        return m_new.ended ? Need::kNothing : Need::kNew;
    }
  }
}

void CKLineComparison::Search() {
  const std::span<const uint64_t> a = m_old.From(m_x);
  const std::span<const uint64_t> b = m_new.From(m_y);
  const int64_t budget = std::max<int64_t>(m_budget, 0);
  size_t n = a.size();
  if (!m_new.ended) n = std::min<size_t>(n, b.size() - static_cast<size_t>(budget) - 1);
  const bool oldFinal = m_old.ended && n == a.size();
  std::vector<Step> steps;
  const int64_t diagonal =
      static_cast<int64_t>(m_x) - static_cast<int64_t>(m_y) - m_stretchDiagonal;
  const Stretch stretch = SearchStretch(a.first(n), b, m_x, m_y, budget, diagonal, steps);
  size_t taken = steps.size();
  if (stretch.reachedEnd && !oldFinal) {
    // The search met the window's end, not the old copy's: its changes hold up to the last long
    // run of equal lines; without one, the window grows.
    while (taken > 0 &&
           !(steps[taken - 1].kind == Step::kEqual && steps[taken - 1].count >= kResyncLines))
      --taken;
    if (taken == 0) {
      m_want *= 2;
      return;
    }
  }
  int64_t edits = 0;
  for (size_t i = 0; i < taken; ++i) {
    const Step& step = steps[i];
    switch (step.kind) {
      case Step::kEqual:
        TakeEqual(step.count);
        break;
      case Step::kRemove:
        TakeRemoved(step.oldAt);
        ++edits;
        break;
      case Step::kInsert:
        TakeInserted(step.newAt);
        ++edits;
        break;
    }
  }
  m_want = m_window;
  if (taken < steps.size() || (stretch.reachedEnd && !oldFinal)) {
    // The run's end: the stretch goes on with the edits it has left, after the equal lines.
    const Step& run = steps[taken - 1];
    m_x = run.oldAt + run.count;
    m_y = run.newAt + run.count;
    m_budget -= edits;
    m_phase = Phase::kEqual;
  } else if (stretch.reachedEnd) {
    m_x = stretch.oldEnd;
    m_y = stretch.newEnd;
    m_phase = Phase::kOldDone;
  } else {
    // Many edits in a row (a rewritten stretch): go on in short stretches, so that the work
    // stays linear in the lines.
    m_x = stretch.oldEnd;
    m_y = stretch.newEnd;
    m_budget = kStretchEdits;
    m_stretchDiagonal = static_cast<int64_t>(m_x) - static_cast<int64_t>(m_y);
  }
  m_old.Drop(m_x);
  m_new.Drop(m_y);
}

void CKLineComparison::Finish(bool newShorter, bool newLastCut) {
  // New lines left after the last old one are appended; as many as wait for a pair are taken.
  uint64_t j = m_y;
  while (m_inserted.size() < m_removed.size() && j < m_new.count) TakeInserted(j++);
  m_appended = m_new.count - j;
  PairPending(true, newShorter, newLastCut);
  m_nothingInCommon = m_common == 0 && m_old.count > 0 && m_new.count > 0;
}
