#pragma once

#include <QByteArray>
#include <QString>

// A file name travels through the program as a QString that keeps every byte the user gave:
// valid UTF-8 decodes as text, and every other byte b becomes the lone code unit U+DC00 + b.
// Turned back into bytes it is exactly the name the system knows, so a name that is no UTF-8
// still opens.
QString FileNameFromBytes(const QByteArray& bytes);
QByteArray FileNameToBytes(const QString& name);
/// The name for a message, with control characters and undecodable bytes escaped.
QString PrintableFileName(const QString& name);
