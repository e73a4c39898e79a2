// The find bar's matcher on a log of many parts: every pattern (plain, case folded through the
// code page, regular expressions with anchors, classes and alternation, and those the byte
// matcher leaves to the decoded text) finds the rows that one QRegularExpression, tried on every
// shown text row after row on one thread, finds; the first match from any row, either way, is
// the one a serial search meets first.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "ColumnReader.h"
#include "ColumnTexts.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "LogGenerator.h"
#include "LogSearch.h"

namespace {

constexpr int kWaitMs = 30000;
constexpr int kRecords = 9000;  // several runs of rows for the first match, a part per core
// Column indexes as both the find options and the column reader take them; the test table uses -1
// for all columns.
constexpr int kMemberId = 9;
constexpr int kMemberName = 10;
constexpr int kAddress = 18;

// The shown text of a cell, decoded as the list shows it.
QString Shown(const CKCodePage& page, std::string_view bytes) {
  QString text;
  for (const char c : bytes) {
    // Plain char may be signed: without the cast, byte 0xC9 could reach Decode as -55 instead of
    // 201.
    const char32_t u = page.Decode(static_cast<unsigned char>(c));
    // Each byte gives exactly one QChar; a code point above 0xFFFF would need two, so it becomes
    // the replacement character.
    text += u <= 0xFFFF ? QChar(static_cast<char16_t>(u)) : QChar(QChar::ReplacementCharacter);
  }
  return text;
}

}  // namespace

// One log, loaded once and then only read, serves all test functions, while each search runs on a
// CLogSearch of its own, so no result carries over.
class FindMatcherTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // Generated lines, and now and then a member named in the code page's own letters.
    CLogGenerator generator({kRecords, 11, 97, 5, 0});
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
      generator.AppendLine(bytes);
      // Adds 13 lines, at i = 0, 701, ... 8412. As 701 is odd, the two spellings alternate: 0
      // gives the capital first letter, 701 the small one, 1402 the capital again.
      if (i % 701 == 0)
        bytes += PlainRecordLine(i, i % 2 == 0 ? "\xC9lise Smith" : "\xE9LISE") + "\n";
    }
    const QString path = m_dir.filePath(QStringLiteral("many.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
    // Closing flushes what QFile still buffers, so that Load, which opens the file by its path,
    // reads every line.
    file.close();
    auto log = std::make_shared<CKRecordset>();
    QCOMPARE(log->Load(path.toLocal8Bit().constData()), int{kLoadOk});
    QVERIFY(log->GetCount() > kRecords);
    m_log = log;
  }

  void SameRowsAsOneThread_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("column");
    QTest::newRow("plain text in any case") << "lee" << false << false << -1;
    QTest::newRow("plain text, case kept") << "anna" << true << false << -1;
    QTest::newRow("code page letter in another case") << "élise" << false << false << -1;
    // The anchors refer to the text of one cell, not to the whole line, so a name in the middle of
    // a record can match here.
    QTest::newRow("regex anchored at the end") << "Smith$" << false << true << -1;
    QTest::newRow("regex anchored at both ends, one column")
        << "^M6[0-9]*7$" << true << true << kMemberId;
    QTest::newRow("regex class and count") << "[0-9]{2}\\.[0-9]{2}$" << true << true << -1;
    QTest::newRow("regex negated class, one column") << "^[^a-z]+$" << true << true << kMemberName;
    QTest::newRow("regex alternation in any case") << "^(kenji|ann) |osei$" << false << true << -1;
    QTest::newRow("regex with code page letters in any case") << "^élise" << false << true << -1;
    QTest::newRow("regex the byte matcher leaves to the text")
        << "\\blee\\b" << false << true << -1;
    // Matches only cells without any text, so a matcher that passes over empty cells would miss
    // these rows.
    QTest::newRow("regex of an empty text, one column") << "^$" << true << true << kAddress;
    QTest::newRow("regex of a column of fixed words") << "^(fe)?male$" << false << true << -1;
    QTest::newRow("regex found nowhere") << "zq[xj]+w" << false << true << -1;
  }
  void SameRowsAsOneThread() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(int, column);
    const CKCodePage page = *CKCodePage::Find("CP1252");
    const auto pattern =
        std::make_shared<const CFindPattern>(FindOptions{text, matchCase, regex, column}, page);
    QVERIFY(pattern->IsValid());

    // The reference: every shown text of every record, one after another.
    const QRegularExpression expression(regex ? text : QRegularExpression::escape(text),
                                        matchCase ? QRegularExpression::NoPatternOption
                                                  : QRegularExpression::CaseInsensitiveOption);
    QVERIFY(expression.isValid());
    CKColumnReader reader(*m_log);
    std::vector<int> want;
    for (int position = 0; position < m_log->GetCount(); ++position) {
      for (int c = 0; c < kColumnCount; ++c) {
        if (column >= 0 && c != column) continue;
        if (expression.match(Shown(page, reader.Text(position, c))).hasMatch()) {
          want.push_back(position);
          // One hit is enough for a row. So the list is ascending and without duplicates, as the
          // comparison with Count and the binary search below need.
          break;
        }
      }
    }

    QCOMPARE(Count(pattern), want);
    const int count = m_log->GetCount();
    // Starts with no row (-1), at both ends, in the middle and on either side of row 2048; with
    // two directions that makes 14 searches per pattern.
    for (const int from : {-1, 0, 1, count / 2, 2047, 2048, count - 1}) {
      for (const bool forward : {true, false}) {
        int row = from;
        // Going back without a start row begins one past the end, so the first step lands on count
        // - 1, just as going on from -1 lands on 0. Neither counts as wrapped.
        if (row < 0 && !forward) row = count;
        int expected = -1;
        bool wrapped = false;
        // At most count steps, so the start row itself comes last: from row 1 going on, the order
        // is 2 ... count - 1, 0, 1. A match in row 1 alone is thus found, with wrapped set.
        for (int visited = 0; visited < count && expected < 0; ++visited) {
          row += forward ? 1 : -1;
          if (row >= count || row < 0) {
            row = forward ? 0 : count - 1;
            wrapped = from >= 0;
          }
          if (std::binary_search(want.begin(), want.end(), row)) expected = row;
        }
        const auto [found, foundWrapped] = First(pattern, from, forward);
        const QString where = QStringLiteral("from %1 %2").arg(from).arg(forward ? "on" : "back");
        QVERIFY2(found == expected, qPrintable(where));
        // Without a match the wrapped flag is left unchecked.
        if (expected >= 0) QVERIFY2(foundWrapped == wrapped, qPrintable(where));
      }
    }
  }

  void InvalidPatternSearchesNothing() {
    const auto pattern = std::make_shared<const CFindPattern>(
        FindOptions{QStringLiteral("(a|b"), false, true, -1}, CKCodePage::Default());
    QVERIFY(!pattern->IsValid());
    QVERIFY(!pattern->ErrorText().isEmpty());
    CLogSearch search;
    QSignalSpy counted(&search, &CLogSearch::counted);
    // Start has to refuse the pattern at once: the checks follow without running the event loop.
    search.Start(Request(pattern, -1, true, true));
    QVERIFY(!search.IsRunning());
    QCOMPARE(counted.count(), 0);
  }

 private:
  CLogSearch::Request Request(const std::shared_ptr<const CFindPattern>& pattern, int from,
                              bool forward, bool countOnly) const {
    CLogSearch::Request request;
    // The request shares ownership of the log and covers all its rows.
    request.log = m_log;
    request.rowCount = m_log->GetCount();
    request.pattern = pattern;
    request.fromRow = from;
    request.forward = forward;
    request.countOnly = countOnly;
    return request;
  }

  std::vector<int> Count(const std::shared_ptr<const CFindPattern>& pattern) const {
    CLogSearch search;
    QSignalSpy counted(&search, &CLogSearch::counted);
    search.Start(Request(pattern, -1, true, true));
    // The signal may already have come during Start, and wait would then wait for a second one. On
    // a timeout the result is the single entry -1, which equals no list of real rows.
    if (counted.isEmpty() && !counted.wait(kWaitMs)) return {-1};
    const auto rows = counted.at(0).at(0).value<std::shared_ptr<const std::vector<int>>>();
    return rows ? *rows : std::vector<int>{};
  }

  // Returns the row, or -1 for no match, and whether the search wrapped. The failures -2 (timeout)
  // and -3 (ended without a found signal) differ from every expected value, so they fail the test.
  std::pair<int, bool> First(const std::shared_ptr<const CFindPattern>& pattern, int from,
                             bool forward) const {
    CLogSearch search;
    QSignalSpy found(&search, &CLogSearch::found);
    QSignalSpy counted(&search, &CLogSearch::counted);
    search.Start(Request(pattern, from, forward, false));
    // Waits for the end of the search, not for the match, so found must have been emitted by the
    // time counted arrives.
    if (counted.isEmpty() && !counted.wait(kWaitMs)) return {-2, false};
    if (found.isEmpty()) return {-3, false};
    const RecordPos position = found.at(0).at(0).value<RecordPos>();
    return {position.IsNone() ? -1 : position.value(), found.at(0).at(1).toBool()};
  }

  // Declared before the log, so the log is released first and the folder with its file is removed
  // after it.
  QTemporaryDir m_dir;
  std::shared_ptr<const CKRecordset> m_log;
};

// No widgets are used; the core application still provides the event loop that QSignalSpy::wait
// needs.
QTEST_GUILESS_MAIN(FindMatcherTest)
#include "tst_FindMatcher.moc"
