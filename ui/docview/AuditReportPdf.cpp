/*
 * Turns an audit report into HTML, lays that out as paged text documents and paints their pages
 * into a PDF. The cover and the rest are two documents, so the page total is known only once both
 * are laid out, and painting starts after that. The chart travels through the HTML as a text mark,
 * which the laid-out document swaps for an object that draws itself. The finished PDF sits in a
 * memory buffer until it goes out whole, either straight into a device or FIFO or through a save
 * file that is renamed onto the target.
 */
#include "AuditReportPdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "AuditReport.h"
#include "ExportText.h"
#include "KCodePage.h"
#include "Money.h"
#include "OutputPlace.h"
#include "Totals.h"

namespace {

// One millimetre is 300 / 25.4, about 11.8 dots, so an A4 page less its side margins (180 mm) is
// about 2126 dots wide.
constexpr int kResolution = 300;  // dots per inch of the PDF's coordinates
constexpr qreal kMarginMm = 15;
constexpr qreal kTextPoints = 9;
constexpr qreal kChartTextPoints = 8;
// The chart's height as a share of a page's body, and the widest a bar is drawn.
constexpr qreal kChartPageShare = 0.36;
constexpr qreal kWidestBarMm = 12;
// Counted in lines of the body font. Write takes this band off the page height before the layout,
// so that the text cannot run into the page number.
constexpr qreal kFooterLines = 2;  // the page number's band at the foot of every page
constexpr QRgb kBarColour = 0x2e6da4;
constexpr QRgb kAxisColour = 0x808080;
// Holds no character that HTML escapes, so it comes through setHtml unchanged and a plain text
// search finds it.
constexpr char kChartMark[] = "@CHART@";
// The handler's registration and the character format must both use this value; with two different
// ones the layout would find nobody to draw the object.
constexpr int kChartObjectType = QTextFormat::UserObject + 1;

// Row puts its cells into the markup as they are, so text from outside has to pass through here
// first, or a "<" in it would be read as a tag.
QString Html(const QString& text) {
  return text.toHtmlEscaped();
}

QString Money(MoneySum value) {
  return QString::fromStdString(MoneyText(value));
}

// The formatter's return value is used as the length, so the buffer needs no terminating zero. A
// missing stamp prints as "-".
QString Stamp(const std::optional<LogDateTime>& stamp) {
  if (!stamp) return QStringLiteral("-");
  char buffer[kLogDateTimeTextSize];
  return QString::fromLatin1(buffer, FormatLogDateTime(*stamp, buffer));
}

// Two hex digits for a byte, so the 32 bytes of a SHA-256 digest become 64 characters.
QString Hex(const Sha256Digest& digest) {
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}

// `align` names each cell's alignment, 'r' for a number (right-aligned), anything else left.
QString Row(std::initializer_list<QString> cells, bool head = false, const char* align = "") {
  QString row = QStringLiteral("<tr>");
  size_t column = 0;
  for (const QString& cell : cells) {
    // The length is tested first, so that columns past the end of `align` fall back to left
    // instead of reading beyond the string. With "rr" and four cells, columns 0 and 1 go right, 2
    // and 3 left.
    const bool right = column < std::strlen(align) && align[column] == 'r';
    ++column;
    const QString tag = head ? QStringLiteral("th") : QStringLiteral("td");
    // The three values go in with one arg call, which replaces in a single pass: a "%1" inside a
    // cell's text stays as it is. Chained calls would substitute into it.
    row += QStringLiteral("<%1%2>%3</%1>")
               .arg(tag, right ? QStringLiteral(" align=\"right\"") : QString(), cell);
  }
  return row + QStringLiteral("</tr>");
}

// A figure's row of a two-column table: its name, and the figure right-aligned.
QString Figure(const QString& name, const QString& value) {
  return Row({name, value}, false, "lr");
}

// Only 1 takes the singular; 0 gives "0 lines appended".
QString Count(uint64_t count, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

// Uses the same key text as the table of totals by day, so that the chart and the table write a
// day alike.
QString DayText(uint32_t date) {
  return QString::fromStdString(CKTotals::KeyText(TotalsKey::kDay, date));
}

// The public methods clear m_html and the private ones append to it, so the order of the calls is
// the order on paper. The report is held by reference and must outlive this object.
class CPdfText {
 public:
  CPdfText(const CKAuditReport& report, const CKCodePage& codePage)
      : m_report(report), m_decode(codePage) {}

  // The cover, alone on the first page.
  QString CoverPage() {
    m_html.clear();
    Cover();
    return m_html;
  }
  // The rest, from the second page on; kChartMark stands where the chart goes.
  QString Rest() {
    m_html.clear();
    Summary();
    Findings();
    Totals(TotalsKey::kShift, QStringLiteral("Totals by shift"));
    Totals(TotalsKey::kEmployee, QStringLiteral("Totals by employee"));
    Totals(TotalsKey::kDay, QStringLiteral("Totals by day"));
    // The mark gets a paragraph of its own, so that the chart replacing it shares its line with no
    // other text.
    m_html += QStringLiteral("<p>%1</p>").arg(QLatin1String(kChartMark));
    BadLines();
    Comparison();
    return m_html;
  }

 private:
  // Decodes the log's bytes but does not escape them; callers wrap the result in Html before it
  // joins the markup.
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
    // Printed in UTC and marked so, which makes the same report read the same in whatever time
    // zone it is printed.
    m_html += Row({QStringLiteral("Report made"),
                   QDateTime::fromSecsSinceEpoch(cover.reportTime)
                       .toUTC()
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))});
    m_html += Row({QStringLiteral("Ledra"), Html(QString::fromStdString(cover.ledraVersion))});
    // The seal verified against: which one (its visit code) and who signed it.
    const std::optional<AuditComparison>& comparison = m_report.GetComparison();
    // A plain comparison, or a seal without a code, leaves these rows off the cover.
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
    m_html += Figure(QStringLiteral("Records"), QString::number(s.records));
    m_html += Figure(QStringLiteral("Good"), QString::number(s.good));
    m_html +=
        Figure(QStringLiteral("Length field does not match"), QString::number(s.lengthMismatch));
    m_html +=
        Figure(QStringLiteral("Checksum does not match"), QString::number(s.checksumMismatch));
    m_html += Figure(QStringLiteral("Total amount of good records"), Money(s.goodAmount));
    m_html += Figure(QStringLiteral("Evidence"), QString::number(s.evidence));
    m_html += Figure(QStringLiteral("Notices"), QString::number(s.notices));
    m_html += Figure(QStringLiteral("Gaps"),
                     QStringLiteral("%1 (%2 missing indexes)").arg(s.gaps).arg(s.missingIndexes));
    m_html += Figure(QStringLiteral("Skipped lines"), QString::number(s.skippedLines));
    // The index serves both as array position and as FindingKind, so the kinds must be numbered
    // from 0 without holes. Kinds that did not occur get no row.
    for (int k = 0; k < kFindingKindCount; ++k) {
      if (s.findings[size_t(k)] == 0) continue;
      m_html += Figure(QString::fromLatin1(FindingCode(FindingKind(k))),
                       QString::number(s.findings[size_t(k)]));
    }
    m_html += QStringLiteral("</table>");
  }

  // Shared by the findings and the bad lines. An empty list becomes "None." instead of a table
  // with nothing but a header.
  void Lines(const std::vector<AuditLine>& lines, uint64_t notListed) {
    if (lines.empty()) {
      m_html += QStringLiteral("<p>None.</p>");
      return;
    }
    m_html += QStringLiteral("<table class=\"grid\">") +
              Row({QStringLiteral("Line"), QStringLiteral("Index"), QStringLiteral("Problem"),
                   QStringLiteral("Detail")},
                  true, "rr");
    for (const AuditLine& line : lines) {
      const QString code = Html(QString::fromStdString(line.code));
      m_html += Row(
          {line.line ? QString::number(line.line) : QStringLiteral("-"),
           line.hasIndex ? QString::number(line.index) : QStringLiteral("-"),
           line.evidence ? QStringLiteral("<b>%1</b>").arg(code) : code, Html(Text(line.detail))},
          false, "rr");
      // The line's own text goes into a second row across the table, so that a long one does not
      // squeeze the other columns. The span of 4 must match the header's cell count.
      if (!line.text.empty())
        m_html +=
            QStringLiteral("<tr><td colspan=\"4\" class=\"text\">%1%2</td></tr>")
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

  // One table layout for the different keys. The header and the rows repeat the same alignment
  // string, one letter for each of the eight columns, and have to change together.
  void Totals(TotalsKey key, const QString& title) {
    m_html += QStringLiteral("<h2>%1</h2><table class=\"grid\">").arg(title);
    m_html +=
        Row({QString::fromLatin1(TotalsKeyTitle(key)), QStringLiteral("Label"),
             QStringLiteral("Records"), QStringLiteral("Good"), QStringLiteral("Bad"),
             QStringLiteral("Amount"), QStringLiteral("Bad Amount"), QStringLiteral("Duration")},
            true, "llrrrrrr");
    // Takes name and label as finished markup, which lets the last row pass a bold "Total". The
    // group texts are therefore escaped where it is called.
    const auto sums = [&](const QString& name, const QString& label, const TotalsSums& s) {
      m_html += Row({name, label, QString::number(s.records), QString::number(s.good),
                     QString::number(s.bad), Money(s.amount), Money(s.badAmount),
                     QString::fromStdString(FormatHours(s.durationSeconds))},
                    false, "llrrrrrr");
    };
    for (const TotalsGroup& group : m_report.GetTotals(key))
      sums(Html(QString::fromStdString(CKTotals::KeyText(key, group.key[0]))),
           Html(Text(group.label[0])), group.sums);
    // The closing row is the report's own total, not a sum made from the rows above.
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
    // Appended lines stay out of this sum; they are told only when Changed() is false. Counts of
    // 2, 0, 1 and 0 read "3 lines changed".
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
                  true, "rr");
    for (const AuditComparison::Change& change : comparison->changes)
      m_html += Row({change.line ? QString::number(change.line) : QStringLiteral("-"),
                     change.oldLine ? QString::number(change.oldLine) : QStringLiteral("-"),
                     QString::fromLatin1(LineChangeCode(change.kind)),
                     QStringLiteral("<span class=\"text\">%1</span>").arg(Html(Text(change.text)))},
                    false, "rr");
    m_html += QStringLiteral("</table>");
  }

  const CKAuditReport& m_report;
  CKUtf8Decoder m_decode;
  QString m_html;
};

// Only the US system gets Letter. The British imperial system prints on A4 like the metric ones.
QPageSize PaperOfTheLocale() {
  return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                    : QPageSize(QPageSize::A4);
}

// Money per day as bars in `area`, its texts as real text of the chart's font, each on a line of
// its own: the title, the largest day, the plot, the days under it. A label is drawn only where
// it has room: the days are labelled every so many bars that no two labels meet.
void DrawChart(QPainter& painter, const QRectF& area, const std::vector<AuditDay>& days,
               qreal dotsPerMm) {
  painter.save();
  painter.setClipRect(area);
  // Measured against the painter's device, so that the heights and widths come out in the PDF's
  // dots and not in screen pixels.
  const QFontMetricsF metrics(painter.font(), painter.device());
  const qreal line = metrics.height();
  QFont bold = painter.font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(area.left(), area.top(), area.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Money of the good records per day"));
  QFont plain = bold;
  plain.setBold(false);
  painter.setFont(plain);
  // Starting at 0 with a strict comparison, negative days never win and a tie goes to the earlier
  // day: amounts 5, 9, 9 pick the second.
  MoneySum largest = 0;
  size_t largestDay = 0;
  for (size_t k = 0; k < days.size(); ++k) {
    if (days[k].amount > largest) {
      largest = days[k].amount;
      largestDay = k;
    }
  }
  // Also protects the divisions below, by the number of days and by the largest amount.
  if (days.empty() || largest <= 0) {
    painter.drawText(QRectF(area.left(), area.top() + line * 1.5, area.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("No good record has an amount above 0."));
    painter.restore();
    return;
  }
  painter.drawText(
      QRectF(area.left(), area.top() + line * 1.25, area.width(), line),
      Qt::AlignLeft | Qt::AlignVCenter,
      QStringLiteral("largest: %1 on %2 (%3)")
          .arg(Money(largest), DayText(days[largestDay].date), Count(days.size(), "day", "days")));
  // Of the 4.25 lines taken off, 2.75 lie above the plot and 1.5 below it for the day labels. With
  // a line of 40 dots and an area 1000 high, the plot runs from 110 to 940 and the labels from 950
  // to 990.
  const QRectF plot(area.left(), area.top() + line * 2.75, area.width(),
                    area.height() - line * 4.25);
  // A pen of width 0 is cosmetic: it draws the thinnest line of the device whatever the painter's
  // scale.
  painter.setPen(QPen(QColor(kAxisColour), 0));
  painter.drawLine(plot.topLeft(), plot.topRight());  // the largest day's height
  painter.setPen(QPen(Qt::black, 0));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  const qreal slot = plot.width() / qreal(days.size());
  // The cap keeps a report of few days from drawing huge blocks: two days on 2000 dots would ask
  // for 800 dots a bar, and 12 mm at 300 dpi allows about 142.
  const qreal barWidth = std::min(slot * 0.8, kWidestBarMm * dotsPerMm);
  for (size_t k = 0; k < days.size(); ++k) {
    // A negative day counts as 0 and shows no bar, rather than one hanging below the axis. The
    // largest day has a share of 1 and touches the upper line.
    const qreal share = qreal(std::max<MoneySum>(days[k].amount, 0)) / qreal(largest);
    const qreal centre = plot.left() + slot * (qreal(k) + 0.5);
    painter.fillRect(QRectF(centre - barWidth / 2, plot.bottom() - plot.height() * share, barWidth,
                            plot.height() * share),
                     QColor(kBarColour));
  }
  // Days under their bars, as many as fit with a gap of two characters between them.
  const qreal labelWidth =
      metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * metrics.averageCharWidth();
  // Rounded up so that labels of neighbouring steps cannot overlap: a label of 250 dots over slots
  // of 100 gives 3, so the labels stand 300 dots apart. At least 1, or the loop below would not
  // advance.
  const size_t step = std::max<size_t>(1, size_t(std::ceil(labelWidth / slot)));
  painter.setPen(Qt::black);
  qreal free = plot.left();  // where the next label may begin
  for (size_t k = 0; k < days.size(); k += step) {
    const qreal centre = plot.left() + slot * (qreal(k) + 0.5);
    // Labels near either end are pushed inside the plot. With slots of 100 and labels of 250, the
    // first would begin at -75 and moves to 0, taking the room up to 250. The next, three days on,
    // would begin at 225 and is skipped; the one after it begins at 525 and is drawn.
    const qreal left = std::clamp(centre - labelWidth / 2, plot.left(), plot.right() - labelWidth);
    if (left < free) continue;  // the first, kept inside the plot, took its room
    free = left + labelWidth;
    painter.drawText(QRectF(left, plot.bottom() + line * 0.25, labelWidth, line),
                     Qt::AlignHCenter | Qt::AlignVCenter, DayText(days[k].date));
  }
  painter.restore();
}

// The chart as an object in the text: laid out as a block of the text's width and a fixed
// height, so that it moves to the next page when the page has no room left, and drawn there as
// vectors and text.
class CChartObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  // Keeps a reference to the days, not a copy, so they must stay alive until the last page is
  // drawn.
  CChartObject(const std::vector<AuditDay>& days, const QFont& font, qreal height, qreal dotsPerMm)
      : m_days(days), m_font(font), m_height(height), m_dotsPerMm(dotsPerMm) {}
  // The layout reserves this size. The width is the page less the document's margin on both sides
  // and 2 dots more, so the object fits on one line of the text.
  QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat&) override {
    const qreal margins = 2 * document->documentMargin();
    return QSizeF(document->pageSize().width() - margins - 2, m_height);
  }
  // DrawChart takes its font and line height from the painter, so the chart's font is set first.
  // Saving and restoring keeps it off the text drawn afterwards.
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                  const QTextFormat&) override {
    painter->save();
    painter->setFont(m_font);
    DrawChart(*painter, rect, m_days, m_dotsPerMm);
    painter->restore();
  }

 private:
  const std::vector<AuditDay>& m_days;
  QFont m_font;
  qreal m_height;
  qreal m_dotsPerMm;
};

// A text document laid out in pages of `pageSize` dots on `device`, its pages drawn one by one.
class CPagedText {
 public:
  CPagedText(const QString& html, const QFont& font, QPaintDevice& device, const QSizeF& pageSize,
             CChartObject* chart = nullptr) {
    m_document.setDefaultFont(font);
    // A default style sheet affects only HTML that is set later, so this has to come before
    // setHtml.
    m_document.setDefaultStyleSheet(QStringLiteral(
        "h1 { font-size: 16pt; } h2 { font-size: 12pt; margin-top: 12pt; }"
        "table.grid { border-collapse: collapse; }"
        "table.grid td, table.grid th { padding-top: 3px; padding-bottom: 3px;"
        " padding-left: 12px; padding-right: 12px; }"
        "table.pairs td { padding-right: 36px; }"
        "th { text-align: left; background: #e8e8e8; } td.text, span.text { font-family: "
        "monospace; font-size: 7pt; color: #444444; } b { color: #a40000; }"));
    // Makes the layout resolve point sizes at the writer's resolution: 9 points at 300 dpi are
    // 37.5 dots. Without it the text would be sized for the screen and come out tiny on the page.
    m_document.documentLayout()->setPaintDevice(&device);
    m_document.setPageSize(pageSize);
    // The layout only refers to the handler and does not own it; the chart must outlive this
    // document.
    if (chart != nullptr) m_document.documentLayout()->registerHandler(kChartObjectType, chart);
    m_document.setHtml(html);
    if (chart != nullptr) {
      // find returns a cursor with the mark selected, so the insert replaces it. It is null when
      // the text has no mark, and the document then stays as it is.
      QTextCursor mark = m_document.find(QLatin1String(kChartMark));
      QTextCharFormat object;
      object.setObjectType(kChartObjectType);
      if (!mark.isNull()) mark.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }
  }
  int PageCount() const { return m_document.pageCount(); }
  /// Draws page `page` (0 on) with its top left at the painter's origin.
  void DrawPage(QPainter& painter, int page) const {
    const QSizeF size = m_document.pageSize();
    painter.save();
    // The document's pages lie below one another in one tall strip. For page 2 of height 3000 the
    // strip moves up by 6000, and the view covers 6000 to 9000.
    painter.translate(0, -page * size.height());
    const QRectF view(0, page * size.height(), size.width(), size.height());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    // Lets the layout pass over blocks outside this page; the painter's own clip cuts what reaches
    // across the edge.
    context.clip = view;
    // Otherwise text without a colour of its own would take the application's palette, which is
    // light under a dark theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    m_document.documentLayout()->draw(&painter, context);
    painter.restore();
  }

 private:
  QTextDocument m_document;
};

// Writes `bytes` into the device or FIFO of `place`; false with errno in `error`.
bool WriteInto(const OutputPlace& place, const QByteArray& bytes, int& error) {
  // There is no O_CREAT, so a name that has vanished fails instead of becoming a new plain file.
  // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal.
  const int fd =
      ::open(place.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (place.truncate ? O_TRUNC : 0));
  if (fd < 0) {
    error = errno;
    return false;
  }
  // One write may take only part of the bytes, as a FIFO often does, so the loop goes on from
  // where the last one ended.
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t wrote =
        ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Kept before the close, which may change errno. A write of 0 bytes sets no errno, so EIO
      // stands for it.
      error = wrote < 0 ? errno : EIO;
      ::close(fd);
      return false;
    }
    done += wrote;
  }
  // Some devices and file systems report a failed write only when the file is closed.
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
  // The place may name another path than the caller gave. The file goes to this one, while
  // messages built here name the caller's.
  const QString target = QFile::decodeName(QByteArray::fromStdString(place.path));
  QSaveFile file(target);
  // If no temporary file can be made beside the target, open fails instead of overwriting the
  // target in place.
  file.setDirectWriteFallback(false);
  // Opened before any page is made, so that an unwritable folder is reported early. For a device
  // or FIFO the save file is never opened.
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
  // Every page: the body above, the page number in a band of its own at the foot; nothing is
  // drawn outside the page's margins. The cover is a page of its own; the chart flows in the text
  // after the totals by day, whole on one page.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(kTextPoints);
  // Only the size is used: the painter's origin already lies at the inner corner of the margins.
  // On A4 this is about 2126 by 3154 dots.
  const QRectF paper = writer.pageLayout().paintRectPixels(kResolution);
  const qreal footer = kFooterLines * QFontMetricsF(font, &writer).height();
  const QSizeF body(paper.width(), paper.height() - footer);
  const qreal dotsPerMm = kResolution / 25.4;
  const qreal chartHeight = std::floor(body.height() * kChartPageShare);
  CPdfText text(report, codePage);
  QFont chartFont = font;
  chartFont.setPointSizeF(kChartTextPoints);
  // Declared before `rest`, which keeps a pointer to it: locals are destroyed in reverse order, so
  // the chart goes after the document.
  CChartObject chart(report.GetDays(), chartFont, chartHeight, dotsPerMm);
  const CPagedText cover(text.CoverPage(), font, writer, body);
  const CPagedText rest(text.Rest(), font, writer, body, &chart);
  // Both parts are counted before painting, since the footer of the first page already names the
  // total.
  const int pageCount = cover.PageCount() + rest.PageCount();
  QPainter painter(&writer);
  painter.setRenderHint(QPainter::Antialiasing);
  int page = 0;
  // k restarts with each part while `page` runs on. With one cover page and four others, the first
  // page of the rest has k = 0 and prints "Page 2 of 5".
  for (const CPagedText* part : {&cover, &rest}) {
    for (int k = 0; k < part->PageCount(); ++k, ++page) {
      // The writer begins with a page already open; a newPage before the first would leave a blank
      // sheet.
      if (page > 0) writer.newPage();
      part->DrawPage(painter, k);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(QRectF(0, body.height(), body.width(), footer),
                       Qt::AlignRight | Qt::AlignBottom,
                       QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount));
    }
  }
  // Ending the painter writes the closing parts of the PDF into the buffer, so the bytes are
  // complete only after this.
  painter.end();
  if (place.kind == OutputPlace::Kind::kDirect) {
    int failure = 0;
    if (!WriteInto(place, pages.data(), failure)) {
      error = QStringLiteral("cannot write %1: %2")
                  .arg(path, QString::fromLocal8Bit(std::strerror(failure)));
      return false;
    }
    return true;
  }
  // Cleared so that a value other than 0 below was set during the write or the flush and is not
  // left over from earlier.
  errno = 0;
  // The flush pushes out what the file still buffers, so that a full disk shows up here, before
  // the rename.
  if (file.write(pages.data()) != pages.data().size() || !file.flush()) {
    // The file's own text is "Unknown error" when the system's error was not kept.
    error = QStringLiteral("cannot write %1: %2")
                .arg(path, errno != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                      : file.errorString());
    // Drops the temporary file; a report already at the target stays as it was.
    file.cancelWriting();
    return false;
  }
  // Only here does the target change, by the rename. If that fails, the earlier file is still in
  // place.
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace AuditReportPdf

#include "AuditReportPdf.moc"
