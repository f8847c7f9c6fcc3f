#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Copying, comparing and removing directory trees with our own file operations,
// so the maintenance functions know exactly which file failed. A symbolic link
// is followed (a dangling one is a file that cannot be read). Files are copied
// in chunks; the progress callback runs after every chunk and may keep the
// screen alive. Any thread, but one tree at a time.
namespace filetree {

// Bytes copied so far; returns false to stop the copy.
using Progress = std::function<bool(qint64 bytes)>;
// Before each file is written: the bytes it needs; false stops the copy (a full stick).
using Room = std::function<bool(qint64 bytes)>;

struct CopyResult {
    bool ok = false;
    qint64 bytes = 0; // copied so far
    QString error; // the file that failed and why
};

// A path relative to the copy's source; true leaves it out.
using Skip = std::function<bool(const QString& relative)>;

// Copies `from` (a file or a directory) to `to`, which must not exist yet.
CopyResult copy(const QString& from, const QString& to, const Progress& progress = {}, const Room& room = {},
    const Skip& skip = {});
// `a` and `b` hold the same files with the same content; `difference` names the first that differs.
bool same(const QString& a, const QString& b, QString* difference = nullptr);
// The bytes of all files under `path` (or of the file).
qint64 size(const QString& path);
// Removes a file or a directory with everything in it; true when nothing is left.
bool remove(const QString& path);
// Removes everything inside the directory but keeps the directory.
bool empty(const QString& directory);

} // namespace filetree
