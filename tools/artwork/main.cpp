// Draws every picture of the monitor (see ArtworkCatalog) at build time.
//   artwork --files DIR --resources DIR
// writes the "./images" and "./logo" files under --files (the build tree root,
// mirroring the installation) and the ":/" pictures plus artwork.qrc under
// --resources, ready for rcc.
#include "tools/artwork/ArtworkCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Creates missing directories first, since QSaveFile does not. The data goes to a temporary file
// that replaces the target only at commit(), so a failed save leaves an existing picture
// untouched.
bool writeImage(const QImage& image, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Saving to a device gives QImage no file name to take the format from, so it is named here.
    // The match is case-sensitive, and anything but ".bmp" becomes PNG.
    const char* format = path.endsWith(QLatin1String(".bmp")) ? "BMP" : "PNG";
    return image.save(&file, format) && file.commit();
}

bool writeQrc(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const artwork::Artwork& entry : artwork::catalog()) {
        if (!artwork::isResource(entry))
            continue;
        out << "  <file>" << artwork::relativePath(entry) << "</file>\n";
        // An aliased picture is listed twice, so it can be opened by its relative path and by its
        // alias.
        if (entry.alias)
            out << "  <file alias=\"" << entry.alias << "\">" << artwork::relativePath(entry) << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    // The stream buffers its text; it must reach the file before commit() or the list would be cut
    // short.
    out.flush();
    return file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts need it
    QString filesDir;
    QString resourcesDir;
    const QStringList args = app.arguments();
    // Arguments are read in pairs: a flag without a value at the end is ignored, unknown pairs are
    // skipped, and a repeated flag takes its last value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--files"))
            filesDir = args[i + 1];
        else if (args[i] == QLatin1String("--resources"))
            resourcesDir = args[i + 1];
    }
    if (filesDir.isEmpty() || resourcesDir.isEmpty()) {
        std::fprintf(stderr, "usage: artwork --files DIR --resources DIR\n");
        return 2;
    }

    // A failed picture does not stop the run, so one build shows every path that cannot be
    // written. The exit code is 1 after any failure and 2 for wrong usage.
    int failures = 0;
    for (const artwork::Artwork& entry : artwork::catalog()) {
        const QString dir = artwork::isResource(entry) ? resourcesDir : filesDir;
        const QString path = QDir(dir).filePath(artwork::relativePath(entry));
        if (!writeImage(artwork::render(entry), path)) {
            std::fprintf(stderr, "artwork: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    if (!writeQrc(QDir(resourcesDir).filePath(QStringLiteral("artwork.qrc")))) {
        std::fprintf(stderr, "artwork: cannot write the resource list\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
