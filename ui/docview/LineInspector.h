#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

#include "KCodePage.h"
#include "LogPlaces.h"

class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTextEdit;

// Shows what the line procedure made of one read: its place in the file, what is known of the line
// beyond its check (a change against an earlier state of the log, the integrity scan's findings)
// as its heading, the read with the bytes that are not printable escaped and the part after the
// cut greyed, both sides of the length and checksum checks, and a table of the fields; for a line
// whose earlier text is known, both texts column by column. Holds copies of the texts, never the
// records.
class CLineInspector : public QWidget {
  Q_OBJECT

 public:
  // Columns of the field table.
  enum FieldColumn : int { kFieldNumber, kFieldMeaning, kFieldRaw, kFieldQuoted, kFieldValue };

  explicit CLineInspector(QWidget* parent = nullptr);

  /// Shows `read` (the bytes as loaded) of physical line `line` of `fileName`, its texts
  /// decoded with `codePage`.
  void ShowLine(const QString& fileName, FileLine line, std::string_view read,
                const CKCodePage& codePage);
  /// Heads the line shown with what the integrity scan found in it ("index-gap (missing 10 to
  /// 14)"): a line may pass its checks and still be evidence. ShowLine and ShowNothing take them
  /// away, as they take the change and the comparison below.
  void ShowFindings(const QStringList& findings);
  /// Heads the line shown, before the findings, with what an earlier state of the log says of it
  /// ("Changed since sealed on 2026-12-10"); `note` says under it what can be told of the change.
  void ShowChange(const QString& heading, const QString& note);
  /// Shows, under the list's column titles and then by the line's own fields, the text `before`
  /// (titled `beforeTitle`) beside `after` (titled `afterTitle`; null: the line shown), the
  /// fields that differ marked and named in the change's note.
  void ShowComparison(const QString& beforeTitle, std::string_view before,
                      const QString& afterTitle, const std::string* after);
  /// Shows line `line` that is no record: its `text` as the file holds it and `why` it is no
  /// record (WhyNoRecord).
  void ShowOtherLine(const QString& fileName, FileLine line, std::string_view text,
                     const QString& why, const CKCodePage& codePage);
  /// Horizontal: the line and its checks beside the field table; vertical: above it.
  void SetOrientation(Qt::Orientation orientation);
  /// Shows that no record is selected.
  void ShowNothing();

  /// The read as the clipboard takes it: decoded, without its line end; empty when none is shown.
  QString GetLineText() const;

  // The parts a person reads, for keyboard order and for tests.
  QLabel* GetPlaceLabel() const { return m_place; }
  QLabel* GetHeadingLabel() const { return m_heading; }
  QLabel* GetChangeNoteLabel() const { return m_note; }
  QLabel* GetStatusLabel() const { return m_status; }
  QLabel* GetLengthLabel() const { return m_length; }
  QLabel* GetChecksumLabel() const { return m_checksum; }
  QTextEdit* GetRawView() const { return m_raw; }
  // Columns of the comparison: the list's column title (or the field), before, after.
  enum ComparisonColumn : int { kCompareWhat, kCompareBefore, kCompareAfter };
  QTableWidget* GetComparisonTable() const { return m_compare; }
  QTableWidget* GetFieldTable() const { return m_fields; }
  QPushButton* GetCopyButton() const { return m_copy; }

 private:
  void Refresh();
  void RefreshHeading(bool lineGood);
  void FillComparison();

  QLabel* m_place;
  QLabel* m_status;
  QLabel* m_length;
  QLabel* m_checksum;
  QLabel* m_heading;
  QLabel* m_note;
  QTextEdit* m_raw;
  QTableWidget* m_compare;
  QTableWidget* m_fields;
  QPushButton* m_copy;
  QSplitter* m_splitter;

  bool m_hasLine = false;
  QString m_fileName;
  uint64_t m_lineNumber = 0;
  std::string m_read;
  QString m_whyNoRecord;  // set while a line that is no record is shown
  QStringList m_findings;
  QString m_changeHeading;
  QString m_changeNote;
  bool m_compared = false;
  QString m_beforeTitle;
  std::string m_before;
  QString m_afterTitle;
  bool m_afterIsLine = true;
  std::string m_after;
  CKCodePage m_codePage = CKCodePage::Default();
};

class CLineChanges;
/// Heads `inspector`'s line, record `position`, with what `changes` says of it, and shows the
/// line's earlier text beside it where it is known; nothing when no change lies on the record.
void ShowLineChange(CLineInspector& inspector, const CLineChanges* changes, RecordPos position);

/// Why a line that is no record is none, in the words of the integrity scan's finding about it:
/// `kind` is a LineNoteKind or CKOtherLines::kBlankLine, `state` a CKOtherLines::TextState.
QString WhyNoRecord(FileLine line, int kind, int state);

/// `bytes` decoded with `codePage` for the clipboard, with a line end (LF, CR LF) at its end
/// left off.
QString ClipboardLineText(std::string_view bytes, const CKCodePage& codePage);
