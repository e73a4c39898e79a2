#include "TimelineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
constexpr int kShiftBand = 14;
constexpr int kMarkBand = 10;
constexpr int kAxisBand = 16;
constexpr int kMargin = 4;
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
constexpr QRgb kDragShade = 0x803399ff;
constexpr QRgb kShiftColours[] = {0xf4c542, 0x8fd19e, 0xc39bd3, 0xf5a26f, 0x7fc8f8, 0xd5d5d5};

QDate DateOfHour(int64_t hour) {
  const int64_t day = hour >= 0 ? hour / kHoursPerDay : (hour - kHoursPerDay + 1) / kHoursPerDay;
  return QDate(1970, 1, 1).addDays(day);
}

}  // namespace

CTimelineView::CTimelineView(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(120);
  setMouseTracking(false);
}

void CTimelineView::SetRecords(std::shared_ptr<const CKRecordset> log,
                               std::shared_ptr<const CKIntegrityReport> integrity,
                               std::optional<std::vector<int>> positions,
                               const PlausibleBounds& bounds) {
  m_log = std::move(log);
  m_integrity = std::move(integrity);
  m_positions = std::move(positions);
  m_bounds = bounds;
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
  auto work = [this, log = m_log, integrity = m_integrity, positions = m_positions, ended = m_ended,
               bounds =
                   m_bounds](const std::atomic<bool>& cancelled) mutable -> CBackgroundJob::Apply {
    std::shared_ptr<CKTimeline> endedTimeline;
    std::shared_ptr<CKTimeline> shown;
    const int endedCount = log->GetEndedCount();
    try {
      if (ended.timeline) {
        endedTimeline = std::make_shared<CKTimeline>(*ended.timeline);
      } else {
        endedTimeline = std::make_shared<CKTimeline>();
        endedTimeline->SetBounds(bounds);
      }
      // Slices, so that a cancel is heard soon.
      const auto add = [&cancelled](CKTimeline& timeline, const CKRecordset& records, int first,
                                    int last, std::span<const int> at) {
        for (; first < last && !cancelled; first += kSliceRecords)
          timeline.Add(records, nullptr, first, std::min(last, first + kSliceRecords), at);
      };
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
        from = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), ended.count) -
                                rows.begin());
        split =
            static_cast<int>(std::lower_bound(rows.begin(), rows.end(), endedCount) - rows.begin());
      }
      add(*endedTimeline, *log, from, split, at);
      shown = std::make_shared<CKTimeline>(*endedTimeline);
      add(*shown, *log, split, all, at);
      if (integrity != nullptr)
        for (int first = 0; first < all && !cancelled; first += kSliceRecords)
          shown->AddFindings(*log, *integrity, first, std::min(all, first + kSliceRecords), at);
    } catch (const std::exception&) {
      shown.reset();  // out of memory: no hours
      endedTimeline.reset();
    }
    if (cancelled) return {};
    return [this, shown, ended = Ended{endedTimeline, endedCount}] {
      m_ended = shown ? ended : Ended{};
      m_timeline = shown ? std::move(*shown) : CKTimeline{};
      Refresh();
      emit built();
      if (std::exchange(m_again, false)) Start();
    };
  };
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
  if (!m_hours.empty()) {
    m_firstHour = m_hours.front().hour;
    m_lastHour = m_hours.back().hour;
  }
  update();
}

QRect CTimelineView::PlotArea() const {
  return rect().adjusted(kMargin, kMargin + kShiftBand, -kMargin,
                         -(kMargin + kMarkBand + kAxisBand));
}

int64_t CTimelineView::HourAt(int x) const {
  const auto [from, to] = m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
  const QRect plot = PlotArea();
  const double share = plot.width() > 0 ? double(x - plot.left()) / plot.width() : 0;
  return from + static_cast<int64_t>(std::floor(share * double(to - from + 1)));
}

int CTimelineView::XOf(int64_t hour) const {
  const auto [from, to] = m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
  const QRect plot = PlotArea();
  return plot.left() + static_cast<int>(double(hour - from) * plot.width() / double(to - from + 1));
}

void CTimelineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const QRect plot = PlotArea();
  if (m_hours.empty()) {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter,
                     m_job.IsRunning() ? tr("Reading the log...") : tr("No records with a date"));
    return;
  }
  const auto [from, to] = m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
  const int64_t step = to - from + 1 <= kHourBarsUpTo ? 1 : kHoursPerDay;
  // The shown buckets: hours, or days from midnight.
  struct Bucket {
    int64_t hour;
    uint64_t sessions = 0;
    MoneySum amount = 0;
    bool marked = false;
  };
  std::vector<Bucket> buckets;
  const auto bucketOf = [step](int64_t hour) {
    return step == 1 ? hour : (hour >= 0 ? hour / step : (hour - step + 1) / step) * step;
  };
  for (const CKTimeline::Hour& hour : m_hours) {
    if (hour.hour < from || hour.hour > to) continue;
    const int64_t start = bucketOf(hour.hour);
    if (buckets.empty() || buckets.back().hour != start) buckets.push_back({start});
    Bucket& bucket = buckets.back();
    bucket.sessions += hour.sessions;
    bucket.amount += hour.amount;
    bucket.marked = bucket.marked || hour.bad != 0 || hour.findings != 0;
  }
  uint64_t mostSessions = 1;
  MoneySum mostMoney = 1;
  for (const Bucket& bucket : buckets) {
    mostSessions = std::max(mostSessions, bucket.sessions);
    mostMoney = std::max(mostMoney, bucket.amount);
  }

  // Shifts along the top, a lane each: the hours from their first record to their last.
  const std::vector<CKTimeline::ShiftRun> shifts = m_timeline.Shifts();
  const int lane = shifts.empty() ? 0 : std::max(2, (kShiftBand - 2) / int(shifts.size()));
  for (size_t i = 0; i < shifts.size(); ++i) {
    const CKTimeline::ShiftRun& run = shifts[i];
    if (run.toHour < from || run.fromHour > to) continue;
    const int left = XOf(std::max(run.fromHour, from));
    const int right = XOf(std::min(run.toHour, to) + 1);
    painter.fillRect(QRect(left, kMargin + int(i) * lane, std::max(1, right - left), lane),
                     QColor(kShiftColours[run.shiftId % std::size(kShiftColours)]));
  }
  // Sessions as bars, money as a line, marks below.
  QPainterPath money;
  for (const Bucket& bucket : buckets) {
    const int left = XOf(bucket.hour);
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
    if (bucket.marked) {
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
  const QColor base = palette().color(QPalette::Base);
  const bool darkLineReads = TextContrast::Ratio(QColor(kMoneyLine), base) >= kLineContrast;
  painter.setPen(QPen(base, 4));
  painter.drawPath(money);
  painter.setPen(QPen(QColor(darkLineReads ? kMoneyLine : kMoneyLineOnDark), 2));
  painter.drawPath(money);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The range's first and last day, and what a bar is.
  painter.setPen(palette().color(QPalette::Text));
  const QRect axis(plot.left(), height() - kMargin - kAxisBand, plot.width(), kAxisBand);
  painter.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter, DateOfHour(from).toString(Qt::ISODate));
  painter.drawText(axis, Qt::AlignRight | Qt::AlignVCenter, DateOfHour(to).toString(Qt::ISODate));
  painter.drawText(
      axis, Qt::AlignHCenter | Qt::AlignVCenter,
      step == 1 ? tr("sessions and money per hour") : tr("sessions and money per day"));

  if (m_dragFrom) {
    const int left = std::min(*m_dragFrom, m_dragTo);
    painter.fillRect(QRect(left, plot.top(), std::abs(m_dragTo - *m_dragFrom), plot.height()),
                     QColor::fromRgba(kDragShade));
  }
}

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
  m_dragFrom.reset();
  update();
  if (std::abs(to - from) <= kClickSlop) {
    // The first record of the hour nearest the click.
    const int64_t hour = HourAt(to);
    const auto nearest =
        std::min_element(m_hours.begin(), m_hours.end(),
                         [hour](const CKTimeline::Hour& a, const CKTimeline::Hour& b) {
                           return std::llabs(a.hour - hour) < std::llabs(b.hour - hour);
                         });
    if (nearest != m_hours.end() && nearest->firstPosition >= 0)
      emit recordChosen(RecordPos(nearest->firstPosition));
    return;
  }
  emit daysChosen(DateOfHour(HourAt(std::min(from, to))), DateOfHour(HourAt(std::max(from, to))));
}

void CTimelineView::mouseDoubleClickEvent(QMouseEvent*) {
  m_zoom.reset();
  update();
}

void CTimelineView::wheelEvent(QWheelEvent* event) {
  if (m_hours.empty()) return;
  const auto [from, to] = m_zoom.value_or(std::pair{m_firstHour, m_lastHour});
  const int64_t at = HourAt(event->position().toPoint().x());
  const double factor = event->angleDelta().y() > 0 ? 0.5 : 2.0;
  const int64_t span = std::max<int64_t>(6, static_cast<int64_t>(double(to - from + 1) * factor));
  int64_t newFrom = at - static_cast<int64_t>(double(at - from) * factor);
  newFrom = std::max(m_firstHour, newFrom);
  const int64_t newTo = std::min(m_lastHour, newFrom + span - 1);
  if (newTo - newFrom + 1 >= m_lastHour - m_firstHour + 1)
    m_zoom.reset();
  else
    m_zoom = std::pair{newFrom, newTo};
  update();
}
