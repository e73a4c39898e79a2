/*
 * Copies the file dialog's settings group into a temporary folder, runs the step against it, and
 * copies the group back.
 */
#include "FileDialogSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The organisation and group under which the toolkit's file dialog keeps its state.
const QString kToolkitOrganization = QStringLiteral("QtProject");
const QString kGroup = QStringLiteral("FileDialog");

void CopyGroup(QSettings& from, QSettings& to) {
  from.beginGroup(kGroup);
  // Removing the old group first keeps keys that the source no longer has from surviving in the
  // target.
  to.remove(kGroup);
  to.beginGroup(kGroup);
  for (const QString& key : from.allKeys()) to.setValue(key, from.value(key));
  to.endGroup();
  from.endGroup();
}

}  // namespace

void FileDialogSettings::Run(const std::function<void()>& step) {
  QTemporaryDir folder;
  if (!folder.isValid()) {
    step();
    return;
  }
  const QString userFolder =
      QFileInfo(
          QSettings(QSettings::NativeFormat, QSettings::UserScope, kToolkitOrganization).fileName())
          .absolutePath();
  const QString privateFile =
      QFileInfo(folder.path(), kToolkitOrganization + QStringLiteral(".conf")).filePath();
  {
    // The scope ends before the step runs, because a QSettings object writes its pending changes
    // when it is destroyed.
    QSettings own;
    QSettings dialogs(privateFile, QSettings::IniFormat);
    CopyGroup(own, dialogs);
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  step();
  // Restored before the program's own settings are opened below, since setPath affects only
  // QSettings objects created after it.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder);
  {
    QSettings dialogs(privateFile, QSettings::IniFormat);
    QSettings own;
    CopyGroup(dialogs, own);
  }
}
