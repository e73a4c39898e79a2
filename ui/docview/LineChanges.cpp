/*
 * Turns the differences between the open log and an earlier state of it into rows, ties each row
 * to a record and puts it into words. Take fills the rows with line numbers alone; Place then
 * looks up their records and builds two sorted indexes, which HasChange and ChangeOnRecord search,
 * so both find nothing before Place has run. The old and new texts come in separately, keyed by
 * line number, and the wording quotes a text only where one is known. Which earlier state it is,
 * fixed at construction, selects the phrases.
 */
#include "LineChanges.h"

#include <QDateTime>
#include <algorithm>

#include "KRecordset.h"
#include "RecordLookup.h"

namespace {

// The first record whose line is `line` or later; the last record when none is.
int RecordAtOrAfter(const CKRecordset& log, uint64_t line) {
  int low = 0;
  int high = log.GetCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (log.GetLineNumber(middle) < line) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // An empty log gives -1 here, as the count less one.
  return low < log.GetCount() ? low : log.GetCount() - 1;
}

}  // namespace

// The time is kept as text and parsed only when it is shown; it dates the log last seen as well as
// a seal.
CLineChanges::CLineChanges(Against against, const std::string& when, const QString& name)
    : m_against(against), m_sealedAt(when), m_name(name) {}

// Rows are added to those already held and the shift starts at zero, so one object takes one
// comparison. The changes must come in file order, as each place depends on the shift left by
// those before it.
void CLineChanges::Take(const std::vector<LineChange>& changes, uint64_t oldLines,
                        uint64_t appended, bool differentLog) {
  m_oldLines = oldLines;
  m_appended = appended;
  m_differentLog = differentLog;
  // A different log keeps its line counts but gets no rows.
  if (differentLog) return;
  m_rows.reserve(changes.size());
  // A removed line has no line of its own: it stood where the next old line stands now.
  int64_t shift = 0;  // new line minus old line after the changes so far
  for (const LineChange& change : changes) {
    Row row{change.kind, change.newLine, change.oldLine};
    switch (change.kind) {
      case LineChangeKind::kEdited:
      case LineChangeKind::kInserted:
        row.atLine = change.newLine;
        if (change.kind == LineChangeKind::kInserted) ++shift;
        break;
      case LineChangeKind::kRemoved:
        row.atLine = static_cast<uint64_t>(static_cast<int64_t>(change.oldLine) + shift);
        --shift;
        break;
      case LineChangeKind::kFileShorter:
        // A file cut inside a line still has that line's number. Otherwise the place is worked out
        // from the old line, and kept at 1 or more because 0 means no line.
        row.atLine = change.newLine != 0 ? change.newLine
                                         : static_cast<uint64_t>(std::max<int64_t>(
                                               1, static_cast<int64_t>(change.oldLine) + shift));
        break;
    }
    m_rows.push_back(row);
  }
}

void CLineChanges::Place(const CKRecordset& log) {
  m_positions.clear();
  m_onRecord.clear();
  if (log.GetCount() == 0) return;
  for (size_t k = 0; k < m_rows.size(); ++k) {
    Row& row = m_rows[k];
    // A line that begins no record of its own still gets a position to select, that of the nearest
    // record, but not onRecord.
    const int exact = row.line != 0 ? FindLine(log, row.line) : -1;
    row.onRecord = exact >= 0;
    row.position = exact >= 0 ? exact : RecordAtOrAfter(log, row.atLine);
    if (row.onRecord) row.index = log.GetIndex(row.position);
    if (row.position >= 0) m_positions.push_back(row.position);
    // The index into m_rows is stored, so the rows must keep their order after this.
    if (row.onRecord && row.kind != LineChangeKind::kRemoved) m_onRecord.emplace_back(exact, k);
  }
  std::sort(m_positions.begin(), m_positions.end());
  std::sort(m_onRecord.begin(), m_onRecord.end());
}

const CLineChanges::Row* CLineChanges::ChangeOnRecord(RecordPos position) const {
  // Zero is the smallest row index, so the search lands on the first pair of this record; where
  // several changes share a record, the earliest row wins.
  const auto found = std::lower_bound(m_onRecord.begin(), m_onRecord.end(),
                                      std::pair<int, size_t>(position.value(), 0));
  return found != m_onRecord.end() && found->first == position.value() ? &m_rows[found->second]
                                                                       : nullptr;
}

QString CLineChanges::Heading(const Row& row) const {
  if (m_against == kWhileOpen) return QStringLiteral("Edited on disk while open");
  const bool edited = row.kind == LineChangeKind::kEdited;
  switch (m_against) {
    case kLastSeen:
      if (row.kind == LineChangeKind::kFileShorter)
        return QStringLiteral("Cut short since last opened on %1").arg(When(false));
      // ChangeOnRecord leaves removed lines out, so for a row it returned, what is neither cut
      // short nor edited is an inserted line.
      return edited ? QStringLiteral("Changed since last opened on %1").arg(When(false))
                    : QStringLiteral("Not in the log as last opened on %1").arg(When(false));
    case kSeal:
      if (row.kind == LineChangeKind::kFileShorter)
        return QStringLiteral("Cut short since sealed on %1").arg(When(false));
      return edited ? QStringLiteral("Changed since sealed on %1").arg(When(false))
                    : QStringLiteral("Not in the log sealed on %1").arg(When(false));
    case kCopy:
      if (row.kind == LineChangeKind::kFileShorter)
        return QStringLiteral("Cut short against %1").arg(m_name);
      return edited ? QStringLiteral("Differs from %1").arg(m_name)
                    : QStringLiteral("Not in %1").arg(m_name);
    case kWhileOpen:
      break;
  }
  return {};
}

// The pointers handed out lead into this object's maps and last no longer than their entries. On
// false, `texts` is left as it was.
bool CLineChanges::GetTexts(const Row& row, Texts& texts) const {
  if (row.kind != LineChangeKind::kEdited) return false;
  const auto old = m_oldTexts.find(row.oldLine);
  if (old == m_oldTexts.end()) return false;
  if (m_against == kWhileOpen) {
    const auto now = m_newTexts.find(row.line);
    if (now == m_newTexts.end()) return false;
    texts = {QStringLiteral("Loaded (shown)"), &old->second, QStringLiteral("In the file now"),
             &now->second};
    return true;
  }
  texts = {QStringLiteral("Before, in %1").arg(m_name), &old->second, QStringLiteral("Now"),
           nullptr};
  return true;
}

// Also true for a record that merely stands nearest to a removed line, unlike ChangeOnRecord.
// Repeated positions do no harm to the search.
bool CLineChanges::HasChange(RecordPos position) const {
  return std::binary_search(m_positions.begin(), m_positions.end(), position.value());
}

QString CLineChanges::When(bool withTime) const {
  const QDateTime at = QDateTime::fromString(QString::fromStdString(m_sealedAt), Qt::ISODate);
  // Text that is no ISO time is shown as it stands, so an empty one stays empty.
  if (!at.isValid()) return QString::fromStdString(m_sealedAt);
  // The day shown can differ from the stored one: 2026-12-10T23:30:00Z reads 2026-12-11 two hours
  // east of UTC.
  const QDateTime local = at.toLocalTime();
  return local.toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm")
                                 : QStringLiteral("yyyy-MM-dd"));
}

QString CLineChanges::Summary() const {
  const qsizetype changed = static_cast<qsizetype>(m_rows.size());
  switch (m_against) {
    case kLastSeen:
      if (m_differentLog) return QStringLiteral("a different log than on %1").arg(When(false));
      return changed == 0 ? QStringLiteral("unchanged since %1").arg(When(false))
                          : QStringLiteral("%1 changed since %2").arg(changed).arg(When(false));
    case kSeal: {
      // The number goes in first, then name and date in one call, so a "%3" within a file name is
      // not taken for a placeholder.
      const QString said =
          changed == 0 ? QStringLiteral("sealed part unchanged (%1, %2)").arg(m_name, When(false))
                       : QStringLiteral("%1 changed since sealed (%2, %3)")
                             .arg(changed)
                             .arg(m_name, When(false));
      return m_sealIdentity.isEmpty() ? said : said + QStringLiteral("; ") + m_sealIdentity;
    }
    case kCopy:
      return changed == 0 ? QStringLiteral("%1 unchanged in it").arg(m_name)
                          : QStringLiteral("%1 changed against %2").arg(changed).arg(m_name);
    case kWhileOpen:
      return QStringLiteral("%1 edited on disk while open").arg(changed);
  }
  return {};
}

QString CLineChanges::Code(LineChangeKind kind) {
  // Indexed by the enumerator's value: the order must match LineChangeKind, and a new kind needs
  // an entry here.
  static const char* const kCodes[] = {"line-edited", "line-removed", "line-inserted",
                                       "file-shorter"};
  return QString::fromLatin1(kCodes[static_cast<int>(kind)]);
}

QString CLineChanges::Quoted(const std::string& bytes) {
  // Latin-1 shows every byte as one character; control characters would break the row.
  QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
  // One character replaces one, so the length still equals the byte count; a tab is replaced too.
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar(0xfffd);
  return QLatin1Char('"') + text + QLatin1Char('"');
}

QString CLineChanges::OldQuoted(uint64_t oldLine) const {
  const auto found = m_oldTexts.find(oldLine);
  // A known but blank line comes back as two quote marks, so an empty result means only that the
  // text is not known.
  return found != m_oldTexts.end() ? Quoted(found->second) : QString();
}

QString CLineChanges::Detail(const Row& row) const {
  if (m_against == kWhileOpen) {
    const auto now = m_newTexts.find(row.line);
    // Both texts go in with one call, which keeps a "%2" inside a logged line from being replaced.
    return QStringLiteral("edited on disk while open: loaded %1, now %2")
        .arg(OldQuoted(row.oldLine), now != m_newTexts.end() ? Quoted(now->second) : QString());
  }
  const QString of = m_against == kLastSeen
                         ? QStringLiteral("of the log seen on %1").arg(When(true))
                     : m_against == kSeal ? QStringLiteral("sealed on %1").arg(When(true))
                                          : QStringLiteral("of %1").arg(m_name);
  const QString old = OldQuoted(row.oldLine);
  switch (row.kind) {
    case LineChangeKind::kEdited:
      if (!old.isEmpty())
        return QStringLiteral("was %1 (line %2 %3)").arg(old).arg(row.oldLine).arg(of);
      return QStringLiteral("not as line %1 %2").arg(row.oldLine).arg(of);
    case LineChangeKind::kRemoved:
      return QStringLiteral("line %1 %2 is not in the file%3")
          .arg(row.oldLine)
          .arg(of, old.isEmpty() ? QString() : QStringLiteral(": ") + old);
    case LineChangeKind::kInserted:
      return QStringLiteral("not among the lines %1").arg(of);
    case LineChangeKind::kFileShorter:
      return QStringLiteral("the file ends %1 line %2 of %3 %4")
          .arg(row.line != 0 ? QStringLiteral("inside") : QStringLiteral("before"))
          .arg(row.oldLine)
          .arg(m_oldLines)
          .arg(of);
  }
  return {};
}

QString CLineChanges::DifferentLogText() const {
  return QStringLiteral("a different log than on %1: no line in common with the one seen then")
      .arg(When(true));
}
