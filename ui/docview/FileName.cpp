/*
 * Converts file names between the system's bytes and QString without loss, by way of lone low
 * surrogates for bytes that are not UTF-8. The printable form goes back to bytes first, so it
 * works on the real name.
 */
#include "FileName.h"

#include <string_view>

#include "FileNames.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

}  // namespace

QString FileNameFromBytes(const QByteArray& bytes) {
  QString name;
  name.reserve(bytes.size());
  std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
  while (!rest.empty()) {
    char32_t codePoint = 0;
    const size_t length = Utf8SequenceAt(rest, codePoint);
    if (length == 0) {
      // Byte 0xE9 outside a valid sequence becomes U+DCE9; only this one byte is consumed, and
      // decoding resumes at the next.
      name.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(rest[0]))));
      rest.remove_prefix(1);
    } else {
      name.append(QString::fromUcs4(&codePoint, 1));
      rest.remove_prefix(length);
    }
  }
  return name;
}

QByteArray FileNameToBytes(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  qsizetype start = 0;  // of the run of text not yet converted
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i].unicode();
    // A real pair is skipped whole: U+1F4E9 is D83D DCE9, and its second half would otherwise be
    // taken for the escaped byte 0xE9.
    const bool pair = QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
                      QChar::isLowSurrogate(name[i + 1].unicode());
    if (pair) {
      ++i;
      continue;
    }
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      // The text before the escape is converted first, to keep the order of the bytes.
      bytes += QStringView(name).mid(start, i - start).toUtf8();
      bytes += static_cast<char>(unit - kEscapeBase);
      start = i + 1;
    }
  }
  bytes += QStringView(name).mid(start).toUtf8();
  return bytes;
}

QString PrintableFileName(const QString& name) {
  const QByteArray bytes = FileNameToBytes(name);
  return QString::fromStdString(
      PrintableFileName(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}
