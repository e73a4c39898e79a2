#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "LineBuilder.h"

// A record line with the given index and status (0 good, 1 wrong length field, 2 wrong
// checksum); `name` goes into the member name field.
inline std::string FixtureLine(int index, int status = 0, const std::string& name = "Ann Lee") {
  auto values = PlainValues();
  values[0] = std::to_string(index);
  values[19] = name;
  std::string line = MakeLine(values);
  if (status == 1) line.replace(1, 6, "000001");
  if (status == 2)
    line.replace(line.size() - 4, 3, line.compare(line.size() - 4, 3, "000") == 0 ? "001" : "000");
  return line + "\r\n";
}

inline void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}
