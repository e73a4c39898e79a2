/*
 * Draws a log's sessions and money per hour or day, with lanes for the shifts and marks for bad
 * lines and findings, and lets the user zoom, pan and pick records or days. SetRecords and Grow
 * hand the log to Start, which counts it in a background job; the job's last step stores the
 * timeline and calls Refresh, which derives the hours, shifts and bounds that the drawing and
 * input code reads. Painting, labels and tool tips share Shown, Step and ShownBuckets, so they
 * agree on the range and the bars. While there are no hours, the input handlers do nothing of
 * their own.
 */
#include "TimelineView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "IntegrityReport.h"
#include "KRecordset.h"
#include "ListColors.h"
#include "TextContrast.h"

namespace {

// The job looks at its cancel flag after each slice of this many records.
constexpr int kSliceRecords = 20000;
// Height of the strip under the plot that holds the marks; PlotArea, Labels and paintEvent all
// reckon with it.
constexpr int kMarkBand = 10;
constexpr int kMargin = 4;
constexpr int kTick = 3;
// A scale's labels stand at least this many text lines apart.
constexpr int kScaleLinesApart = 2;
// A press and release at most this many pixels apart count as a click, more as a drag.
constexpr int kClickSlop = 4;
constexpr int64_t kHoursPerDay = 24;
// Up to three days the bars are hours; beyond that, days.
constexpr int64_t kHourBarsUpTo = 72;
constexpr QRgb kSessionBar = 0x9ec3e6;
constexpr QRgb kMoneyLine = 0x2e7d32;
constexpr QRgb kMoneyLineOnDark = 0x8fe39a;
// The least contrast of a line against its background that reads (graphics, not text).
constexpr double kLineContrast = 3.0;
constexpr QRgb kMark = 0xd00000;
// Carries an alpha byte, so it is painted through QColor::fromRgba; the plain QColor constructor
// would ignore the alpha.
constexpr QRgb kDragShade = 0x803399ff;
// Picked by Shift ID modulo the number of colours, so shifts 1 and 7 look alike.
constexpr QRgb kShiftColours[] = {0xf4c542, 0x8fd19e, 0xc39bd3, 0xf5a26f, 0x7fc8f8, 0xd5d5d5};

// Rounds down, where plain division rounds towards zero, so that hours before 1970 fall into the
// right day: -1 by 24 gives (-1 - 24 + 1) / 24 = -1, not 0. `by` must be positive.
int64_t FloorDiv(int64_t value, int64_t by) {
  return value >= 0 ? value / by : (value - by + 1) / by;
}

// Hours are counted from the start of 1970-01-01: hour 25 is on 1970-01-02, hour -1 on 1969-12-31.
QDate DateOfHour(int64_t hour) {
  return QDate(1970, 1, 1).addDays(FloorDiv(hour, kHoursPerDay));
}

// Takes the hour within its day, also for negative hours: -1 - (-1 * 24) = 23 gives "23:00".
QString HourText(int64_t hour) {
  return QStringLiteral("%1:00").arg(hour - FloorDiv(hour, kHoursPerDay) * kHoursPerDay, 2, 10,
                                     QLatin1Char('0'));
}

QString MoneyString(MoneySum micros) {
  return QString::fromStdString(MoneyText(micros));
}

// A round step (1, 2 or 5 times a power of ten, at least `least`) that splits `range` into at
// most `most` parts.
int64_t RoundStep(double range, int most, int64_t least) {
  // With a range of 700 and at most 6 parts, raw is about 116.7 and power starts at 100; 100 is
  // too small, so the step is 200. When 5 times the power is still too small, as for raw 60, the
  // outer loop goes on to the next power and returns 100.
  const double raw = range / std::max(1, most);
  // The floor of 1e-9 keeps log10 away from zero.
  double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1e-9))));
  for (;; power *= 10)
    for (const double times : {1.0, 2.0, 5.0})
      if (times * power >= raw) return std::max(least, static_cast<int64_t>(times * power));
}

constexpr int64_t kCent = 10000;  // in micros

}  // namespace

// No zoom means the whole log, so the chart then also takes in hours that are added later.
void CTimelineView::ResetZoom() {
  m_zoom.reset();
  update();
}

// Both ends are inclusive, which is why lengths are reckoned as to - from + 1.
std::pair<int64_t, int64_t> CTimelineView::Shown() const {
  return m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
}

// Hours per bar, by the range shown and not by the log's length: 72 hours give hourly bars, 73
// give daily ones, so zooming can switch between them.
int64_t CTimelineView::Step() const {
  const auto [from, to] = Shown();
  return to - from + 1 <= kHourBarsUpTo ? 1 : kHoursPerDay;
}

// Sums the hours shown into bars. It compares with the last bar only, so it needs m_hours in
// ascending order. A bar without any hour is not made, and a day cut by the zoom counts only its
// hours inside.
std::vector<CTimelineView::Bucket> CTimelineView::ShownBuckets() const {
  const auto [from, to] = Shown();
  const int64_t step = Step();
  std::vector<Bucket> buckets;
  for (const CKTimeline::Hour& hour : m_hours) {
    if (hour.hour < from || hour.hour > to) continue;
    // The bar's start is a multiple of the step: with a step of 24, hours 30 and 47 both go to the
    // bar at 24.
    const int64_t start = FloorDiv(hour.hour, step) * step;
    if (buckets.empty() || buckets.back().hour != start) buckets.push_back({start});
    Bucket& bucket = buckets.back();
    bucket.sessions += hour.sessions;
    bucket.amount += hour.amount;
    bucket.bad += hour.bad;
    bucket.findings += hour.findings;
  }
  return buckets;
}

int CTimelineView::LaneHeight() const {
  if (m_shifts.empty()) return 0;
  // A lane a text line high while the lanes take at most a third of the view; thinner (and
  // unlabelled) beyond.
  const int line = fontMetrics().height();
  const int most = height() / 3;
  const int count = int(m_shifts.size());
  // In a view 300 high with text 15 high, the lanes may take 100: 6 shifts keep 15 each, 10 shifts
  // get 10 each. With very many shifts a lane stays 2 high, even if the lanes then take more than
  // a third.
  return count * line <= most ? line : std::max(2, most / count);
}

// Works out the place of each label without painting it, so that paintEvent and LabelTexts get the
// same set. Rows are filled in order of importance, because a label placed earlier keeps its room
// and a later one that collides is dropped.
std::vector<CTimelineView::Label> CTimelineView::Labels(const std::vector<Bucket>& buckets) const {
  std::vector<Label> labels;
  if (m_hours.empty()) return labels;
  const QFontMetrics metrics = fontMetrics();
  const int line = metrics.height();
  const QRect plot = PlotArea();
  const auto [from, to] = Shown();
  const int64_t step = Step();
  // A label that would overlap one before it in its row is left out.
  const auto place = [&labels](std::vector<QRect>& row, const QRect& rect, const QString& text,
                               int flags, bool money = false) {
    // Widening the taken rectangle keeps a gap of 2 pixels between neighbours.
    for (const QRect& taken : row)
      if (taken.adjusted(-2, 0, 2, 0).intersects(rect)) return;
    row.push_back(rect);
    labels.push_back({rect, text, flags, money});
  };

  // The lanes, by their Shift ID., left of the chart.
  const int lane = LaneHeight();
  // PlotArea widens the left margin for these names under the same condition; the two tests must
  // stay alike.
  if (lane >= line) {
    for (size_t i = 0; i < m_shifts.size(); ++i)
      labels.push_back({QRect(kMargin, kMargin + int(i) * lane, plot.left() - 2 * kMargin, lane),
                        tr("Shift %1").arg(m_shifts[i].shiftId), Qt::AlignLeft | Qt::AlignVCenter});
  }

  // The scales: sessions left, money right, from 0 at the bottom to the tallest bar.
  uint64_t mostSessions = 0;
  MoneySum mostMoney = 0;
  for (const Bucket& bucket : buckets) {
    mostSessions = std::max(mostSessions, bucket.sessions);
    mostMoney = std::max(mostMoney, bucket.amount);
  }
  // A plot 200 high with text 15 high allows 200 / (2 * 15) = 6 parts.
  const int most = std::max(1, plot.height() / (kScaleLinesApart * line));
  // Share 0 is at the bottom and share 1 a full plot height above it, the same mapping paintEvent
  // uses for the money line, so the ticks fit the line.
  const auto yOf = [&plot](double share) {
    return plot.bottom() - static_cast<int>(std::lround(share * plot.height()));
  };
  std::vector<QRect> left;
  std::vector<QRect> right;
  // 0 and the tallest first, then the round values between that find room.
  if (mostSessions > 0) {
    // For a tallest bar of 47 and at most 6 parts the step is 10: after 0 and 47 come 10, 20, 30
    // and 40, each only if it finds room.
    const int64_t every = RoundStep(double(mostSessions), most, 1);
    const auto tick = [&](int64_t value) {
      const int y = yOf(double(value) / double(mostSessions));
      place(left, QRect(kMargin, y - line / 2, plot.left() - kMargin - kTick - 1, line),
            QString::number(value), Qt::AlignRight | Qt::AlignVCenter);
    };
    tick(0);
    tick(int64_t(mostSessions));
    for (int64_t value = every; value < int64_t(mostSessions); value += every) tick(value);
  }
  if (mostMoney > 0) {
    const int64_t every = RoundStep(double(mostMoney), most, kCent);
    const auto tick = [&](MoneySum value) {
      const int y = yOf(double(value) / double(mostMoney));
      place(right,
            QRect(plot.right() + kTick + 2, y - line / 2,
                  width() - plot.right() - kTick - 2 - kMargin, line),
            MoneyString(value), Qt::AlignLeft | Qt::AlignVCenter, true);
    };
    tick(0);
    tick(mostMoney);
    for (MoneySum value = every; value < mostMoney; value += every) tick(value);
  }

  // The axis: hours (or days) on the first line, the dates on the second.
  const int first = plot.bottom() + kMarkBand + 2;
  // PlotArea keeps the mark band, 2 pixels and two text lines free below the plot; a further line
  // here needs more room there.
  const int second = first + line;
  std::vector<QRect> hoursRow;
  std::vector<QRect> datesRow;
  const double perHour = double(plot.width()) / double(to - from + 1);
  if (step == 1) {
    const int wide = metrics.horizontalAdvance(QStringLiteral("00:00")) + 6;
    int64_t every = 1;
    // Takes the first step whose labels fit side by side. At 10 pixels an hour and a width of 36,
    // steps 1, 2 and 3 are too narrow and 6 is taken. The assignment inside the test leaves 24 in
    // place when none fits.
    for (const int64_t hours : {1, 2, 3, 6, 12, 24})
      if ((every = hours) * perHour >= wide) break;
    // Goes one past the last hour, so that the right edge of the last bar can have its time too.
    for (int64_t hour = from; hour <= to + 1; ++hour) {
      if (hour - FloorDiv(hour, every) * every != 0) continue;
      const int x = XOf(hour);
      const QString text = HourText(hour);
      const int half = metrics.horizontalAdvance(text) / 2 + 1;
      // The text is centred on the hour's left edge; one that would be cut off by the widget's
      // edge is left out.
      if (x - half < 0 || x + half > width()) continue;
      place(hoursRow, QRect(x - half, first, 2 * half, line), text, Qt::AlignCenter);
    }
    // Each day at its midnight; the first day at the left edge.
    for (int64_t hour = from; hour <= to; ++hour) {
      // The first date goes in before any midnight, so it wins when the next midnight is too
      // close.
      if (hour != from && hour - FloorDiv(hour, kHoursPerDay) * kHoursPerDay != 0) continue;
      const QString text = DateOfHour(hour).toString(Qt::ISODate);
      const int x = XOf(hour);
      place(datesRow, QRect(x, second, metrics.horizontalAdvance(text) + 2, line), text,
            Qt::AlignLeft | Qt::AlignVCenter);
    }
  } else {
    const QString sample = QStringLiteral("2000-00-00");
    const int wide = metrics.horizontalAdvance(sample) + 8;
    const double perDay = perHour * kHoursPerDay;
    int64_t every = 1;
    // Chosen as for the hours: at 4 pixels a day and a width of 80, 14 days give 56 and 28 days
    // give 112, so 28 is taken. If none fits, 1820 stays.
    for (const int64_t days : {1, 2, 7, 14, 28, 56, 91, 182, 364, 728, 1820})
      if ((every = days) * perDay >= wide) break;
    const int64_t firstDay = FloorDiv(from, kHoursPerDay);
    const int64_t lastDay = FloorDiv(to, kHoursPerDay);
    for (int64_t day = firstDay; day <= lastDay; ++day) {
      // Multiples are counted from 1970-01-01 and not from the first day shown, so the labelled
      // dates stay put while the chart is panned.
      if (day != firstDay && FloorDiv(day, every) * every != day) continue;
      const QString text = DateOfHour(day * kHoursPerDay).toString(Qt::ISODate);
      // The first day's midnight may lie before the first hour shown, which would put its label
      // left of the plot.
      const int x = std::max(plot.left(), XOf(day * kHoursPerDay));
      const int textWidth = metrics.horizontalAdvance(text) + 2;
      if (x + textWidth > plot.right() + 1) continue;  // not over the money scale
      place(hoursRow, QRect(x, first, textWidth, line), text, Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  // What a bar is, where the dates leave room.
  const QString what =
      step == 1 ? tr("sessions and money per hour") : tr("sessions and money per day");
  const int whatWidth = metrics.horizontalAdvance(what) + 2;
  place(datesRow, QRect(plot.right() - whatWidth, second, whatWidth, line), what,
        Qt::AlignRight | Qt::AlignVCenter);
  return labels;
}

QStringList CTimelineView::LabelTexts() const {
  QStringList texts;
  for (const Label& label : Labels(ShownBuckets())) texts << label.text;
  return texts;
}

// Describes the bar under the pointer. Only the horizontal place matters, so the space above a bar
// counts as well; where no bar exists the text is empty.
QString CTimelineView::ToolTipAt(const QPoint& at) const {
  const QRect plot = PlotArea();
  if (m_hours.empty() || at.x() < plot.left() || at.x() > plot.right()) return {};
  const int64_t step = Step();
  // Rounds the hour down to its bar's start, as ShownBuckets does: with daily bars, hour 50 looks
  // for the bar at 48.
  const int64_t start = FloorDiv(HourAt(at.x()), step) * step;
  for (const Bucket& bucket : ShownBuckets()) {
    if (bucket.hour != start) continue;
    const QString date = DateOfHour(bucket.hour).toString(Qt::ISODate);
    QStringList lines;
    lines << (step == 1
                  ? tr("%1 %2 to %3").arg(date, HourText(bucket.hour), HourText(bucket.hour + 1))
                  : date);
    lines << (bucket.sessions == 1 ? tr("1 session") : tr("%1 sessions").arg(bucket.sessions));
    lines << tr("Amount of good records: %1").arg(MoneyString(bucket.amount));
    if (bucket.bad == 0 && bucket.findings == 0) lines << tr("No bad lines or findings");
    if (bucket.bad != 0)
      lines << (bucket.bad == 1 ? tr("1 bad line") : tr("%1 bad lines").arg(bucket.bad));
    if (bucket.findings != 0)
      lines << (bucket.findings == 1 ? tr("1 record with findings")
                                     : tr("%1 records with findings").arg(bucket.findings));
    return lines.join(QLatin1Char('\n'));
  }
  return {};
}

CTimelineView::CTimelineView(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(160);
  // Move events then arrive only while a button is held, which is all that dragging needs.
  setMouseTracking(false);
  // The keys zoom and move along once the chart is clicked or tabbed to.
  setFocusPolicy(Qt::StrongFocus);
}

// Starts over with another set of records. The old job is cancelled and its follow-up forgotten
// before the new one starts. The zoom is kept for now; Refresh drops it if it misses all the new
// hours.
void CTimelineView::SetRecords(std::shared_ptr<const CKRecordset> log,
                               std::shared_ptr<const CKIntegrityReport> integrity,
                               std::optional<std::vector<int>> positions,
                               const PlausibleBounds& bounds) {
  m_log = std::move(log);
  m_integrity = std::move(integrity);
  m_positions = std::move(positions);
  m_bounds = bounds;
  // With no kept timeline and a count of 0, the next job counts from the first record.
  m_ended = {};
  m_job.Cancel();
  m_again = false;
  m_timeline.Clear();
  m_hours.clear();
  if (m_log) Start();
  update();
}

void CTimelineView::Grow(std::shared_ptr<const CKRecordset> grown,
                         std::shared_ptr<const CKIntegrityReport> integrity,
                         std::optional<std::vector<int>> positions) {
  // The kept timeline can be continued only if the rows are chosen the same way, filtered or not,
  // and none of the records counted in it are gone. Otherwise everything is counted anew.
  if (!m_log || !grown || positions.has_value() != m_positions.has_value() ||
      grown->GetCount() < m_ended.count)
    return SetRecords(std::move(grown), std::move(integrity), std::move(positions), m_bounds);
  m_log = std::move(grown);
  m_integrity = std::move(integrity);
  m_positions = std::move(positions);
  // A job under way is not restarted (a growing log would never let it end): it is taken on
  // from once it is in.
  if (m_job.IsRunning())
    m_again = true;
  else
    Start();
}

void CTimelineView::Start() {
  // The job gets its own copies and shared pointers, and touches the view only in the step it
  // returns.
  auto work = [this, log = m_log, integrity = m_integrity, positions = m_positions, ended = m_ended,
               bounds =
                   m_bounds](const std::atomic<bool>& cancelled) mutable -> CBackgroundJob::Apply {
    std::shared_ptr<CKTimeline> endedTimeline;
    std::shared_ptr<CKTimeline> shown;
    const int endedCount = log->GetEndedCount();
    try {
      if (ended.timeline) {
        // Works on a copy, so that a cancelled or failed job leaves the kept timeline as it was.
        endedTimeline = std::make_shared<CKTimeline>(*ended.timeline);
      } else {
        endedTimeline = std::make_shared<CKTimeline>();
        endedTimeline->SetBounds(bounds);
      }
      // Slices, so that a cancel is heard soon.
      const auto add = [&cancelled](CKTimeline& timeline, const CKRecordset& records, int first,
                                    int last, std::span<const int> at) {
        // 50000 records go in as 0 to 19999, 20000 to 39999 and 40000 to 49999, with a look at the
        // flag before each slice.
        for (; first < last && !cancelled; first += kSliceRecords)
          timeline.Add(records, nullptr, first, std::min(last, first + kSliceRecords), at);
      };
      // Three limits: counted before, ended by now, and the end. Without positions they are record
      // positions; with positions they become indexes into the sorted rows.
      int all = log->GetCount();
      int from = ended.count;
      int split = endedCount;
      std::span<const int> at;
      if (positions) {
        // An hour's first record is the first in file order, whatever order the list shows.
        std::vector<int>& rows = *positions;
        if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
        at = rows;
        all = static_cast<int>(rows.size());
        // Turns a record count into an index: for rows 2, 5, 9 and 12, a count of 5 gives 1 and an
        // ended count of 10 gives 3, so rows 5 and 9 are the newly ended ones.
        from = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), ended.count) -
                                rows.begin());
        split =
            static_cast<int>(std::lower_bound(rows.begin(), rows.end(), endedCount) - rows.begin());
      }
      // Ended records go into the timeline that is kept, the rest only into the copy that is
      // shown. With 600 counted before, 990 ended and 1000 in all, 600 to 989 are kept and 990 to
      // 999 are counted again next time; added to the kept timeline, they would count twice.
      add(*endedTimeline, *log, from, split, at);
      shown = std::make_shared<CKTimeline>(*endedTimeline);
      add(*shown, *log, split, all, at);
      // Findings are counted over all rows on each run and only in the shown copy, since the kept
      // timeline would otherwise add them up again with every growth.
      if (integrity != nullptr)
        for (int first = 0; first < all && !cancelled; first += kSliceRecords)
          shown->AddFindings(*log, *integrity, first, std::min(all, first + kSliceRecords), at);
    } catch (const std::exception&) {
      shown.reset();  // out of memory: no hours
      endedTimeline.reset();
    }
    // A cancelled job may have counted only some slices, so it returns no step and the view stays
    // unchanged.
    if (cancelled) return {};
    return [this, shown, ended = Ended{endedTimeline, endedCount}] {
      // After a failure nothing is kept, and the next run begins at the first record.
      m_ended = shown ? ended : Ended{};
      m_timeline = shown ? std::move(*shown) : CKTimeline{};
      Refresh();
      emit built();
      // Clears the flag before starting, so any number of Grow calls during one job lead to a
      // single further job, which takes the newest log.
      if (std::exchange(m_again, false)) Start();
    };
  };
  // The job gets a copy of `work`, so the original still has its data for the call below when no
  // thread starts.
  if (m_job.Start([work](const CBackgroundJob::Context& context) mutable {
        return work(context.cancelled);
      }))
    return;
  // No thread to spare: the hours are made here, as a job's would be.
  const std::atomic<bool> never{false};
  if (const CBackgroundJob::Apply apply = work(never)) apply();
}

void CTimelineView::Refresh() {
  m_hours = m_timeline.Hours();
  m_shifts = m_timeline.Shifts();
  m_allMoney = 0;
  // Summed over the whole log and not the range shown, so the margin PlotArea derives from it
  // stays the same while zooming.
  for (const CKTimeline::Hour& hour : m_hours) m_allMoney += hour.amount;
  if (!m_hours.empty()) {
    m_firstHour = m_hours.front().hour;
    m_lastHour = m_hours.back().hour;
  }
  // A zoom that misses every hour (another log's) would show an empty chart.
  if (m_zoom && (m_hours.empty() || m_zoom->second < m_firstHour || m_zoom->first > m_lastHour))
    m_zoom.reset();
  update();
}

QRect CTimelineView::PlotArea() const {
  // Room left for the lanes' names and the sessions scale, right for the money scale (no tick
  // is more than all the money), below for the marks and two lines of axis.
  const QFontMetrics metrics = fontMetrics();
  // No bar can have more sessions than there are records, so this number is wide enough for every
  // label of the scale.
  int left = metrics.horizontalAdvance(QString::number(m_timeline.RecordCount()));
  if (LaneHeight() >= metrics.height())
    for (const CKTimeline::ShiftRun& run : m_shifts)
      left = std::max(left, metrics.horizontalAdvance(tr("Shift %1").arg(run.shiftId)));
  const int right = metrics.horizontalAdvance(MoneyString(m_allMoney));
  const int top = int(m_shifts.size()) * LaneHeight() + 2;
  // Half a text line stays free above the plot, because the topmost label is centred on its tick.
  return rect().adjusted(2 * kMargin + left + kTick, kMargin + top + metrics.height() / 2,
                         -(2 * kMargin + right + kTick),
                         -(kMargin + kMarkBand + 2 + 2 * metrics.height()));
}

// Spreads the hours evenly over the plot's width: with hours 0 to 71 on 720 pixels, 15 pixels in
// gives 1.5 and so hour 1. The result is not limited to the range shown; rounding down makes a
// place left of the plot an hour before `from`.
int64_t CTimelineView::HourAt(int x) const {
  const auto [from, to] = m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
  const QRect plot = PlotArea();
  const double share = plot.width() > 0 ? double(x - plot.left()) / plot.width() : 0;
  return from + static_cast<int64_t>(std::floor(share * double(to - from + 1)));
}

// Gives the left edge of an hour; the hour after the last one gives the plot's right edge, which
// is how bars and lanes find their ends.
int CTimelineView::XOf(int64_t hour) const {
  const auto [from, to] = m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
  const QRect plot = PlotArea();
  return plot.left() + static_cast<int>(double(hour - from) * plot.width() / double(to - from + 1));
}

// Paints from back to front: lanes, bars with their marks, the money line, the frame with its
// ticks, the labels, and last the shade of a drag.
void CTimelineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const QRect plot = PlotArea();
  const QColor text = palette().color(QPalette::Text);
  if (m_hours.empty()) {
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter,
                     m_job.IsRunning() ? tr("Reading the log...") : tr("No records with a date"));
    return;
  }
  const auto [from, to] = Shown();
  const int64_t step = Step();
  const std::vector<Bucket> buckets = ShownBuckets();
  // Starting at 1 keeps the divisions below from dividing by zero when the bars hold no sessions
  // or no money.
  uint64_t mostSessions = 1;
  MoneySum mostMoney = 1;
  for (const Bucket& bucket : buckets) {
    mostSessions = std::max(mostSessions, bucket.sessions);
    mostMoney = std::max(mostMoney, bucket.amount);
  }
  const QColor base = palette().color(QPalette::Base);
  const bool darkLineReads = TextContrast::Ratio(QColor(kMoneyLine), base) >= kLineContrast;
  const QColor moneyColour(darkLineReads ? kMoneyLine : kMoneyLineOnDark);

  // Shifts along the top, a lane each: the hours from their first record to their last.
  const int lane = LaneHeight();
  for (size_t i = 0; i < m_shifts.size(); ++i) {
    const CKTimeline::ShiftRun& run = m_shifts[i];
    if (run.toHour < from || run.fromHour > to) continue;
    const int left = XOf(std::max(run.fromHour, from));
    // The last hour belongs to the run, so the lane ends where the next hour begins: a run from 5
    // to 7 ends at the left edge of 8.
    const int right = XOf(std::min(run.toHour, to) + 1);
    painter.fillRect(
        QRect(left, kMargin + int(i) * lane + 1, std::max(1, right - left), std::max(1, lane - 2)),
        QColor(kShiftColours[run.shiftId % std::size(kShiftColours)]));
  }
  // Sessions as bars, money as a line, marks below.
  QPainterPath money;
  for (const Bucket& bucket : buckets) {
    // A day's bar begins at midnight, which may be before the first hour shown.
    const int left = std::max(plot.left(), XOf(bucket.hour));
    // One pixel less than the step leaves a gap between bars; narrow bars stay at least 1 wide.
    const int width = std::max(1, XOf(bucket.hour + step) - left - 1);
    const int height =
        static_cast<int>(plot.height() * double(bucket.sessions) / double(mostSessions));
    painter.fillRect(QRect(left, plot.bottom() - height + 1, width, height), QColor(kSessionBar));
    const QPointF point(left + width / 2.0,
                        plot.bottom() - plot.height() * double(bucket.amount) / double(mostMoney));
    // A path holding one move only still counts as empty: the first point is told apart.
    if (&bucket == &buckets.front())
      money.moveTo(point);
    else
      money.lineTo(point);
    if (bucket.bad != 0 || bucket.findings != 0) {
      const int x = left + width / 2;
      const int y = plot.bottom() + 2;
      QPainterPath mark;
      mark.moveTo(x, y);
      mark.lineTo(x - kMarkBand / 2, y + kMarkBand - 1);
      mark.lineTo(x + kMarkBand / 2, y + kMarkBand - 1);
      mark.closeSubpath();
      painter.fillPath(mark, QColor(kMark));
    }
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // On a dark base the dark green all but vanishes: a light one then, and a halo of the base
  // keeps it apart from the bars it crosses.
  painter.setPen(QPen(base, 4));
  painter.drawPath(money);
  // The same path again, 2 wide over the 4 of the halo, leaves a pixel of base colour on each
  // side.
  painter.setPen(QPen(moneyColour, 2));
  painter.drawPath(money);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The frame of the scales and the axis, with a tick at each label.
  QColor frame = text;
  frame.setAlpha(110);
  painter.setPen(frame);
  painter.drawLine(plot.left() - 1, plot.top(), plot.left() - 1, plot.bottom());
  painter.drawLine(plot.right() + 1, plot.top(), plot.right() + 1, plot.bottom());
  painter.drawLine(plot.left() - 1, plot.bottom() + 1, plot.right() + 1, plot.bottom() + 1);
  // Made from the same buckets as the bars, so both use the same tallest values.
  const std::vector<Label> labels = Labels(buckets);
  for (const Label& label : labels) {
    const int y = label.rect.center().y();
    // A label does not say which scale it belongs to, so its place decides. The test on its top
    // leaves out the shift names, which also stand left of the plot but higher up.
    if (label.rect.right() < plot.left() && label.rect.top() >= plot.top() - label.rect.height())
      painter.drawLine(plot.left() - 1 - kTick, y, plot.left() - 1, y);
    else if (label.rect.left() > plot.right())
      painter.drawLine(plot.right() + 1, y, plot.right() + 1 + kTick, y);
  }
  for (const Label& label : labels) {
    painter.setPen(label.money ? moneyColour : text);
    painter.drawText(label.rect, label.flags, label.text);
  }

  if (buckets.empty()) {
    painter.setPen(text);
    painter.drawText(plot, Qt::AlignCenter,
                     tr("No records in these hours: double-click to show all"));
  }
  if (m_dragFrom) {
    const int left = std::min(*m_dragFrom, m_dragTo);
    painter.fillRect(QRect(left, plot.top(), std::abs(m_dragTo - *m_dragFrom), plot.height()),
                     QColor::fromRgba(kDragShade));
  }
}

// A set m_dragFrom means that a drag is under way; the move and release handlers act only then.
void CTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_hours.empty()) return QWidget::mousePressEvent(event);
  m_dragFrom = event->position().toPoint().x();
  m_dragTo = *m_dragFrom;
}

void CTimelineView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragFrom) return QWidget::mouseMoveEvent(event);
  m_dragTo = event->position().toPoint().x();
  update();
}

void CTimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragFrom || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int from = *m_dragFrom;
  const int to = event->position().toPoint().x();
  // Ends the drag before a signal goes out, so whatever a slot does, the view is no longer
  // dragging.
  m_dragFrom.reset();
  update();
  if (std::abs(to - from) <= kClickSlop) {
    // The first record of the hour nearest the click.
    const int64_t hour = HourAt(to);
    // Searches all hours of the log, not just those shown. On a tie the earlier hour wins: a click
    // on 12 between hours 10 and 14 takes 10.
    const auto nearest =
        std::min_element(m_hours.begin(), m_hours.end(),
                         [hour](const CKTimeline::Hour& a, const CKTimeline::Hour& b) {
                           return std::llabs(a.hour - hour) < std::llabs(b.hour - hour);
                         });
    if (nearest != m_hours.end() && nearest->firstPosition >= 0)
      emit recordChosen(RecordPos(nearest->firstPosition));
    return;
  }
  // Ordered, so a drag to the left chooses the same days as one to the right. Whole days go out
  // even when the bars are hours, and the zoom stays as it is.
  emit daysChosen(DateOfHour(HourAt(std::min(from, to))), DateOfHour(HourAt(std::max(from, to))));
}

// Qt sends this in place of the second press, so m_dragFrom stays unset and the release that
// follows chooses nothing.
void CTimelineView::mouseDoubleClickEvent(QMouseEvent*) {
  ResetZoom();
}

void CTimelineView::wheelEvent(QWheelEvent* event) {
  if (m_hours.empty() || event->angleDelta().y() == 0) return;
  // Only the direction counts, not the size of the turn; the hour under the pointer is the fixed
  // point.
  ZoomBy(event->angleDelta().y() > 0 ? 0.5 : 2.0, HourAt(event->position().toPoint().x()));
}

// Keeps `at` at the same share of the width. With 0 to 99 shown, factor 0.5 and `at` 50, the span
// is 50 and the start 50 - 25 = 25, which shows 25 to 74. At least 6 hours stay in the span.
void CTimelineView::ZoomBy(double factor, int64_t at) {
  const auto [from, to] = Shown();
  const int64_t span = std::max<int64_t>(6, static_cast<int64_t>(double(to - from + 1) * factor));
  int64_t newFrom = at - static_cast<int64_t>(double(at - from) * factor);
  // The upper limit is applied first and the lower one last, so a span longer than the log starts
  // at the first hour.
  newFrom = std::max(m_firstHour, std::min(newFrom, m_lastHour - span + 1));
  const int64_t newTo = std::min(m_lastHour, newFrom + span - 1);
  // A zoom that covers the whole log is stored as no zoom, so the chart keeps following a growing
  // log.
  if (newTo - newFrom + 1 >= m_lastHour - m_firstHour + 1)
    m_zoom.reset();
  else
    m_zoom = std::pair{newFrom, newTo};
  update();
}

// Moves the range without changing its length and stops at the log's ends: 10 to 33 in a log of 0
// to 99, moved by 80, stops at 76 to 99. Without a zoom everything is shown already.
void CTimelineView::PanBy(int64_t hours) {
  if (!m_zoom) return;
  const int64_t span = m_zoom->second - m_zoom->first;
  const int64_t newFrom = std::clamp(m_zoom->first + hours, m_firstHour, m_lastHour - span);
  m_zoom = std::pair{newFrom, newFrom + span};
  update();
}

void CTimelineView::keyPressEvent(QKeyEvent* event) {
  if (m_hours.empty()) return QWidget::keyPressEvent(event);
  const auto [from, to] = Shown();
  // A step is an eighth of what is shown, at least an hour.
  const int64_t along = std::max<int64_t>(1, (to - from + 1) / 8);
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      // The keys have no pointer to go by, so they zoom about the middle of the range.
      return ZoomBy(0.5, from + (to - from) / 2);
    case Qt::Key_Minus:
      return ZoomBy(2.0, from + (to - from) / 2);
    case Qt::Key_Left:
      return PanBy(-along);
    case Qt::Key_Right:
      return PanBy(along);
    case Qt::Key_Home:
    case Qt::Key_0:
      return ResetZoom();
    default:
      // Other keys go on to QWidget, so that a parent can still use them.
      return QWidget::keyPressEvent(event);
  }
}

bool CTimelineView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The text is made when the tip is asked for, so it fits the zoom and records of that moment.
    // An empty one hides a tip still open from another bar.
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}
