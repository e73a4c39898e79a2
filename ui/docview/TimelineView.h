#pragma once

#include <QDate>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "LogPlacesMeta.h"
#include "Timeline.h"

class CKIntegrityReport;
class CKRecordset;

// The log over time, drawn: per hour or per day (as the zoom allows) the sessions as bars and
// the money of the good ones as a line, the shifts as bands along the top, and the hours with
// bad lines or findings marked in red along the bottom. A click chooses the first record of the
// nearest hour; a drag chooses a range of days; the wheel zooms, a double-click shows it all.
//
// Threads: GUI thread only. The records are taken in slices from the event loop (each a few
// milliseconds), so a huge or growing log never holds the window; nothing runs elsewhere.
class CTimelineView : public QWidget {
  Q_OBJECT

 public:
  explicit CTimelineView(QWidget* parent = nullptr);

  /// Shows `log` (none: nothing), or only the records at `positions` (ascending) when given.
  void SetRecords(std::shared_ptr<const CKRecordset> log,
                  std::shared_ptr<const CKIntegrityReport> integrity,
                  std::optional<std::vector<int>> positions, const PlausibleBounds& bounds);
  /// The log grew to `grown` (which shares its records): its new records are taken too (not
  /// while showing chosen positions).
  void RecordsAppended(std::shared_ptr<const CKRecordset> grown);
  /// True while records wait to be taken.
  bool IsBuilding() const { return m_timer.isActive(); }
  const CKTimeline& GetTimeline() const { return m_timeline; }

 signals:
  void recordChosen(RecordPos position);
  void daysChosen(const QDate& from, const QDate& to);
  void built();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void TakeSlice();
  void Refresh();
  QRect PlotArea() const;
  int64_t HourAt(int x) const;
  int XOf(int64_t hour) const;

  std::shared_ptr<const CKRecordset> m_log;
  std::shared_ptr<const CKIntegrityReport> m_integrity;
  std::optional<std::vector<int>> m_positions;
  int m_next = 0;
  CKTimeline m_timeline;
  std::vector<CKTimeline::Hour> m_hours;  // ascending, for painting
  int64_t m_firstHour = 0;
  int64_t m_lastHour = 0;
  std::optional<std::pair<int64_t, int64_t>> m_zoom;  // shown hours, when zoomed in
  std::optional<int> m_dragFrom;
  int m_dragTo = 0;
  QTimer m_timer;
};
