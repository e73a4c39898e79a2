// The one case folding of text matching against Qt's: every byte of every code page offered,
// typed into the command line's --text and the viewer's filter and find bars, finds the bytes
// whose characters Qt folds alike, and no others. Qt's simple folding (QChar::toCaseFolded) is
// the reference, not toLower: folding puts µ with μ, ς with σ and ſ with s, and leaves İ apart
// from i.
#include <QtTest>
#include <string>

#include "CaseFold.h"
#include "CaseFolding.h"
#include "KCodePage.h"
#include "RecordFilter.h"
#include "TextMatcher.h"

namespace {

char32_t QtFolded(char32_t c) {
  return c <= 0xFFFF ? QChar(static_cast<char16_t>(c)).toCaseFolded().unicode() : c;
}

QString Named(char32_t c) {
  return QStringLiteral("%1 (U+%2)")
      .arg(QChar(static_cast<char16_t>(c)))
      .arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

std::string Utf8Of(char32_t c) {
  return QString(QChar(static_cast<char16_t>(c))).toUtf8().toStdString();
}

bool Mapped(char32_t c) {
  return c != CKCodePage::kReplacement;
}

}  // namespace

class CaseFoldingTest : public QObject {
  Q_OBJECT

 private slots:
  void EachByteFoldsAsQtFoldsIt_data() { CodePages(); }
  void EachByteFoldsAsQtFoldsIt() {
    QFETCH(QString, name);
    const std::optional<CKCodePage> page = CKCodePage::Find(name.toStdString());
    QVERIFY(page);
    QStringList wrong;
    for (const char32_t c : page->Table())
      if (Mapped(c) && FoldCase(c) != QtFolded(c))
        wrong << QStringLiteral("%1 folds to %2, Qt's to %3")
                     .arg(Named(c), Named(FoldCase(c)), Named(QtFolded(c)));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  }

  // Both ways: each character typed, upper or lower, finds each byte whose character Qt folds as
  // it folds the typed one.
  void TypedCharacterFindsItsOtherCases_data() { CodePages(); }
  void TypedCharacterFindsItsOtherCases() {
    QFETCH(QString, name);
    const std::optional<CKCodePage> page = CKCodePage::Find(name.toStdString());
    QVERIFY(page);
    QStringList wrong;
    for (const char32_t typed : page->Table()) {
      if (!Mapped(typed)) continue;
      const CKTextMatcher command = MakeTextCondition(Utf8Of(typed), page->Table(), false);
      const QString typedText(QChar(static_cast<char16_t>(typed)));
      const CKTextMatcher filterBar(MatcherNeedle(typedText, false), ShownCharacters(*page, false),
                                    CKTextMatcher::kContains);
      for (int b = 0; b < 256; ++b) {
        const char32_t shown = page->Decode(static_cast<unsigned char>(b));
        if (!Mapped(shown)) continue;
        const std::string byte(1, static_cast<char>(b));
        const bool expected = QtFolded(typed) == QtFolded(shown);
        if (command.Matches(byte) != expected)
          wrong << QStringLiteral("ledra-cli --text %1 %2 %3")
                       .arg(Named(typed), expected ? "misses" : "finds", Named(shown));
        if (filterBar.Matches(byte) != expected)
          wrong << QStringLiteral("the filter bar's %1 %2 %3")
                       .arg(Named(typed), expected ? "misses" : "finds", Named(shown));
      }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
  }

  // A character no code page holds can still be typed and find one that a page holds: the
  // Kelvin sign finds k, the Ohm sign ω, capital sharp s ß.
  void TypedCharacterFromOutsideTheCodePagesFoldsAsQtFoldsIt() {
    QSet<char32_t> shownFolded;
    for (const CKCodePage::Listed& listed : CKCodePage::List())
      if (const std::optional<CKCodePage> page = CKCodePage::Find(listed.name))
        for (const char32_t c : page->Table())
          if (Mapped(c)) shownFolded.insert(QtFolded(c));
    QStringList wrong;
    for (char32_t typed = 0; typed <= 0xFFFF; ++typed) {
      if (QChar::isSurrogate(typed)) continue;
      if (!shownFolded.contains(QtFolded(typed)) && !shownFolded.contains(FoldCase(typed)))
        continue;
      if (FoldCase(typed) != QtFolded(typed))
        wrong << QStringLiteral("%1 folds to %2, Qt's to %3")
                     .arg(Named(typed), Named(FoldCase(typed)), Named(QtFolded(typed)));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QCOMPARE(FoldCase(0x212A), char32_t{'k'});
  }

 private:
  void CodePages() {
    QTest::addColumn<QString>("name");
    for (const CKCodePage::Listed& listed : CKCodePage::List())
      QTest::newRow(listed.label) << QString::fromLatin1(listed.name);
  }
};

QTEST_GUILESS_MAIN(CaseFoldingTest)
#include "tst_CaseFolding.moc"
