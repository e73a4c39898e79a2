/*
 * Connects the frame's search, Go To and filter commands to the log list and shows in the status
 * bar what a filter leaves over. The constructor does the wiring: handlers forward to the view,
 * and the view's signals come back to refresh two labels or show a passing note. The all-lines
 * action and the view keep each other in step through a pair of signals. The amount arrives
 * through a callback, so its label can change later than the count beside it.
 */
#include "ViewCommands.h"

#include <QAction>
#include <QLabel>

#include "CommandTable.h"
#include "ElidingLabel.h"
#include "GoToDlg.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "Money.h"
#include "Numbers.h"
#include "StatusBar.h"

namespace {

using C = CCommandTable;

// Long enough to read a sentence.
constexpr int kNoteMs = 5000;

// The value must not be negative: the cast would turn -1 into a huge count.
QString Grouped(qint64 value) {
  return QString::fromStdString(FormatGrouped(static_cast<uint64_t>(value)));
}

}  // namespace

CViewCommands::CViewCommands(CMainFrame* frame, CLedraView* view)
    : QObject(frame), m_frame(frame), m_view(view) {
  m_frame->SetHandler(C::ID_VIEW_NEXT_PROBLEM, [this] { m_view->SelectNextProblem(true); });
  m_frame->SetHandler(C::ID_VIEW_PREV_PROBLEM, [this] { m_view->SelectNextProblem(false); });
  m_frame->SetHandler(C::ID_EDIT_GOTO, [this] { OnGoTo(); });
  m_frame->SetHandler(C::ID_EDIT_FIND, [this] { m_view->ShowFindBar(); });
  m_frame->SetHandler(C::ID_EDIT_FIND_NEXT, [this] { m_view->FindNext(true); });
  m_frame->SetHandler(C::ID_EDIT_FIND_PREVIOUS, [this] { m_view->FindNext(false); });
  m_frame->SetHandler(C::ID_VIEW_FILTER, [this] { m_view->ShowFilterBar(); });
  m_frame->SetHandler(C::ID_VIEW_CLEAR_FILTER, [this] { m_view->ClearFilter(); });
  // The action and the view each report a change to the other. The loop ends because
  // QAction::setChecked emits no toggled signal when the state is already the one asked for.
  QAction* allLines = m_frame->GetAction(C::ID_VIEW_ALL_LINES);
  allLines->setCheckable(true);
  allLines->setChecked(m_view->IsAllLines());
  // Toggled also when the workspace brings back the choice of the last run, and by Go To.
  connect(allLines, &QAction::toggled, m_view, &CLedraView::SetAllLines);
  connect(m_view, &CLedraView::allLinesChanged, allLines, &QAction::setChecked);
  m_frame->SetHandler(C::ID_VIEW_ALL_LINES,
                      [this, allLines] { m_view->SetAllLines(allLines->isChecked()); });

  m_count = new CElidingLabel(m_frame->GetStatusBar());
  m_amount = new CElidingLabel(m_frame->GetStatusBar());
  m_count->setObjectName(QStringLiteral("FilterCount"));
  m_amount->setObjectName(QStringLiteral("FilterAmount"));
  // Right of the message pane, left of the key indicators.
  m_frame->GetStatusBar()->insertPermanentWidget(1, m_count);
  m_frame->GetStatusBar()->insertPermanentWidget(2, m_amount);
  connect(m_view, &CLedraView::shownRowsChanged, this, &CViewCommands::UpdateFilterSummary);
  connect(m_view, &CLedraView::statusNote, this, &CViewCommands::ShowNote);
  // Gives the labels their first state, so that they are hidden until a filter is on.
  UpdateFilterSummary();
}

QString CViewCommands::CountText(int shown, int total) {
  return tr("%1 of %2 records").arg(Grouped(shown), Grouped(total));
}

// The number and the kind of number live in members, since the dialog is built anew for each call.
// Cancelling returns before they are stored, so the earlier choice stays.
void CViewCommands::OnGoTo() {
  CGoToDlg dialog(m_view, m_frame);
  // The last number asked for stands ready: Enter goes to the next row that carries the Index.
  dialog.SetLineNumberChosen(m_goToLine);
  dialog.SetNumber(m_goToNumber);
  if (dialog.exec() != QDialog::Accepted) return;
  m_goToNumber = dialog.GetNumber();
  m_goToLine = dialog.IsLineNumberChosen();
  if (!dialog.GetNote().isEmpty()) ShowNote(dialog.GetNote());
}

void CViewCommands::UpdateFilterSummary() {
  const bool filtered = m_view->IsFiltered();
  m_count->setVisible(filtered);
  m_amount->setVisible(filtered);
  // Hidden labels keep their old text; it is replaced when a filter is on again.
  if (!filtered || m_view->GetDocument() == nullptr) return;
  // Counted in the records the rows are rows of: one state of the log.
  const auto shownLog = m_view->GetShownLog();
  m_count->setText(CountText(m_view->GetShownCount(), shownLog ? shownLog->GetCount() : 0));
  // The sum is delivered to the callback, which captures this object and formats the money into a
  // local buffer; fromLatin1 copies the characters out before that buffer goes.
  m_view->RequestShownGoodAmount([this](MoneySum total) {
    char amount[kMoneyTextSize];
    const int size = FormatMoney(total, amount);
    m_amount->setText(
        tr("Total amount of good records: %1").arg(QString::fromLatin1(amount, size)));
  });
}

void CViewCommands::ShowNote(const QString& note) {
  m_frame->GetStatusBar()->showMessage(note, kNoteMs);
}
