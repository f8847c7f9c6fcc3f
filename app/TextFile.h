#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// The small text files of the working directory (count.txt, time.txt,
// sysadd.txt). A write goes to a temporary file that replaces the old one in one
// rename, so a power cut leaves either the old or the new content.
namespace textfile {

bool read(const QString& fileName, QByteArray& content);
bool writeAtomically(const QString& fileName, const QByteArray& content);

// Flushes and commits a QSaveFile; on failure nothing replaces the old file.
// QSaveFile::commit alone reports success when only its final flush fails (a
// small file on a full disk) and renames the cut-off file into place.
bool commit(QSaveFile& file);

} // namespace textfile
