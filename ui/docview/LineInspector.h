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

// Shows what the line procedure made of one read: its place in the file, the read with the bytes
// that are not printable escaped and the part after the cut greyed, both sides of the length and
// checksum checks, and a table of the fields. Holds a copy of the read, never the records.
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
  /// Names, beside the line's status, what the integrity scan found in the line shown ("index-gap
  /// (missing 10 to 14)"): a line may pass its checks and still be evidence. ShowLine and
  /// ShowNothing take them away.
  void ShowFindings(const QStringList& findings);
  /// Shows, under the line shown, the text `old` it had in `against` (a copy it was compared
  /// with); ShowLine and ShowNothing take it away.
  void ShowOldText(const QString& against, std::string_view old);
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
  QLabel* GetStatusLabel() const { return m_status; }
  QLabel* GetLengthLabel() const { return m_length; }
  QLabel* GetChecksumLabel() const { return m_checksum; }
  QLabel* GetOldTextLabel() const { return m_old; }
  QTextEdit* GetRawView() const { return m_raw; }
  QTableWidget* GetFieldTable() const { return m_fields; }
  QPushButton* GetCopyButton() const { return m_copy; }

 private:
  void Refresh();

  QLabel* m_place;
  QLabel* m_status;
  QLabel* m_length;
  QLabel* m_checksum;
  QLabel* m_old;
  QTextEdit* m_raw;
  QTableWidget* m_fields;
  QPushButton* m_copy;
  QSplitter* m_splitter;

  bool m_hasLine = false;
  QString m_fileName;
  uint64_t m_lineNumber = 0;
  std::string m_read;
  QString m_whyNoRecord;  // set while a line that is no record is shown
  QStringList m_findings;
  CKCodePage m_codePage = CKCodePage::Default();
};

/// Why a line that is no record is none, in the words of the integrity scan's finding about it:
/// `kind` is a LineNoteKind or CKOtherLines::kBlankLine, `state` a CKOtherLines::TextState.
QString WhyNoRecord(FileLine line, int kind, int state);

/// `bytes` decoded with `codePage` for the clipboard, with a line end (LF, CR LF) at its end
/// left off.
QString ClipboardLineText(std::string_view bytes, const CKCodePage& codePage);
