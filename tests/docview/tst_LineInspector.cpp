// The line inspector as a person reads it: the place of the line, its status, both sides of the
// length and checksum checks, the read with escapes and its part after the cut greyed, the field
// table, and the "Copy line" button.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include <string>

#include "LineBuilder.h"
#include "LineInspector.h"
#include "LogFixture.h"

namespace {

// A cell without an item reads as an empty text, so comparing the result with a QStringList checks
// the number of columns too.
QStringList TableRow(const QTableWidget* table, int row) {
  QStringList texts;
  for (int column = 0; column < table->columnCount(); ++column)
    texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
  return texts;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// a table, and the slot without that ending runs once for each row of it. Each test makes its own
// CLineInspector, so none depends on what an earlier one showed.
class TestLineInspector : public QObject {
  Q_OBJECT

 private slots:
  void worked_example_of_the_format();
  void each_status_data();
  void each_status();
  void escapes_and_greys_after_the_cut();
  void decodes_with_the_code_page_data();
  void decodes_with_the_code_page();
  void copy_line_button();
  void nothing_selected();
  void compares_two_texts_field_by_field_data();
  void compares_two_texts_field_by_field();
};

// The length field counts the bytes before the checksum digits: "#000012|abc|" is 12, and "156|"
// adds 4, which gives the 16 of a good line. The line has too few fields for a record, yet both
// checks and the field table are still filled in.
void TestLineInspector::worked_example_of_the_format() {
  CLineInspector inspector;
  inspector.ShowLine("example.log", FileLine(7), "#000012|abc|156|\n", CKCodePage::Default());
  QCOMPARE(inspector.GetPlaceLabel()->text(), QString("example.log, line 7"));
  QCOMPARE(inspector.GetStatusLabel()->text(),
           QString("Not a record line: 4 fields, a record needs 37 or more"));
  QCOMPARE(inspector.GetLengthLabel()->text(),
           QString("the length field reads 12, so a good line is 16 bytes; this line is 16 bytes "
                   "up to its last \"|\""));
  QCOMPARE(inspector.GetChecksumLabel()->text(),
           QString("stored 156 (the digits \"156\"), computed 156"));
  const QTableWidget* table = inspector.GetFieldTable();
  QCOMPARE(table->rowCount(), 4);
  QCOMPARE(TableRow(table, 0), QStringList({"0", "length field", "000012", "No", ""}));
  QCOMPARE(TableRow(table, 1), QStringList({"1", "unused", "abc", "No", ""}));
  QCOMPARE(TableRow(table, 2), QStringList({"2", "checksum", "156", "No", ""}));
  QCOMPARE(inspector.GetRawView()->toPlainText(), QString("#000012|abc|156|\\n"));
}

// A wrong length field spoils both checks, so its row expects neither pair to agree. A wrong
// checksum alone leaves the lengths in agreement.
void TestLineInspector::each_status_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("statusText");
  QTest::addColumn<bool>("lengthsAgree");
  QTest::addColumn<bool>("checksumsAgree");
  QTest::newRow("good line") << 0 << "Good line" << true << true;
  QTest::newRow("length field does not match")
      << 1 << "The length field does not match" << false << false;
  QTest::newRow("checksum does not match") << 2 << "The checksum does not match" << true << false;
}

void TestLineInspector::each_status() {
  QFETCH(int, status);
  QFETCH(QString, statusText);
  QFETCH(bool, lengthsAgree);
  QFETCH(bool, checksumsAgree);
  const std::string line = FixtureLine(42, status, "Ann Lee");
  CLineInspector inspector;
  inspector.ShowLine("shop.log", FileLine(3), line, CKCodePage::Default());
  QCOMPARE(inspector.GetStatusLabel()->text(), statusText);

  const QString length = inspector.GetLengthLabel()->text();
  const qsizetype cut = static_cast<qsizetype>(line.size()) - 2;  // without CR LF
  // The size of the line itself is right for every status, as it does not come from the length
  // field. Only the size of a good line, checked next, is derived from that field.
  QVERIFY2(length.endsWith(QString("this line is %1 bytes up to its last \"|\"").arg(cut)),
           qPrintable(length));
  QCOMPARE(length.contains(QString("a good line is %1 bytes").arg(cut)), lengthsAgree);

  // The stored and the computed checksum stand side by side, the stored one as written.
  const std::string digits = line.substr(line.size() - 6, 3);
  const QString checksum = inspector.GetChecksumLabel()->text();
  QVERIFY2(checksum.startsWith(QString("stored %1 (the digits \"%2\"), computed ")
                                   .arg(std::stoi(digits))
                                   .arg(QString::fromStdString(digits))),
           qPrintable(checksum));
  QCOMPARE(checksum.contains(QString("computed %1").arg(std::stoi(digits))), checksumsAgree);

  const QTableWidget* table = inspector.GetFieldTable();
  // Row numbers equal field numbers, since field 0 has a row too. The last column holds the value
  // read from the field: the one text "Ann Lee" is split at the space into two names.
  QCOMPARE(TableRow(table, 1), QStringList({"1", "index (Index)", "42", "No", "42"}));
  QCOMPARE(TableRow(table, 20), QStringList({"20", "memberName1, memberName2 (Member Name)",
                                             "Ann Lee", "No", "Ann, Lee"}));
}

void TestLineInspector::escapes_and_greys_after_the_cut() {
  std::string line = FixtureLine(1, 0, "Ann\tLee");
  // Put in ahead of CR LF, the tail follows the last "|", outside the part that the two checks
  // cover.
  line.insert(line.size() - 2, " tail");
  CLineInspector inspector;
  inspector.ShowLine("shop.log", FileLine(1), line, CKCodePage::Default());
  const QString shown = inspector.GetRawView()->toPlainText();
  QVERIFY(shown.contains("Ann\\tLee"));
  QVERIFY(shown.endsWith("| tail\\r\\n"));
  // Without a real line break the text is a single block, so firstBlock() below holds all of it.
  QCOMPARE(shown.count('\n'), 0);

  // The bytes after the last "|" are grey, the escapes inside the line blue-ish, the rest plain.
  const QTextBlock block = inspector.GetRawView()->document()->firstBlock();
  // Finds the fragment, a run of characters in one format, that covers a position. Fragment
  // positions count from the start of the document and this is its first block, so an index into
  // the shown text works unchanged. A position in no fragment gives an invalid colour.
  const auto colorAt = [&block](qsizetype at) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (at >= fragment.position() && at < fragment.position() + fragment.length())
        return fragment.charFormat().foreground().color();
    }
    return QColor();
  };
  const qsizetype tail = shown.lastIndexOf(" tail");
  const QColor plain = colorAt(0);
  QVERIFY(colorAt(tail) != plain);
  // The last character belongs to the "\n" escape behind the cut: there the grey wins over the
  // escape colour.
  QCOMPARE(colorAt(shown.size() - 1), colorAt(tail));
  const QColor escape = colorAt(shown.indexOf("\\t"));
  QVERIFY(escape != plain);
  QVERIFY(escape != colorAt(tail));
}

// Both rows decode the same byte, E9: CP1252 reads it as U+00E9, CP1251 as U+0439.
void TestLineInspector::decodes_with_the_code_page_data() {
  QTest::addColumn<QString>("codePage");
  QTest::addColumn<QString>("name");
  QTest::newRow("Western: e acute") << "CP1252" << QStringLiteral("Ren\u00e9 Roy");
  QTest::newRow("Cyrillic: short i") << "CP1251" << QStringLiteral("Ren\u0439 Roy");
}

void TestLineInspector::decodes_with_the_code_page() {
  QFETCH(QString, codePage);
  QFETCH(QString, name);
  const std::string line = FixtureLine(1, 0, "Ren\xe9 Roy");
  CLineInspector inspector;
  // The result of Find() is dereferenced at once, so the table may hold only code page names it
  // knows.
  inspector.ShowLine("shop.log", FileLine(1), line, *CKCodePage::Find(codePage.toStdString()));
  QVERIFY(inspector.GetRawView()->toPlainText().contains(name));
  QCOMPARE(inspector.GetFieldTable()->item(20, CLineInspector::kFieldRaw)->text(), name);
}

void TestLineInspector::copy_line_button() {
  // Status 2 gives the line a wrong checksum: copying is open to bad lines as well.
  const std::string line = FixtureLine(5, 2, "Ren\xe9 Roy");
  CLineInspector inspector;
  inspector.ShowLine("shop.log", FileLine(1), line, CKCodePage::Default());
  QVERIFY(inspector.GetCopyButton()->isEnabled());
  QTest::mouseClick(inspector.GetCopyButton(), Qt::LeftButton);
  // Latin-1 maps byte E9 to U+00E9, the letter the default code page is expected to give here. The
  // two bytes left out are CR and LF.
  const QString expected = QString::fromLatin1(line.substr(0, line.size() - 2));
  QCOMPARE(QApplication::clipboard()->text(), expected);
  QCOMPARE(inspector.GetLineText(), expected);
}

void TestLineInspector::nothing_selected() {
  CLineInspector inspector;
  // A line is shown first so that ShowNothing() has rows and an enabled button to take back.
  inspector.ShowLine("shop.log", FileLine(1), FixtureLine(1), CKCodePage::Default());
  inspector.ShowNothing();
  QCOMPARE(inspector.GetPlaceLabel()->text(), QString("No record is selected."));
  QCOMPARE(inspector.GetFieldTable()->rowCount(), 0);
  QVERIFY(!inspector.GetCopyButton()->isEnabled());
}

void TestLineInspector::compares_two_texts_field_by_field_data() {
  QTest::addColumn<QByteArray>("now");
  QTest::addColumn<QStringList>("marked");
  QTest::addColumn<QString>("note");
  QTest::addColumn<QString>("status");
  const std::vector<std::string> values = PlainValues();
  std::vector<std::string> edited = values;
  edited[30] = "94.50";  // as long as before: the length field stays
  // MakeLine() writes a length field and checksum that fit, so the edited line is good. The
  // checksum is marked because its digits change with the amount; the length field keeps its
  // value.
  QTest::newRow("amount edited, line re-signed")
      << QByteArray::fromStdString(MakeLine(edited) + "\r\n")
      << QStringList{"Amount", "checksum"}
      << "Changed: Amount. The line passes its check: its length field and checksum were written "
         "to fit the edit."
      << "Good line";
  std::string unused = MakeLine(values) + "\r\n";
  // The new text is as long as the old one and the checksum digits stay, so field 2 alone differs
  // while the check fails.
  unused.replace(unused.find("|f2|"), 4, "|g2|");
  QTest::newRow("field no column shows, checksum left as it was")
      << QByteArray::fromStdString(unused) << QStringList{"field 2 (unused)"}
      << "Changed: field 2 (unused)."
      << "The checksum does not match";
  QTest::newRow("texts differ after the cut only")
      << QByteArray::fromStdString(MakeLine(values) + " tail\r\n") << QStringList()
      << "No field differs: the texts differ only after the last \"|\"."
      << "Good line";
}

void TestLineInspector::compares_two_texts_field_by_field() {
  QFETCH(QByteArray, now);
  QFETCH(QStringList, marked);
  QFETCH(QString, note);
  QFETCH(QString, status);
  const std::string before = MakeLine(PlainValues()) + "\r\n";
  CLineInspector inspector;
  // ShowLine() has to come first: it takes away the heading and the comparison of the line before,
  // as the end of this test checks.
  inspector.ShowLine("shop.log", FileLine(4), now.toStdString(), CKCodePage::Default());
  inspector.ShowChange("Differs from orig.log", QString());
  inspector.ShowComparison("Before, in orig.log", before, "In the file now", nullptr);
  QCOMPARE(inspector.GetHeadingLabel()->text(), QStringLiteral("Differs from orig.log"));
  QCOMPARE(inspector.GetStatusLabel()->text(), status);
  QCOMPARE(inspector.GetChangeNoteLabel()->text(), note);
  const QTableWidget* table = inspector.GetComparisonTable();
  QCOMPARE(table->horizontalHeaderItem(CLineInspector::kCompareBefore)->text(),
           QStringLiteral("Before, in orig.log"));
  QCOMPARE(table->horizontalHeaderItem(CLineInspector::kCompareAfter)->text(),
           QStringLiteral("Now"));
  // Every list column is a row; those that differ come first, marked, and only those.
  QStringList shown;
  // In each row four things must agree: the bold font, the leading U+2260 sign, a difference
  // between the two texts, and a place among the first marked.size() rows.
  for (int row = 0; row < table->rowCount(); ++row) {
    const QTableWidgetItem* what = table->item(row, CLineInspector::kCompareWhat);
    const bool bold = what->font().bold();
    QCOMPARE(what->text().startsWith(QChar(0x2260)), bold);
    QCOMPARE(table->item(row, CLineInspector::kCompareBefore)->text() !=
                 table->item(row, CLineInspector::kCompareAfter)->text(),
             bold);
    // Drops the sign and the character after it, which leaves the name as the data table writes
    // it.
    if (bold) shown.append(what->text().mid(2));
    QCOMPARE(row < marked.size(), bold);
  }
  shown.sort();
  QStringList expected = marked;
  expected.sort();
  QCOMPARE(shown, expected);
  QVERIFY(table->rowCount() >= 30);  // 28 columns, the length field and the checksum
  // Another line takes it all away.
  inspector.ShowLine("shop.log", FileLine(5), before, CKCodePage::Default());
  // The inspector is never shown in this test, so isVisible() would be false in any case;
  // isHidden() tells the widget's own state.
  QVERIFY(table->isHidden());
  QVERIFY(inspector.GetHeadingLabel()->isHidden());
}

QTEST_MAIN(TestLineInspector)
#include "tst_LineInspector.moc"
