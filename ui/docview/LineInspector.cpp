/*
 * Renders one log line as a place, a heading, its escaped text, two checks and a table of fields,
 * with an earlier text of the same line beside it where one is given. The Show methods of the
 * class store copies in members and then call Refresh, which rebuilds the widgets from those
 * members. ShowLine or ShowOtherLine has to come first: both wipe what was known of the previous
 * line, and ShowFindings, ShowChange and ShowComparison do nothing while no line is set. The free
 * functions word the reasons, prepare clipboard text and pass on a change found by a comparison.
 */
#include "LineInspector.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "ColumnTexts.h"
#include "IntegrityReport.h"
#include "KRecordset.h"
#include "LineChanges.h"
#include "LineFormat.h"
#include "LineInspection.h"
#include "OtherLines.h"
#include "TextContrast.h"

namespace {

// Escaped bytes stand out from the text; the part after the cut is not checked and looks it.
// Each has a lighter form for a dark palette.
constexpr QRgb kEscapeColor = qRgb(0x1F, 0x5F, 0xBF);
constexpr QRgb kEscapeColorLight = qRgb(0x8A, 0xB8, 0xFF);
constexpr QRgb kAfterCutColor = qRgb(0x9A, 0x9A, 0x9A);
constexpr QRgb kMismatchColor = qRgb(0xC0, 0x00, 0x00);
constexpr QRgb kMismatchColorLight = qRgb(0xFF, 0x80, 0x80);
constexpr char kHex[] = "0123456789ABCDEF";

// One byte as shown: the character its code page gives it, or an escape when that would not be
// printable. Returns true for an escape.
bool ShowByte(unsigned char byte, const CKCodePage& codePage, QString& out) {
  // These bytes get their short escapes before the code page is asked. The backslash is doubled so
  // that the display stays unambiguous: a tab shows as \t, while a backslash followed by the
  // letter t in the file shows as \\t.
  switch (byte) {
    case '\t':
      out = QStringLiteral("\\t");
      return true;
    case '\r':
      out = QStringLiteral("\\r");
      return true;
    case '\n':
      out = QStringLiteral("\\n");
      return true;
    case '\0':
      out = QStringLiteral("\\0");
      return true;
    case '\\':
      out = QStringLiteral("\\\\");
      return true;
    default:
      break;
  }
  const char32_t u = codePage.Decode(byte);
  // A QChar holds one UTF-16 unit, so a character above 0xFFFF would be cut by the cast and is
  // escaped instead. Bytes below 0x20 are escaped whatever the code page makes of them.
  if (byte >= 0x20 && u != CKCodePage::kReplacement && u <= 0xFFFF &&
      QChar(static_cast<char16_t>(u)).isPrint()) {
    out = QChar(static_cast<char16_t>(u));
    return false;
  }
  // Two digits are written even for small values, high half first: 0x07 gives \x07, and 0xAB gives
  // the digits at 10 and 11 of kHex, \xAB.
  out = QStringLiteral("\\x");
  out += QLatin1Char(kHex[byte >> 4]);
  out += QLatin1Char(kHex[byte & 0xF]);
  return true;
}

// Works byte by byte, so each byte of the input yields one character or one escape. ShowByte
// overwrites its output, which lets one string serve the whole loop.
QString Escaped(std::string_view bytes, const CKCodePage& codePage) {
  QString text;
  QString one;
  for (const char c : bytes) {
    ShowByte(static_cast<unsigned char>(c), codePage, one);
    text += one;
  }
  return text;
}

QString StatusText(const LineInspection& line) {
  switch (line.status) {
    case kLineGood:
      return QStringLiteral("Good line");
    case kLineLengthMismatch:
      return QStringLiteral("The length field does not match");
    case kLineChecksumMismatch:
      return QStringLiteral("The checksum does not match");
    default:
      break;
  }
  // The causes are tested from the most basic on, and the first that holds is the one told: a line
  // that has no "|" is reported as such even if it also lacks the "#". The field count is given
  // only when both are present.
  if (line.cutLength == 0) return QStringLiteral("Not a record line: it holds no \"|\"");
  if (!line.hasLengthField)
    return QStringLiteral("Not a record line: it does not begin with \"#\"");
  return QStringLiteral("Not a record line: %1 fields, a record needs %2 or more")
      .arg(line.fields.size())
      .arg(kMinRecordFields);
}

// The comparison's first cell keeps whether it is the line check's own (length field, checksum)
// and its title without the mark.
constexpr int kCheckRole = Qt::UserRole;
constexpr int kTitleRole = Qt::UserRole + 1;

// The fields of a line that no list column shows, and which are compared by their own name.
bool ShownInAColumn(const FieldInspection& field) {
  // The test is on the wording alone: a parenthesis anywhere in the meaning counts as shown by a
  // column. Rewording a meaning can therefore add its field to the numbered rows of the comparison
  // or take it out.
  return field.meaning.find('(') != std::string::npos;
}

void SetText(QLabel* label, const QString& text, bool mismatch) {
  label->setText(text);
  // The label shows on its window's background.
  const QColor back = label->palette().color(QPalette::Window);
  const QColor color =
      TextContrast::Readable(QColor(kMismatchColor), QColor(kMismatchColorLight), back);
  // The labels are reused from line to line, so the style has to be emptied when there is no
  // mismatch; otherwise the red of the previous line would stay.
  label->setStyleSheet(mismatch ? QStringLiteral("color: %1").arg(color.name()) : QString());
}

}  // namespace

// Call this after ShowLine for the same record, since ShowLine clears the heading, the note and
// the comparison set here. An edit with known texts gets an empty note, because RefreshHeading
// then names the changed fields itself from the comparison.
void ShowLineChange(CLineInspector& inspector, const CLineChanges* changes, RecordPos position) {
  const CLineChanges::Row* change = changes ? changes->ChangeOnRecord(position) : nullptr;
  if (change == nullptr) return;
  CLineChanges::Texts texts;
  const bool known = changes->GetTexts(*change, texts);
  QString note;
  if (change->kind != LineChangeKind::kEdited) {
    note = changes->Detail(*change);
    // The detail is made into a sentence: "abc" becomes "Abc.".
    note = note.left(1).toUpper() + note.mid(1) + QLatin1Char('.');
  } else if (!known) {
    note = changes->GetAgainst() == CLineChanges::kSeal
               ? QStringLiteral(
                     "%1 keeps a fingerprint of each line, not its text: which fields "
                     "changed cannot be told (File > Compare With... an older copy "
                     "shows them).")
                     .arg(changes->GetName())
               : QStringLiteral(
                     "Only a fingerprint of each line was kept: which fields changed "
                     "cannot be told (File > Compare With... an older copy shows "
                     "them).");
  }
  inspector.ShowChange(changes->Heading(*change), note);
  // The earlier text is dereferenced only when GetTexts reported success. A null later text is
  // allowed and stands for the line already shown.
  if (known)
    inspector.ShowComparison(texts.beforeTitle, *texts.before, texts.afterTitle, texts.after);
}

QString ClipboardLineText(std::string_view bytes, const CKCodePage& codePage) {
  // The LF has to go first, or the CR before it would not be at the end. "a\r\n" and "a\r" both
  // give "a", while "a\n\n" gives "a\n" because one line end at most is taken off.
  if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  std::string utf8;
  codePage.AppendUtf8(bytes, utf8);
  return QString::fromUtf8(utf8);
}

CLineInspector::CLineInspector(QWidget* parent)
    : QWidget(parent),
      m_place(new QLabel(this)),
      m_status(new QLabel(this)),
      m_length(new QLabel(this)),
      m_checksum(new QLabel(this)),
      m_heading(new QLabel(this)),
      m_note(new QLabel(this)),
      m_raw(new QTextEdit(this)),
      m_compare(new QTableWidget(0, 3, this)),
      m_fields(new QTableWidget(0, 5, this)),
      m_copy(new QPushButton(QStringLiteral("Cop&y line"), this)),
      m_splitter(new QSplitter(Qt::Horizontal, this)) {
  for (QLabel* label : {m_place, m_heading, m_note, m_status, m_length, m_checksum}) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
  }
  QFont bold = m_heading->font();
  bold.setBold(true);
  m_heading->setFont(bold);
  m_compare->verticalHeader()->hide();
  m_compare->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_compare->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_compare->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the table for the next widget instead of walking through its cells; the raw view
  // and the field table are set up the same way for keyboard use.
  m_compare->setTabKeyNavigation(false);
  m_compare->horizontalHeader()->setStretchLastSection(true);
  m_compare->verticalHeader()->setDefaultSectionSize(m_compare->fontMetrics().height() + 4);
  m_compare->setAccessibleName(QStringLiteral("Before and now"));
  m_raw->setReadOnly(true);
  m_raw->setTabChangesFocus(true);
  m_raw->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_raw->setLineWrapMode(QTextEdit::WidgetWidth);
  // A log line can run long without a space, so it may break at any character; breaking at words
  // only could push such text out of the view.
  m_raw->setWordWrapMode(QTextOption::WrapAnywhere);
  m_raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  m_fields->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Meaning"),
                                       QStringLiteral("Raw text"), QStringLiteral("Quoted"),
                                       QStringLiteral("Value")});
  m_fields->verticalHeader()->hide();
  m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
  m_fields->setTabKeyNavigation(false);
  m_fields->horizontalHeader()->setStretchLastSection(true);
  m_fields->verticalHeader()->setDefaultSectionSize(m_fields->fontMetrics().height() + 4);

  auto* checks = new QFormLayout;
  checks->addRow(QStringLiteral("Length:"), m_length);
  checks->addRow(QStringLiteral("Checksum:"), m_checksum);
  // The line and its checks beside the field table; one above the other in a narrow place.
  auto* line = new QWidget(m_splitter);
  auto* lineLayout = new QVBoxLayout(line);
  lineLayout->setContentsMargins(0, 0, 0, 0);
  lineLayout->addWidget(m_place);
  lineLayout->addWidget(m_heading);
  lineLayout->addWidget(m_note);
  lineLayout->addWidget(m_status);
  lineLayout->addWidget(m_raw, 1);
  lineLayout->addWidget(m_compare, 2);
  lineLayout->addLayout(checks);
  lineLayout->addWidget(m_copy, 0, Qt::AlignRight);
  m_splitter->addWidget(line);
  m_splitter->addWidget(m_fields);
  // Neither side can be dragged down to nothing, so the line and the field table both stay
  // reachable.
  m_splitter->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_splitter);

  // The text is taken at the moment of the click, from the copy of the line and not from the raw
  // view. The clipboard so gets decoded characters and none of the escapes shown on screen.
  connect(m_copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(GetLineText()); });
  // Comes last because it ends in Refresh, which uses the widgets configured above.
  ShowNothing();
}

void CLineInspector::ShowLine(const QString& fileName, FileLine line, std::string_view read,
                              const CKCodePage& codePage) {
  m_hasLine = true;
  m_fileName = fileName;
  m_lineNumber = line.value();
  // The bytes are copied, so the caller's view need not outlive this call. Everything below that
  // belongs to the previous line is reset before Refresh, or its findings and change would appear
  // over this one.
  m_read.assign(read);
  m_codePage = codePage;
  m_whyNoRecord.clear();
  m_findings.clear();
  m_changeHeading.clear();
  m_changeNote.clear();
  m_compared = false;
  Refresh();
}

void CLineInspector::ShowOtherLine(const QString& fileName, FileLine line, std::string_view text,
                                   const QString& why, const CKCodePage& codePage) {
  ShowLine(fileName, line, text, codePage);
  // The reason is set after ShowLine, which clears it, and a second Refresh is needed because the
  // first one treated the text as a record line. From then on the non-empty reason is what selects
  // the display without checks and fields.
  m_whyNoRecord = why;
  Refresh();
}

// Builds the sentence from the kind of line and then adds what the state says of its text. A
// finding is filled in only to borrow the wording of FindingDetail, so that both places describe a
// skipped line alike. Any kind not named in the tests ends up as over-long, so a new kind needs a
// branch of its own here.
QString WhyNoRecord(FileLine line, int kind, int state) {
  QString why;
  if (kind == CKOtherLines::kBlankLine) {
    why = QStringLiteral("Blank line: no record.");
  } else if (kind == kNoteTextLine) {
    why = line == FileLine(1) ? QStringLiteral("Title line: no record (text-line: holds no \"|\").")
                              : QStringLiteral("No record (text-line: holds no \"|\").");
  } else {
    Finding finding;
    finding.line = line.value();
    finding.kind = FindingKind::kSkippedLine;
    finding.reason = static_cast<uint8_t>(kind == kNoteNoHash         ? SkipReason::kNoHash
                                          : kind == kNoteTooFewFields ? SkipReason::kTooFewFields
                                                                      : SkipReason::kOverLong);
    why = QStringLiteral("Skipped, no record (skipped-line, %1).")
              .arg(QString::fromStdString(FindingDetail(finding)));
  }
  if (state == CKOtherLines::kTextUnread)
    why += QStringLiteral(" Its text could not be read from the file.");
  if (state == CKOtherLines::kTextChanged)
    why += QStringLiteral(" The file holds another text there now: it changed since it was read.");
  return why;
}

void CLineInspector::ShowFindings(const QStringList& findings) {
  // An unchanged list ends here because Refresh rebuilds the raw view and the tables, which would
  // take away the user's selection and scroll position.
  if (!m_hasLine || m_findings == findings) return;
  m_findings = findings;
  Refresh();
}

void CLineInspector::ShowChange(const QString& heading, const QString& note) {
  if (!m_hasLine || (m_changeHeading == heading && m_changeNote == note)) return;
  m_changeHeading = heading;
  m_changeNote = note;
  Refresh();
}

void CLineInspector::ShowComparison(const QString& beforeTitle, std::string_view before,
                                    const QString& afterTitle, const std::string* after) {
  if (!m_hasLine) return;
  m_compared = true;
  m_beforeTitle = beforeTitle;
  m_before.assign(before);
  m_afterTitle = afterTitle;
  // The null pointer is turned into a flag, since the pointer itself is not kept. With the flag
  // set, FillComparison reads m_read and heads the column "Now", and the title given for the later
  // text goes unused.
  m_afterIsLine = after == nullptr;
  m_after = after != nullptr ? *after : std::string();
  Refresh();
}

void CLineInspector::SetOrientation(Qt::Orientation orientation) {
  m_splitter->setOrientation(orientation);
}

void CLineInspector::ShowNothing() {
  m_hasLine = false;
  m_read.clear();
  m_whyNoRecord.clear();
  m_findings.clear();
  m_changeHeading.clear();
  m_changeNote.clear();
  // The compared texts themselves may stay, as they are read only while this flag is set.
  m_compared = false;
  Refresh();
}

QString CLineInspector::GetLineText() const {
  return m_hasLine ? ClipboardLineText(m_read, m_codePage) : QString();
}

// Fills the heading, the note and the comparison table. The caller says whether the line passed
// its check, because only then may the note claim that the length field and checksum fit the edit.
// Both labels are hidden when empty so that they take no room.
void CLineInspector::RefreshHeading(bool lineGood) {
  QStringList heading;
  if (!m_changeHeading.isEmpty()) heading.append(m_changeHeading);
  for (const QString& finding : m_findings)
    heading.append(QStringLiteral("Found by the integrity scan: %1").arg(finding));
  SetText(m_heading, heading.join(QLatin1Char('\n')), !heading.isEmpty());
  m_heading->setVisible(!heading.isEmpty());
  QStringList note;
  if (!m_changeNote.isEmpty()) note.append(m_changeNote);
  m_compare->setRowCount(0);
  m_compare->setVisible(m_compared);
  if (m_compared) {
    FillComparison();
    QStringList changed;
    bool resigned = false;
    for (int row = 0; row < m_compare->rowCount(); ++row) {
      const QTableWidgetItem* what = m_compare->item(row, kCompareWhat);
      // The bold font set by FillComparison is the sign that a row differs, so it is data here and
      // not just looks: dropping or changing it there would empty this list. If Amount and the
      // checksum differ on a good line, the note reads "Changed: Amount." followed by the sentence
      // about the check.
      if (!what->font().bold()) continue;
      if (what->data(kCheckRole).toBool()) {
        resigned = true;
      } else {
        changed.append(what->data(kTitleRole).toString());
      }
    }
    if (changed.isEmpty() && !resigned) {
      note.append(QStringLiteral("No field differs: the texts differ only after the last \"|\"."));
    } else if (!changed.isEmpty()) {
      note.append(QStringLiteral("Changed: %1.").arg(changed.join(QStringLiteral(", "))));
    }
    if (resigned && lineGood)
      note.append(
          QStringLiteral("The line passes its check: its length field and checksum were "
                         "written to fit the edit."));
  }
  m_note->setText(note.join(QLatin1Char(' ')));
  m_note->setVisible(!note.isEmpty());
}

// Builds the rows in three groups: the list columns, the two fields of the line check, and then
// other fields that differ. The first two groups are included even where both texts agree, which
// gives the reader the whole record to compare.
void CLineInspector::FillComparison() {
  const LineInspection before = InspectLine(m_before);
  const LineInspection after = InspectLine(m_afterIsLine ? m_read : m_after);
  m_compare->setHorizontalHeaderLabels({QStringLiteral("Column"), m_beforeTitle,
                                        m_afterIsLine ? QStringLiteral("Now") : m_afterTitle});
  // Each row: what, the two texts, and whether it is the line check's own (length, checksum).
  struct Pair {
    QString what;
    QString before;
    QString after;
    bool check;
  };
  std::vector<Pair> pairs;
  const auto columnText = [this](const LineInspection& line, int column) {
    // A side that is no record has no column values, so it gives empty texts and each column
    // filled on the other side counts as different.
    if (line.status == kLineNotRecord) return QString();
    char buffer[kColumnTextSize];
    return Escaped(ColumnText(line.record, column, buffer), m_codePage);
  };
  for (int column = 0; column < kColumnCount; ++column) {
    pairs.push_back({QString::fromLatin1(ColumnTitle(column)), columnText(before, column),
                     columnText(after, column), false});
  }
  const auto raw = [this](const LineInspection& line, size_t field) {
    // The two sides may have different field counts. A field past the end reads as empty, and is
    // thus equal to a field that is present but empty.
    return field < line.fields.size() ? Escaped(line.fields[field].raw, m_codePage) : QString();
  };
  pairs.push_back({QStringLiteral("length field"), raw(before, 0), raw(after, 0), true});
  pairs.push_back({QStringLiteral("checksum"), Escaped(before.storedDigits, m_codePage),
                   Escaped(after.storedDigits, m_codePage), true});
  // Fields no column shows are compared by their number, where they differ.
  const size_t fields = std::max(before.fields.size(), after.fields.size());
  // Starts at 1 because field 0 is the length field, which already has its row. The name comes
  // from the later text when it has that field: with 20 fields before and 18 after, fields 18 and
  // 19 are named from the earlier one.
  for (size_t field = 1; field < fields; ++field) {
    const FieldInspection& named =
        field < after.fields.size() ? after.fields[field] : before.fields[field];
    if (ShownInAColumn(named) || named.meaning == "checksum") continue;
    const QString old = raw(before, field);
    const QString now = raw(after, field);
    if (old == now) continue;
    pairs.push_back(
        {QStringLiteral("field %1 (%2)").arg(field).arg(QString::fromStdString(named.meaning)), old,
         now, false});
  }
  // The fields that differ come first, so that a short pane shows them; the rest keep their order.
  std::stable_partition(pairs.begin(), pairs.end(),
                        [](const Pair& pair) { return pair.before != pair.after; });
  const QColor back = m_compare->palette().color(QPalette::Base);
  const QColor marked =
      TextContrast::Readable(QColor(kMismatchColor), QColor(kMismatchColorLight), back);
  m_compare->setRowCount(static_cast<int>(pairs.size()));
  for (size_t row = 0; row < pairs.size(); ++row) {
    const Pair& pair = pairs[row];
    const bool differs = pair.before != pair.after;
    const QString texts[] = {pair.what, pair.before, pair.after};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      if (differs) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setForeground(marked);
      }
      if (column == kCompareWhat) {
        item->setData(kCheckRole, pair.check);
        item->setData(kTitleRole, pair.what);
        if (differs) item->setText(QStringLiteral("\u2260 ") + pair.what);
      }
      // The table takes ownership of the item, and setRowCount above must already have made the
      // row.
      m_compare->setItem(static_cast<int>(row), column, item);
    }
  }
  m_compare->resizeColumnsToContents();
}

// Clears the views first and then picks one of four displays: no line, a line that is no record, a
// record whose text is empty, or the full inspection. Each early return has to empty the labels it
// does not use, as they still hold the previous line.
void CLineInspector::Refresh() {
  m_raw->clear();
  m_fields->setRowCount(0);
  m_copy->setEnabled(m_hasLine && !m_read.empty());
  if (!m_hasLine) {
    m_place->setText(QStringLiteral("No record is selected."));
    for (QLabel* label : {m_heading, m_note, m_status, m_length, m_checksum})
      SetText(label, QString(), false);
    m_heading->hide();
    m_note->hide();
    m_compare->setRowCount(0);
    m_compare->hide();
    return;
  }
  m_place->setText(QStringLiteral("%1, line %2").arg(m_fileName).arg(m_lineNumber));
  // Tested before the empty text below, because a line that is no record may also have no text;
  // its reason is then the more useful message.
  if (!m_whyNoRecord.isEmpty()) {
    // No record: the line as the file holds it, and why; no checks and no fields.
    RefreshHeading(false);
    SetText(m_status, m_whyNoRecord, true);
    SetText(m_length, QString(), false);
    SetText(m_checksum, QString(), false);
    m_raw->setPlainText(Escaped(m_read, m_codePage));
    return;
  }
  if (m_read.empty()) {
    RefreshHeading(false);
    SetText(m_status, QStringLiteral("The text of this line was not kept."), false);
    SetText(m_length, QString(), false);
    SetText(m_checksum, QString(), false);
    return;
  }

  const LineInspection line = InspectLine(m_read);
  QString status = StatusText(line);
  if (line.unclosedQuote) {
    // droppedFrom counts from 0 and the message from 1, so 41 is shown as byte 42.
    status += QStringLiteral("; an unclosed quote drops the text from byte %1 on")
                  .arg(line.droppedFrom + 1);
  }
  // What is known beyond the check heads it: a re-signed line passes the check.
  RefreshHeading(line.status == kLineGood);
  SetText(m_status, status, line.status != kLineGood);

  if (line.hasLengthField) {
    SetText(m_length,
            QStringLiteral("the length field reads %1, so a good line is %2 bytes; this line is %3 "
                           "bytes up to its last \"|\"")
                .arg(line.lengthField)
                .arg(line.expectedLength)
                .arg(line.cutLength),
            line.expectedLength != line.cutLength);
  } else {
    SetText(m_length, QString(), false);
  }
  if (line.hasChecksum) {
    QString text = QStringLiteral("stored %1 (the digits \"%2\"), computed %3")
                       .arg(line.storedChecksum)
                       .arg(Escaped(line.storedDigits, m_codePage))
                       .arg(line.computedChecksum);
    if (line.status == kLineLengthMismatch)
      text += QStringLiteral(" (not compared: the length does not match)");
    SetText(m_checksum, text, line.storedChecksum != line.computedChecksum);
  } else {
    SetText(m_checksum, QString(), false);
  }

  // The read, its part after the cut greyed.
  QTextCharFormat plain;
  plain.setForeground(palette().color(QPalette::Text));
  QTextCharFormat escape = plain;
  escape.setForeground(TextContrast::Readable(QColor(kEscapeColor), QColor(kEscapeColorLight),
                                              m_raw->palette().color(QPalette::Base)));
  QTextCharFormat afterCut = plain;
  afterCut.setForeground(QColor(kAfterCutColor));
  QTextCursor cursor(m_raw->document());
  QString one;
  for (size_t i = 0; i < m_read.size(); ++i) {
    const bool escaped = ShowByte(static_cast<unsigned char>(m_read[i]), m_codePage, one);
    // The cut takes precedence over the escape colour. With a cut length of 10, bytes 0 to 9 are
    // coloured as text or escapes, and a CR LF at 10 and 11 is grey although both are escaped.
    cursor.insertText(one, i >= line.cutLength ? afterCut : escaped ? escape : plain);
  }
  // The view's own cursor is carried along by the insertions, so it is put back to show the
  // beginning of a long line.
  m_raw->moveCursor(QTextCursor::Start);

  m_fields->setRowCount(static_cast<int>(line.fields.size()));
  for (const FieldInspection& field : line.fields) {
    const QString texts[] = {
        QString::number(field.number),
        QString::fromStdString(field.meaning),
        Escaped(field.raw, m_codePage),
        field.quoted ? QStringLiteral("Yes") : QStringLiteral("No"),
        Escaped(field.value, m_codePage),
    };
    // The field's number serves as its row, so the numbers have to run from 0 and stay below the
    // row count set above.
    for (int column = 0; column < 5; ++column)
      m_fields->setItem(field.number, column, new QTableWidgetItem(texts[column]));
  }
  m_fields->resizeColumnsToContents();
}
