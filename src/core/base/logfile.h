#pragma once

#include "core/base/result.h"

#include <QString>

// Every warning and error the program meets, in a small file in the data folder, so
// that what went wrong on an office computer can be read afterwards.
namespace LogFile {

// Sends Qt's warnings, errors and fatal messages to `path` as well as to the console.
// The file is kept under maxBytes: when a line would pass it, the file becomes
// path.1 (path.1 becomes path.2, and so on up to `kept` old files). Fails as Io
// when the file cannot be opened; the console still hears every message.
Result<void> install(const QString &path, qint64 maxBytes = 512 * 1024, int kept = 3);
// Back to the console only; the file is closed.
void uninstall();
// The file messages go to; empty when none.
QString path();

} // namespace LogFile
