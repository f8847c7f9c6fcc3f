/*
 * Checks the pictures that the artwork catalog describes. An entry is resolved to a path, either a
 * Qt resource or a file below the binary directory, then loaded as a QImage and judged by its size
 * and by how much it shows. The last test works the other way round: it scans source text for
 * picture paths and looks them up in a set of catalog names and aliases. The fixture calls
 * initResources() before the first of its tests, because ":/" paths need it.
 */
#include "resources/Resources.h"
#include "tests/support/TestSupport.h"
#include "tools/artwork/ArtworkCatalog.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString locate(const artwork::Artwork& entry)
{
    if (artwork::isResource(entry))
        return QString::fromLatin1(entry.name);
    return testsupport::binaryDir() + "/" + artwork::relativePath(entry);
}

// Share of pixels that are not fully transparent, and whether they carry more
// than one colour: a blank or single-colour square is a drawing that failed.
struct Coverage {
    double visible = 0;
    bool varied = false;
};

Coverage coverage(const QImage& image)
{
    // A fixed 32-bit format lets the rows below be read as QRgb, whatever format the file was
    // stored in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 visible = 0;
    QRgb first = 0;
    bool haveFirst = false;
    bool varied = false;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Skipped before the colour comparison, so the transparent ground around a
            // single-colour shape does not make it varied.
            if (qAlpha(row[x]) == 0)
                continue;
            ++visible;
            if (!haveFirst) {
                first = row[x];
                haveFirst = true;
            } else if (row[x] != first) {
                varied = true;
            }
        }
    }
    // A null image would divide zero by zero here, so the caller checks isNull() first.
    return {double(visible) / (argb.width() * argb.height()), varied};
}

class Artwork : public testing::Test {
protected:
    static void SetUpTestSuite() { initResources(); }
};

TEST_F(Artwork, EveryPictureLoadsAtItsSizeAndShowsSomething)
{
    ASSERT_FALSE(artwork::catalog().empty());
    for (const artwork::Artwork& entry : artwork::catalog()) {
        SCOPED_TRACE(entry.name);
        const QImage image(locate(entry));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), entry.size);
        const Coverage c = coverage(image);
        // More than 3% must be visible: a 100 x 100 picture needs over 300 such pixels.
        EXPECT_GT(c.visible, 0.03);
        EXPECT_TRUE(c.varied);
    }
}

TEST_F(Artwork, ResourceAliasesLoad)
{
    for (const artwork::Artwork& entry : artwork::catalog()) {
        if (!entry.alias)
            continue;
        SCOPED_TRACE(entry.alias);
        const QImage image(QStringLiteral(":/") + QString::fromLatin1(entry.alias));
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(Artwork, LogoIsAnOpaqueBitmap)
{
    const QString path = testsupport::binaryDir() + "/images/logo.bmp";
    const QByteArray bytes = testsupport::readFile(path);
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_FALSE(QImage(path).hasAlphaChannel());
}

// A picture named anywhere in our sources but missing from the catalog would
// leave a button or background empty on the panel.
TEST_F(Artwork, EveryPictureNamedInTheSourcesIsDrawn)
{
    QSet<QString> known;
    for (const artwork::Artwork& entry : artwork::catalog()) {
        known.insert(QString::fromLatin1(entry.name));
        // Aliases are stored without the ":/" that sources write, while names go in unchanged.
        if (entry.alias)
            known.insert(QStringLiteral(":/") + QString::fromLatin1(entry.alias));
    }

    // The lookbehind rejects a match that starts inside a longer word: in "qrc:/a.png" the colon
    // follows a letter. Paths under ./images/ and ./logo/ match with any extension.
    const QRegularExpression picture(QStringLiteral(
        R"((?<![A-Za-z0-9_])(:/[A-Za-z0-9_./-]+\.(?:png|bmp|jpg)|\./(?:images|logo)/[A-Za-z0-9_.-]+))"));
    const QString root = testsupport::sourceDir();
    // Compared with the start of the path once the root is cut off, hence the leading slashes.
    // "/build" has no closing slash, so it also covers a directory such as /build-debug.
    const QStringList skipped = {"/build", "/.git", "/tests/tools/", "/tools/artwork/"};
    int filesRead = 0;
    QDirIterator it(root, {"*.cpp", "*.h", "*.qss", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (std::any_of(
                skipped.begin(), skipped.end(), [&](const QString& s) { return relative.startsWith(s); }))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++filesRead;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = picture.globalMatch(text);
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            EXPECT_TRUE(known.contains(name)) << relative.toStdString() << " names " << name.toStdString()
                                              << ", which the artwork catalog does not draw";
        }
    }
    // With a wrong root the loop would read nothing and the test would pass without checking a
    // name.
    EXPECT_GT(filesRead, 0);
}

} // namespace
