#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LineComparison.h"
#include "LogPlaces.h"

class CKRecordset;

// The lines of the open log that differ from an earlier state of it: the log as it was when last
// opened, a seal, or another copy; or the lines loaded that the file no longer holds as they were
// (edited while open: the rows show them as loaded, the file's text is kept beside). Lines appended
// since are no change. Made off the GUI thread, placed on the records there (Place), then only
// read.
class CLineChanges {
 public:
  enum Against { kLastSeen, kSeal, kCopy, kWhileOpen };

  struct Row {
    LineChangeKind kind;
    uint64_t line = 0;     // in the open log; 0 where the change has none (a removed line)
    uint64_t oldLine = 0;  // in the earlier state; 0 for an inserted line
    uint64_t atLine = 0;   // where it lies in the open log: its line, or the line after a gap
    int position = -1;     // the record to select: of atLine, or the nearest after it
    uint32_t index = 0;    // the record's Index when `onRecord`
    bool onRecord = false;
  };

  /// `when`: the seal's "2026-12-10T14:02:33Z", empty for a copy; `name`: the seal's or the
  /// copy's file name.
  CLineChanges(Against against, const std::string& when, const QString& name);

  /// Takes the comparison's changes (in file order); `differentLog` when nothing is in common.
  void Take(const std::vector<LineChange>& changes, uint64_t oldLines, uint64_t appended,
            bool differentLog);
  /// The old text of old line `oldLine`, known from a copy.
  void AddOldText(uint64_t oldLine, std::string text) { m_oldTexts[oldLine] = std::move(text); }
  /// What line `line` of the file holds now, when that is not what the rows show (kWhileOpen).
  void AddNewText(uint64_t line, std::string text) { m_newTexts[line] = std::move(text); }
  /// Finds each change's record in `log`. GUI thread: the document's records.
  void Place(const CKRecordset& log);

  Against GetAgainst() const { return m_against; }
  const QString& GetName() const { return m_name; }
  const std::vector<Row>& GetRows() const { return m_rows; }
  bool IsDifferentLog() const { return m_differentLog; }
  uint64_t GetAppended() const { return m_appended; }
  /// A change lies at record `position` (F8 stops there).
  bool HasChange(RecordPos position) const;
  /// The change that lies on record `position` itself (an edited or inserted line; a removed
  /// line only stood near it); null for none. O(log n).
  const Row* ChangeOnRecord(RecordPos position) const;
  /// What the change says of its record, as the inspector and the row's tip head it: "Changed
  /// since sealed on 2026-12-10", "Differs from orig.log", "Not in the log as last opened on
  /// 2026-12-10", "Edited on disk while open".
  QString Heading(const Row& row) const;
  /// The two texts of an edited line where both are known, each with what it is: the copy's
  /// old text and the line shown, or (kWhileOpen) the line shown as loaded and the file's text
  /// now. False when only a fingerprint of the earlier line is known (a seal, the log as seen).
  struct Texts {
    QString beforeTitle;
    const std::string* before = nullptr;
    QString afterTitle;
    const std::string* after = nullptr;  // null: the line shown
  };
  bool GetTexts(const Row& row, Texts& texts) const;

  /// Against a seal: which seal it is and who signed it, "seal K7Q2-...: signed by NAME, key
  /// ID" (or "not signed", "signed by key ID, which is not among the trusted keys").
  void SetSealIdentity(const QString& identity) { m_sealIdentity = identity; }
  const QString& GetSealIdentity() const { return m_sealIdentity; }

  /// The status pane: "3 changed since 2026-12-10", "unchanged since 2026-12-10", "a different
  /// log than on 2026-12-10", or against a seal or a copy by its name.
  QString Summary() const;
  /// The Problems window's code and detail of a row.
  static QString Code(LineChangeKind kind);
  QString Detail(const Row& row) const;
  /// The different-log notice's detail.
  QString DifferentLogText() const;

 private:
  QString When(bool withTime) const;
  QString OldQuoted(uint64_t oldLine) const;
  static QString Quoted(const std::string& text);

  Against m_against;
  std::string m_sealedAt;
  QString m_name;
  std::vector<Row> m_rows;
  std::vector<int> m_positions;  // sorted
  // (record, row) of the changes that lie on a record, by record.
  std::vector<std::pair<int, size_t>> m_onRecord;
  std::unordered_map<uint64_t, std::string> m_oldTexts;
  std::unordered_map<uint64_t, std::string> m_newTexts;
  uint64_t m_oldLines = 0;
  uint64_t m_appended = 0;
  bool m_differentLog = false;
  QString m_sealIdentity;
};
