#pragma once

#include "app/PackageSignature.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <vector>

// Program packages made for a test with the real tar: `files` (relative path →
// content) packed into `archive`, relative to the test's working directory.
// `tarOptions` come before the archive name (e.g. "-czPf" to keep "../" names).
namespace packages {

inline bool runTar(const QStringList& arguments, const QString& directory)
{
    QProcess tar;
    tar.setWorkingDirectory(directory);
    tar.start(QStringLiteral("tar"), arguments);
    return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

inline bool make(const QString& archive, const QMap<QString, QByteArray>& files,
    const QString& tarOptions = QStringLiteral("-czf"))
{
    QTemporaryDir source(QDir::tempPath() + QStringLiteral("/moldmonitor-package-XXXXXX"));
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = source.path() + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    QDir().mkpath(QFileInfo(archive).absolutePath());
    return runTar(
        QStringList{tarOptions, QFileInfo(archive).absoluteFilePath()} + files.keys(), source.path());
}

// The first half of a good package: a copy cut off midway.
inline bool makeTruncated(const QString& archive)
{
    QMap<QString, QByteArray> files;
    // Incompressible content, so half the archive is half the data.
    QByteArray noise(200000, '\0');
    quint32 x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    files.insert(QStringLiteral("moldmonitor"), noise);
    if (!make(archive, files))
        return false;
    QFile file(archive);
    return file.resize(file.size() / 2);
}

// Keys made for this test program: the maker's, which an installation trusts
// once trust() put its public key there, and a stranger's.
struct TestKeys {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/moldmonitor-keys-XXXXXX")};
    QString maker = dir.filePath(QStringLiteral("maker.pem"));
    QString makerPublic = dir.filePath(QStringLiteral("maker-public.pem"));
    QString stranger = dir.filePath(QStringLiteral("stranger.pem"));
    bool ok = false;

    TestKeys()
    {
        QString error;
        ok = packagesignature::generateKey(maker, &error)
            && packagesignature::exportPublicKey(maker, makerPublic, &error)
            && packagesignature::generateKey(stranger, &error);
    }
};

inline const TestKeys& keys()
{
    static const TestKeys made;
    return made;
}

inline bool trust(const QString& installDir)
{
    const QString keysDir = packagesignature::trustedKeysDir(installDir);
    return keys().ok && QDir().mkpath(keysDir)
        && QFile::copy(keys().makerPublic, keysDir + QStringLiteral("/maker.pem"));
}

inline bool sign(const QString& package, const QString& privateKey = keys().maker)
{
    QString error;
    return keys().ok && packagesignature::sign(package, privateKey, &error);
}

inline bool makeSigned(const QString& archive, const QMap<QString, QByteArray>& files)
{
    return make(archive, files) && sign(archive);
}

// Packages no installation may take, each made at `path` (its signature, if
// any, beside it) and otherwise a good package.
struct UnsignedCase {
    const char* what;
    std::function<bool(const QString& path)> make;
};

inline std::vector<UnsignedCase> unsignedCases()
{
    const QMap<QString, QByteArray> files{{QStringLiteral("moldmonitor"), "new program"}};
    return {
        {"no signature", [files](const QString& path) { return make(path, files); }},
        {"a flipped byte",
            [files](const QString& path) {
                if (!makeSigned(path, files))
                    return false;
                QFile file(path);
                if (!file.open(QIODevice::ReadWrite))
                    return false;
                QByteArray bytes = file.readAll();
                bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
                return file.seek(0) && file.write(bytes) == bytes.size();
            }},
        {"the signature of another package",
            [files](const QString& path) {
                const QString other = path + QStringLiteral(".other.tar.gz");
                const bool made = make(path, files)
                    && makeSigned(other, {{QStringLiteral("moldmonitor"), "another program"}})
                    && QFile::rename(other + QStringLiteral(".sig"), path + QStringLiteral(".sig"));
                QFile::remove(other);
                return made;
            }},
        {"signed by an unknown key",
            [files](const QString& path) { return make(path, files) && sign(path, keys().stranger); }},
        {"a signature file that is no signature",
            [files](const QString& path) {
                return make(path, files)
                    && testsupport::writeFile(path + QStringLiteral(".sig"), "-----BEGIN SIGNATURE-----");
            }},
    };
}

} // namespace packages
