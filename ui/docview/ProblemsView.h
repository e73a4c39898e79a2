#pragma once

#include <QTreeView>

#include "LogPlacesMeta.h"

class CLedraDoc;
class CProblemsModel;

// The list of the Problems window: every record whose line check failed and every finding of the
// document's integrity scan, with its line, Index and text. A double click or Enter on a row asks
// for its record (or the record nearest to a gap) through recordChosen, and for a line that is no
// record (a skipped line, a text line) through lineChosen.
class CProblemsView : public QTreeView {
  Q_OBJECT

 public:
  explicit CProblemsView(QWidget* parent = nullptr);

  /// Binds the list to its document; it then follows every update of the document.
  void SetDocument(CLedraDoc* document);
  CProblemsModel* GetModel() const { return m_model; }

 signals:
  /// `position`: the record to select; none for a finding about the whole file.
  void recordChosen(RecordPos position);
  /// Physical line `line` holds no record; `nearest` is the record nearest to it.
  void lineChosen(FileLine line, RecordPos nearest);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnUpdate(int hint);
  void Choose(const QModelIndex& index);

  CLedraDoc* m_document = nullptr;
  CProblemsModel* m_model = nullptr;
};
