#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

#include "ExportText.h"

/// `text` as a field of tab-separated text on the clipboard: the export's rule (TsvField).
inline QString TsvFieldText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return QString::fromStdString(TsvField(std::string_view(utf8.constData(), size_t(utf8.size()))));
}
