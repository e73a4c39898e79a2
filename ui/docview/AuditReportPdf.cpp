#include "AuditReportPdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AuditReport.h"
#include "ExportText.h"
#include "KCodePage.h"
#include "Money.h"
#include "OutputPlace.h"
#include "Totals.h"

namespace {

constexpr int kResolution = 300;  // dots per inch of the PDF's coordinates
constexpr qreal kMarginMm = 15;
constexpr qreal kTextPoints = 9;
constexpr int kChartWidthDots = 2400;
constexpr int kChartHeightDots = 900;
constexpr int kChartTextPixels = 36;
constexpr int kChartShownWidth = 600;  // in the document's points
constexpr QRgb kBarColour = 0x2e6da4;

QString Html(const QString& text) {
  return text.toHtmlEscaped();
}

QString Money(MoneySum value) {
  return QString::fromStdString(MoneyText(value));
}

QString Stamp(const std::optional<LogDateTime>& stamp) {
  if (!stamp) return QStringLiteral("-");
  char buffer[kLogDateTimeTextSize];
  return QString::fromLatin1(buffer, FormatLogDateTime(*stamp, buffer));
}

QString Hex(const Sha256Digest& digest) {
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

QString Row(std::initializer_list<QString> cells, bool head = false) {
  QString row = QStringLiteral("<tr>");
  for (const QString& cell : cells)
    row += (head ? QStringLiteral("<th>") : QStringLiteral("<td>")) + cell +
           (head ? QStringLiteral("</th>") : QStringLiteral("</td>"));
  return row + QStringLiteral("</tr>");
}

QString Count(uint64_t count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

QString DayText(uint32_t date) {
  return QString::fromStdString(CKTotals::KeyText(TotalsKey::kDay, date));
}

class CPdfText {
 public:
  CPdfText(const CKAuditReport& report, const CKCodePage& codePage)
      : m_report(report), m_decode(codePage) {}

  QString Body() {
    Cover();
    Summary();
    Findings();
    Totals(TotalsKey::kShift, QStringLiteral("Totals by shift"));
    Totals(TotalsKey::kEmployee, QStringLiteral("Totals by employee"));
    Totals(TotalsKey::kDay, QStringLiteral("Totals by day"));
    m_html += QStringLiteral("@CHART@");
    BadLines();
    Comparison();
    return m_html;
  }

 private:
  QString Text(const std::string& bytes) {
    return QString::fromStdString(std::string(m_decode(bytes)));
  }

  void Cover() {
    const AuditCover& cover = m_report.GetCover();
    m_html += QStringLiteral("<h1>Audit report</h1><table class=\"pairs\">");
    m_html += Row({QStringLiteral("File"), Html(Text(cover.fileName))});
    m_html += Row({QStringLiteral("Size"), QStringLiteral("%1 bytes").arg(cover.fileSize)});
    m_html +=
        Row({QStringLiteral("SHA-256"), QStringLiteral("<tt>%1</tt>").arg(Hex(cover.sha256))});
    m_html += Row({QStringLiteral("First Start"), Stamp(cover.firstStart)});
    m_html += Row({QStringLiteral("Last Start"), Stamp(cover.lastStart)});
    m_html += Row({QStringLiteral("Report made"),
                   QDateTime::fromSecsSinceEpoch(cover.reportTime)
                       .toUTC()
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))});
    m_html += Row({QStringLiteral("Ledra"), Html(QString::fromStdString(cover.ledraVersion))});
    // The seal verified against: which one (its visit code) and who signed it.
    const std::optional<AuditComparison>& comparison = m_report.GetComparison();
    if (comparison && comparison->kind == AuditComparison::Kind::kSeal &&
        !comparison->sealCode.empty()) {
      m_html += Row(
          {QStringLiteral("Seal code"),
           QStringLiteral("<tt>%1</tt>").arg(Html(QString::fromStdString(comparison->sealCode)))});
      m_html +=
          Row({QStringLiteral("Seal signed"), Html(QString::fromStdString(comparison->signer))});
      if (!comparison->afterCode.empty())
        m_html += Row({QStringLiteral("Sealed after"),
                       QStringLiteral("the seal of visit <tt>%1</tt>")
                           .arg(Html(QString::fromStdString(comparison->afterCode)))});
    }
    m_html += QStringLiteral("</table>");
  }

  void Summary() {
    const AuditSummary& s = m_report.GetSummary();
    m_html += QStringLiteral("<h2>Summary</h2><table class=\"pairs\">");
    m_html += Row({QStringLiteral("Records"), QString::number(s.records)});
    m_html += Row({QStringLiteral("Good"), QString::number(s.good)});
    m_html +=
        Row({QStringLiteral("Length field does not match"), QString::number(s.lengthMismatch)});
    m_html += Row({QStringLiteral("Checksum does not match"), QString::number(s.checksumMismatch)});
    m_html += Row({QStringLiteral("Total amount of good records"), Money(s.goodAmount)});
    m_html += Row({QStringLiteral("Evidence"), QString::number(s.evidence)});
    m_html += Row({QStringLiteral("Notices"), QString::number(s.notices)});
    m_html += Row({QStringLiteral("Gaps"),
                   QStringLiteral("%1 (%2 missing indexes)").arg(s.gaps).arg(s.missingIndexes)});
    m_html += Row({QStringLiteral("Skipped lines"), QString::number(s.skippedLines)});
    for (int k = 0; k < kFindingKindCount; ++k) {
      if (s.findings[size_t(k)] == 0) continue;
      m_html += Row({QString::fromLatin1(FindingCode(FindingKind(k))),
                     QString::number(s.findings[size_t(k)])});
    }
    m_html += QStringLiteral("</table>");
  }

  void Lines(const std::vector<AuditLine>& lines, uint64_t notListed) {
    if (lines.empty()) {
      m_html += QStringLiteral("<p>None.</p>");
      return;
    }
    m_html += QStringLiteral("<table class=\"grid\">") +
              Row({QStringLiteral("Line"), QStringLiteral("Index"), QStringLiteral("Problem"),
                   QStringLiteral("Detail")},
                  true);
    for (const AuditLine& line : lines) {
      const QString code = Html(QString::fromStdString(line.code));
      m_html += Row({line.line ? QString::number(line.line) : QStringLiteral("-"),
                     line.hasIndex ? QString::number(line.index) : QStringLiteral("-"),
                     line.evidence ? QStringLiteral("<b>%1</b>").arg(code) : code,
                     Html(Text(line.detail))});
      if (!line.text.empty())
        m_html +=
            QStringLiteral("<tr><td></td><td colspan=\"3\" class=\"text\">%1%2</td></tr>")
                .arg(Html(Text(line.text)), line.textCut ? QStringLiteral(" ...") : QString());
    }
    m_html += QStringLiteral("</table>");
    if (notListed != 0) m_html += QStringLiteral("<p>%1 more are not listed.</p>").arg(notListed);
  }

  void Findings() {
    m_html += QStringLiteral("<h2>Findings</h2><p>Evidence first, then notices.</p>");
    Lines(m_report.GetFindings(), m_report.GetFindingsNotListed());
  }

  void BadLines() {
    m_html += QStringLiteral("<h2>Bad lines</h2>");
    Lines(m_report.GetBadLines(), m_report.GetBadLinesNotListed());
  }

  void Totals(TotalsKey key, const QString& title) {
    m_html += QStringLiteral("<h2>%1</h2><table class=\"grid\">").arg(title);
    m_html +=
        Row({QString::fromLatin1(TotalsKeyTitle(key)), QStringLiteral("Label"),
             QStringLiteral("Records"), QStringLiteral("Good"), QStringLiteral("Bad"),
             QStringLiteral("Amount"), QStringLiteral("Bad Amount"), QStringLiteral("Duration")},
            true);
    const auto sums = [&](const QString& name, const QString& label, const TotalsSums& s) {
      m_html += Row({name, label, QString::number(s.records), QString::number(s.good),
                     QString::number(s.bad), Money(s.amount), Money(s.badAmount),
                     QString::fromStdString(FormatHours(s.durationSeconds))});
    };
    for (const TotalsGroup& group : m_report.GetTotals(key))
      sums(Html(QString::fromStdString(CKTotals::KeyText(key, group.key[0]))),
           Html(Text(group.label[0])), group.sums);
    sums(QStringLiteral("<b>Total</b>"), QString(), m_report.GetTotal());
    m_html += QStringLiteral("</table>");
  }

  void Comparison() {
    m_html += QStringLiteral("<h2>Seal and comparison</h2>");
    const std::optional<AuditComparison>& comparison = m_report.GetComparison();
    if (!comparison) {
      m_html += QStringLiteral("<p>None was made in this session.</p>");
      return;
    }
    const bool seal = comparison->kind == AuditComparison::Kind::kSeal;
    const uint64_t changed = comparison->counts[0] + comparison->counts[1] + comparison->counts[2] +
                             comparison->counts[3];
    m_html +=
        QStringLiteral("<p>%1 %2: %3</p>")
            .arg(seal ? QStringLiteral("Verified with the seal") : QStringLiteral("Compared with"),
                 Html(Text(comparison->against)),
                 comparison->Changed()
                     ? QStringLiteral("<b>%1</b>")
                           .arg(Count(changed, "line changed", "lines changed"))
                     : QStringLiteral("unchanged; %1")
                           .arg(Count(comparison->appended, "line appended", "lines appended")));
    if (comparison->changes.empty()) return;
    m_html += QStringLiteral("<table class=\"grid\">") +
              Row({QStringLiteral("Line"), QString::fromLatin1(seal ? "Sealed line" : "Old line"),
                   QStringLiteral("Problem"), QStringLiteral("Text now")},
                  true);
    for (const AuditComparison::Change& change : comparison->changes)
      m_html +=
          Row({change.line ? QString::number(change.line) : QStringLiteral("-"),
               change.oldLine ? QString::number(change.oldLine) : QStringLiteral("-"),
               QString::fromLatin1(LineChangeCode(change.kind)),
               QStringLiteral("<span class=\"text\">%1</span>").arg(Html(Text(change.text)))});
    m_html += QStringLiteral("</table>");
  }

  const CKAuditReport& m_report;
  CKUtf8Decoder m_decode;
  QString m_html;
};

QPageSize PaperOfTheLocale() {
  return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                    : QPageSize(QPageSize::A4);
}

// Money per day as bars, with the days and the largest amount as text.
void DrawChart(QPainter& painter, const QRectF& area, const std::vector<AuditDay>& days) {
  painter.save();
  painter.drawText(QRectF(area.left(), area.top(), area.width(), 60), Qt::AlignLeft,
                   QStringLiteral("Money of the good records per day"));
  const QRectF plot = area.adjusted(0, 90, 0, -70);
  MoneySum largest = 0;
  for (const AuditDay& day : days) largest = std::max(largest, day.amount);
  painter.setPen(Qt::black);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawText(QRectF(plot.left(), plot.top() - 60, plot.width(), 50), Qt::AlignRight,
                   QStringLiteral("largest: %1").arg(Money(largest)));
  if (!days.empty() && largest > 0) {
    const qreal slot = plot.width() / qreal(days.size());
    for (size_t i = 0; i < days.size(); ++i) {
      const qreal share = qreal(std::max<MoneySum>(days[i].amount, 0)) / qreal(largest);
      const QRectF bar(plot.left() + slot * qreal(i) + slot * 0.1,
                       plot.bottom() - plot.height() * share, slot * 0.8, plot.height() * share);
      painter.fillRect(bar, QColor(kBarColour));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 5, plot.width() / 2, 60), Qt::AlignLeft,
                     DayText(days.front().date));
    painter.drawText(QRectF(plot.center().x(), plot.bottom() + 5, plot.width() / 2, 60),
                     Qt::AlignRight, DayText(days.back().date));
  }
  painter.restore();
}

// Writes `bytes` into the device or FIFO of `place`; false with errno in `error`.
bool WriteInto(const OutputPlace& place, const QByteArray& bytes, int& error) {
  const int fd =
      ::open(place.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (place.truncate ? O_TRUNC : 0));
  if (fd < 0) {
    error = errno;
    return false;
  }
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t wrote =
        ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = wrote < 0 ? errno : EIO;
      ::close(fd);
      return false;
    }
    done += wrote;
  }
  if (::close(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace

namespace AuditReportPdf {

bool Write(const CKAuditReport& report, const CKCodePage& codePage, const QString& path,
           QString& error) {
  // A file is never written in place: it changes only by the rename at the end. A device or
  // FIFO is written into and keeps its name.
  const OutputPlace place = PlaceOutput(QFile::encodeName(path).toStdString());
  if (place.kind == OutputPlace::Kind::kRefused) {
    error = QStringLiteral("cannot write %1: %2")
                .arg(path, QString::fromStdString(OutputErrorText(place.error)));
    return false;
  }
  const QString target = QFile::decodeName(QByteArray::fromStdString(place.path));
  QSaveFile file(target);
  file.setDirectWriteFallback(false);
  if (place.kind == OutputPlace::Kind::kRenamed && !file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  // The page is made in memory and written whole: the PDF writer gives up quietly when a write
  // fails (the file size limit), which would leave a cut report that looks written.
  QBuffer pages;
  pages.open(QIODevice::WriteOnly);
  QPdfWriter writer(&pages);
  writer.setResolution(kResolution);
  writer.setPageSize(PaperOfTheLocale());
  writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                        QPageLayout::Millimeter);
  writer.setTitle(QStringLiteral("Audit report"));
  writer.setCreator(QStringLiteral("Ledra"));
  QTextDocument document;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(kTextPoints);
  document.setDefaultFont(font);
  document.setDefaultStyleSheet(QStringLiteral(
      "h1 { font-size: 16pt; } h2 { font-size: 12pt; margin-top: 12pt; }"
      "table.grid { border-collapse: collapse; } table.grid td, table.grid th { padding: 2px; }"
      "th { text-align: left; background: #e8e8e8; } td.text, span.text { font-family: monospace;"
      " font-size: 7pt; color: #444444; } b { color: #a40000; }"));
  // The chart is a picture in the text; every figure it shows is in the table of days as text.
  QImage chart(kChartWidthDots, kChartHeightDots, QImage::Format_RGB32);
  chart.fill(Qt::white);
  {
    QPainter painter(&chart);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont chartFont = font;
    chartFont.setPixelSize(kChartTextPixels);
    painter.setFont(chartFont);
    DrawChart(painter, QRectF(0, 0, kChartWidthDots, kChartHeightDots), report.GetDays());
  }
  document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("ledra:chart")), chart);
  QString html = CPdfText(report, codePage).Body();
  html.replace(
      QStringLiteral("@CHART@"),
      QStringLiteral("<p><img src=\"ledra:chart\" width=\"%1\"></p>").arg(kChartShownWidth));
  document.setHtml(html);
  // Printed page by page, lines never split between pages; the pages are numbered.
  document.print(&writer);
  if (place.kind == OutputPlace::Kind::kDirect) {
    int failure = 0;
    if (!WriteInto(place, pages.data(), failure)) {
      error = QStringLiteral("cannot write %1: %2")
                  .arg(path, QString::fromLocal8Bit(std::strerror(failure)));
      return false;
    }
    return true;
  }
  errno = 0;
  if (file.write(pages.data()) != pages.data().size() || !file.flush()) {
    // The file's own text is "Unknown error" when the system's error was not kept.
    error = QStringLiteral("cannot write %1: %2")
                .arg(path, errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                      : file.errorString());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace AuditReportPdf
