#pragma once

#include <QScrollArea>

#include "ImageList.h"
#include "KCodePage.h"
#include "KListCtrl.h"

class CLedraDoc;
class CLogListModel;

// The one view of the main window: the 28-column log list, always covering the view. Its own
// scroll bars appear only below 100 x 100 pixels; the list scrolls itself.
class CLedraView : public QScrollArea {
  Q_OBJECT

 public:
  explicit CLedraView(QWidget* parent = nullptr);
  ~CLedraView() override;

  /// Binds the view to its document; the view then rebuilds on every update of the document.
  void SetDocument(CLedraDoc* document);
  CLedraDoc* GetDocument() const { return m_document; }

  void OnInitialUpdate();
  void OnUpdate(int hint);

  /// Code page that log texts are decoded with for display (Windows-1252 by default).
  void SetCodePage(const CKCodePage& codePage);
  const CKCodePage& GetCodePage() const;

  CKListCtrl& GetListCtrl() { return m_listCtrl; }

 private:
  CLedraDoc* m_document = nullptr;
  CKListCtrl m_listCtrl;
  CImageList m_imageList;
  CLogListModel* m_model = nullptr;
};
