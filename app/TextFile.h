#pragma once

#include <QByteArray>
#include <QString>

// The small text files of the working directory (count.txt, time.txt,
// sysadd.txt). A write goes to a temporary file that replaces the old one in one
// rename, so a power cut leaves either the old or the new content.
namespace textfile {

bool read(const QString& fileName, QByteArray& content);
bool writeAtomically(const QString& fileName, const QByteArray& content);

} // namespace textfile
