/*
 * Shows the problem rows as a flat list, keeps them in step with the document and turns a double
 * click or Enter into a request to go somewhere. SetDocument connects to the document's updates
 * and refreshes at once; OnUpdate hands the current report and changes to the model. Choose reads
 * two roles of the row to decide which signal to emit.
 */
#include "ProblemsView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "LedraDoc.h"
#include "ProblemsModel.h"

namespace {

constexpr int kColumnWidths[] = {80, 80, 130};

}  // namespace

CProblemsView::CProblemsView(QWidget* parent)
    : QTreeView(parent), m_model(new CProblemsModel(this)) {
  setObjectName(QStringLiteral("problems"));
  setModel(m_model);
  setRootIsDecorated(false);
  setUniformRowHeights(true);  // a damaged log may have a finding per line
  setAlternatingRowColors(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The header gets its sections from the model, so this must follow setModel. The fourth column
  // has no width here because it stretches.
  for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
    setColumnWidth(column, kColumnWidths[column]);
  header()->setStretchLastSection(true);
  connect(this, &QAbstractItemView::doubleClicked, this, &CProblemsView::Choose);
}

void CProblemsView::SetDocument(CLedraDoc* document) {
  // Without this, a document bound earlier would go on refreshing the list.
  if (m_document) disconnect(m_document, nullptr, this, nullptr);
  m_document = document;
  if (m_document) connect(m_document, &CDocument::updated, this, &CProblemsView::OnUpdate);
  OnUpdate(CDocument::kHintInitialUpdate);
}

void CProblemsView::OnUpdate(int hint) {
  // Added rows leave the report as it is until it is made anew (kHintIntegrityChanged).
  if (hint == CDocument::kHintRowsAppended) return;
  const bool releasing = m_document == nullptr;
  // The report of a grown log keeps the findings before in their places: so do the selection
  // and the scroll position.
  const bool grown = hint == CDocument::kHintIntegrityChanged;
  // Row and scroll position are read before Attach, because the model reset there clears them.
  const int current = grown ? currentIndex().row() : -1;
  const int top = verticalScrollBar()->value();
  m_model->Attach(releasing ? nullptr : m_document->GetIntegrityShared(),
                  releasing ? nullptr : m_document->GetLineChanges());
  if (!grown) return;
  if (current >= 0 && current < m_model->rowCount()) setCurrentIndex(m_model->index(current, 0));
  verticalScrollBar()->setValue(top);
}

void CProblemsView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid()) {
    Choose(currentIndex());
    // The key is used up here, so the base class does not act on it as well.
    return;
  }
  QTreeView::keyPressEvent(event);
}

void CProblemsView::Choose(const QModelIndex& index) {
  if (!index.isValid()) return;
  const RecordPos position(index.data(CProblemsModel::kPositionRole).toInt());
  // The line is tested first, since such a row also carries a position, that of the nearest
  // record.
  if (const FileLine line(index.data(CProblemsModel::kOtherLineRole).toULongLong());
      !line.IsNone()) {
    emit lineChosen(line, position);
    return;
  }
  emit recordChosen(position);
}
