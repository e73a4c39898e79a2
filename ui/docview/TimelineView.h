#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "BackgroundJob.h"
#include "LogPlacesMeta.h"
#include "Timeline.h"

class CKIntegrityReport;
class CKRecordset;

// The log over time, drawn: per hour or per day (as the zoom allows) the sessions as bars and
// the money of the good ones as a line, the shifts as bands along the top, and the hours with
// bad lines or findings marked in red along the bottom. A click chooses the first record of the
// nearest hour; a drag chooses a range of days; the wheel or + and - zoom, the arrow keys move
// along, a double-click or Home shows it all. Under the chart an hour or day axis with its dates,
// beside it the scale of the sessions (left) and of the money (right), the lanes of the shifts
// labelled; a bar's tooltip tells its figures.
//
// Threads: the hours are made by a CBackgroundJob of the view's own, from the records and
// positions it holds, never on the GUI thread; painting reads the hours it was given. Records
// appended to the same rows are added to the hours of the records before them, kept from the
// last job, instead of taking all again; a growth while the job runs waits for it and is taken
// in after it. The findings are counted anew each time, as the report changes as it is scanned.
class CTimelineView : public QWidget {
  Q_OBJECT

 public:
  explicit CTimelineView(QWidget* parent = nullptr);

  /// Shows `log` (none: nothing), or only the records at `positions` (ascending) when given.
  void SetRecords(std::shared_ptr<const CKRecordset> log,
                  std::shared_ptr<const CKIntegrityReport> integrity,
                  std::optional<std::vector<int>> positions, const PlausibleBounds& bounds);
  /// The same records grown to `grown` (which shares them), or a newer report of them: only the
  /// appended records are taken, to the hours of those before. `positions` as for SetRecords,
  /// grown by rows of appended records.
  void Grow(std::shared_ptr<const CKRecordset> grown,
            std::shared_ptr<const CKIntegrityReport> integrity,
            std::optional<std::vector<int>> positions);
  /// True while records wait to be taken.
  bool IsBuilding() const { return m_job.IsRunning(); }
  const CKTimeline& GetTimeline() const { return m_timeline; }
  /// Shows all hours again: for a new log, whose hours the old zoom would miss.
  void ResetZoom();
  bool IsZoomed() const { return m_zoom.has_value(); }

  /// The texts painted around the chart (axis, scales, lanes), as the current size lays them out.
  QStringList LabelTexts() const;
  /// What the tooltip at `at` tells: the figures of the bar there; empty off the bars.
  QString ToolTipAt(const QPoint& at) const;
  /// Where the bars and the money line are drawn.
  QRect PlotArea() const;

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
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The hours of the records before the ended count of the log (those no append changes),
  // without findings.
  struct Ended {
    std::shared_ptr<const CKTimeline> timeline;
    int count = 0;
  };
  // A bar: an hour, or a day from midnight.
  struct Bucket {
    int64_t hour = 0;
    uint64_t sessions = 0;
    MoneySum amount = 0;
    uint64_t bad = 0;
    uint64_t findings = 0;
  };
  struct Label {
    QRect rect;
    QString text;
    int flags = 0;
    bool money = false;  // in the money line's colour
  };
  void Start();
  void Refresh();
  std::pair<int64_t, int64_t> Shown() const;
  int64_t Step() const;
  std::vector<Bucket> ShownBuckets() const;
  std::vector<Label> Labels(const std::vector<Bucket>& buckets) const;
  int LaneHeight() const;
  int64_t HourAt(int x) const;
  int XOf(int64_t hour) const;
  void ZoomBy(double factor, int64_t at);
  void PanBy(int64_t hours);

  std::shared_ptr<const CKRecordset> m_log;
  std::shared_ptr<const CKIntegrityReport> m_integrity;
  std::optional<std::vector<int>> m_positions;
  PlausibleBounds m_bounds;
  Ended m_ended;
  CBackgroundJob m_job;
  bool m_again = false;  // grown while the job ran
  CKTimeline m_timeline;
  std::vector<CKTimeline::Hour> m_hours;  // ascending, for painting
  int64_t m_firstHour = 0;
  int64_t m_lastHour = 0;
  std::vector<CKTimeline::ShiftRun> m_shifts;
  MoneySum m_allMoney = 0;  // of all hours: no scale label is wider than its text
  std::optional<std::pair<int64_t, int64_t>> m_zoom;  // shown hours, when zoomed in
  std::optional<int> m_dragFrom;
  int m_dragTo = 0;
};
