/*
 * Copies, compares, measures and deletes whole file trees. Copying, comparing and measuring each
 * walk recursively from depth 0 over the same sorted listing, and they follow links, so a linked
 * directory is treated as a real one. Deleting takes away a link itself and leaves its target
 * alone. A copy needs a free destination; it stops at the first failure and leaves what it has
 * already written in place.
 */
#include "settings/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace filetree {

namespace {

// Files are read in pieces of 1048576 bytes, so memory use doesn't grow with file size.
constexpr qint64 kChunk = 1 << 20;
// Deeper than any installation goes; stops a link that points back up.
constexpr int kMaxDepth = 32;

QFileInfoList entries(const QString& directory)
{
    // Hidden and System bring in dot files and, on Unix, broken links, so a copy fails on those
    // instead of silently losing them. The name order lets sameTree pair entries by index.
    return QDir(directory).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Holds the state of one copy: the running result and references to the caller's callbacks, which
// must outlive it.
class Copier {
public:
    Copier(const Progress& progress, const Room& room, const Skip& skip)
        : progress_(progress)
        , room_(room)
        , skip_(skip)
    { }

    bool copy(const QFileInfo& from, const QString& to, int depth, const QString& relative = QString())
    {
        if (depth > kMaxDepth)
            return fail(from.filePath(), QStringLiteral("too deeply nested (a link loop?)"));
        // The top itself is never offered to skip_. Entries below it go by their path from the
        // top, such as "a/b", and a skipped directory is not entered.
        if (skip_ && !relative.isEmpty() && skip_(relative))
            return true;
        if (from.isDir()) {
            if (!QDir().mkpath(to))
                return fail(to, QStringLiteral("cannot make the directory"));
            for (const QFileInfo& entry : entries(from.filePath()))
                if (!copy(entry, to + QLatin1Char('/') + entry.fileName(), depth + 1,
                        relative.isEmpty() ? entry.fileName()
                                           : relative + QLatin1Char('/') + entry.fileName()))
                    return false;
            return true;
        }
        return copyFile(from, to);
    }

    CopyResult result;

private:
    bool fail(const QString& path, const QString& why)
    {
        result.error = path + QStringLiteral(": ") + why;
        return false;
    }

    bool copyFile(const QFileInfo& from, const QString& to)
    {
        QFile in(from.filePath());
        if (!in.open(QIODevice::ReadOnly))
            return fail(from.filePath(), in.errorString());
        // Asked with the full size before the target is opened, so a refusal leaves no empty file
        // behind.
        if (room_ && !room_(in.size()))
            return fail(to, QStringLiteral("no room left"));
        QFile out(to);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(to, out.errorString());
        QByteArray chunk;
        while (!in.atEnd()) {
            chunk = in.read(kChunk);
            if (chunk.isEmpty() && in.error() != QFile::NoError)
                return fail(from.filePath(), in.errorString());
            if (out.write(chunk) != chunk.size())
                return fail(to, out.errorString());
            // The count runs on over all files of the copy. A first file of 2.5 MiB reports
            // 1048576, 2097152 and 2621440; an empty file reports nothing.
            result.bytes += chunk.size();
            if (progress_ && !progress_(result.bytes))
                return fail(to, QStringLiteral("stopped"));
        }
        // Writes are buffered, so a full disk may show only here; close() ignores errors from its
        // own flush.
        if (!out.flush())
            return fail(to, out.errorString());
        out.close();
        if (out.error() != QFile::NoError)
            return fail(to, out.errorString());
        // A file the installation marks executable (the program itself) stays so.
        out.setPermissions(in.permissions());
        return true;
    }

    const Progress& progress_;
    const Room& room_;
    const Skip& skip_;
};

bool sameFile(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        // Sizes already match and data remains, so an empty read means a failure and counts as
        // different.
        if (ca.isEmpty() || ca != fb.read(kChunk))
            return false;
    }
    return fb.atEnd();
}

bool sameTree(const QFileInfo& a, const QFileInfo& b, QString* difference, int depth)
{
    // Always returns false, so a caller can record the path and give up in one statement.
    auto differ = [difference](const QString& path) {
        if (difference)
            *difference = path;
        return false;
    };
    if (depth > kMaxDepth || a.isDir() != b.isDir())
        return differ(b.filePath());
    if (!a.isDir())
        return sameFile(a.filePath(), b.filePath()) || differ(b.filePath());
    const QFileInfoList left = entries(a.filePath());
    const QFileInfoList right = entries(b.filePath());
    if (left.size() != right.size())
        return differ(b.filePath());
    for (int i = 0; i < left.size(); ++i) {
        // With x, y on the left and x, z on the right, the reported path is the right side's z.
        if (left.at(i).fileName() != right.at(i).fileName())
            return differ(right.at(i).filePath());
        if (!sameTree(left.at(i), right.at(i), difference, depth + 1))
            return false;
    }
    return true;
}

qint64 treeSize(const QFileInfo& info, int depth)
{
    if (depth > kMaxDepth)
        return 0;
    if (!info.isDir())
        return info.size();
    qint64 bytes = 0;
    for (const QFileInfo& entry : entries(info.filePath()))
        bytes += treeSize(entry, depth + 1);
    return bytes;
}

} // namespace

CopyResult copy(
    const QString& from, const QString& to, const Progress& progress, const Room& room, const Skip& skip)
{
    Copier copier(progress, room, skip);
    const QFileInfo source(from);
    // exists() follows links and is false for a broken one, hence the second test.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        copier.result.error = to + QStringLiteral(": already exists");
        return copier.result;
    }
    if (!source.exists() && !source.isSymLink()) {
        copier.result.error = from + QStringLiteral(": does not exist");
        return copier.result;
    }
    copier.result.ok = copier.copy(source, to, 0);
    return copier.result;
}

bool same(const QString& a, const QString& b, QString* difference)
{
    const QFileInfo left(a);
    const QFileInfo right(b);
    if (!left.exists() || !right.exists()) {
        if (difference)
            *difference = left.exists() ? b : a;
        return false;
    }
    return sameTree(left, right, difference, 0);
}

qint64 size(const QString& path)
{
    return treeSize(QFileInfo(path), 0);
}

bool remove(const QString& path)
{
    const QFileInfo info(path);
    // Links are tested first, so one to a directory never reaches removeRecursively.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(path);
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

bool empty(const QString& directory)
{
    bool ok = true;
    // remove() stands before ok, so one failure doesn't keep the remaining entries from being
    // deleted.
    for (const QFileInfo& entry : entries(directory))
        ok = remove(entry.filePath()) && ok;
    return ok;
}

} // namespace filetree
