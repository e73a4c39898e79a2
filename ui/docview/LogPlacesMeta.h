#pragma once

#include <QMetaType>

#include "LogPlaces.h"

// Places travel in signals, queued ones too, and in QVariants under their own names.
Q_DECLARE_METATYPE(ShownRow)
Q_DECLARE_METATYPE(RecordPos)
Q_DECLARE_METATYPE(FileLine)
