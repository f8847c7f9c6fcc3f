/*
 * Makes Ed25519 keys, signs a package with the private one and checks a package against a
 * directory of public ones, using OpenSSL for the cryptography and Qt for the files. Signing and
 * verifying both map the package and hand all its bytes to OpenSSL in one call; the signature
 * travels between them as a raw 64-byte file. Keys enter through one reader that rejects other key
 * types, so the code after it can rely on having Ed25519. Failures come back as text: the `error`
 * pointers are written without a null check, so callers must pass a valid one. No state is kept
 * between calls except OpenSSL's error queue, which the helpers empty after a failure.
 */
#include "app/PackageSignature.h"

#include "app/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtDebug>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace packagesignature {

namespace {

constexpr int kSignatureSize = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Takes the oldest queued error, usually the root cause, and drops the rest so that they cannot be
// reported for a later, unrelated failure. Call it right after the failing call.
QString openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown OpenSSL error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// Accepts null, so the result of a failed PEM parse can be passed straight in.
bool isEd25519(const EVP_PKEY* key)
{
    return key && EVP_PKEY_get_id(key) == EVP_PKEY_ED25519;
}

// Returns a null key with `*error` set on failure; a non-null key is Ed25519. `privateKey` selects
// which PEM block is expected, so a public key file is refused where a private key is needed.
Key readKey(const QString& pemFile, bool privateKey, QString* error)
{
    Key key(nullptr, &EVP_PKEY_free);
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = pemFile + QStringLiteral(": ") + file.errorString();
        return key;
    }
    const QByteArray pem = file.readAll();
    // The BIO reads from `pem` without copying it, so `pem` must outlive the parse.
    Bio bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    key.reset(privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!isEd25519(key.get())) {
        *error = pemFile + QStringLiteral(": not an Ed25519 key in PEM form");
        ERR_clear_error();
        // A key that parsed but is of another type, such as RSA, is freed here so that callers
        // need only test for null.
        key.reset();
    }
    return key;
}

// The package's bytes, mapped for as long as the holder lives.
struct MappedFile {
    QFile file;
    const uchar* data = nullptr;
    qint64 size = 0;

    // Leaves `data` null when the file cannot be opened, is empty or cannot be mapped. Callers
    // test `data` alone, so an empty package counts as unreadable and is neither signed nor
    // verified.
    explicit MappedFile(const QString& path)
        : file(path)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        size = file.size();
        data = size > 0 ? file.map(0, size) : nullptr;
    }
};

// The digest argument is null because Ed25519 does its own hashing and takes the whole message in
// one call. OpenSSL returns 1 for a match and 0 or a negative value otherwise, hence the
// comparisons with 1.
bool verifiedBy(EVP_PKEY* key, const QByteArray& signature, const MappedFile& package)
{
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool ok = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), package.data, size_t(package.size))
            == 1;
    // A mismatch is normal while several keys are tried, so its errors must not stay queued.
    ERR_clear_error();
    return ok;
}

bool pemText(EVP_PKEY* key, bool privateKey, QByteArray* pem, QString* error)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    const int written = privateKey
        ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
        : PEM_write_bio_PUBKEY(bio.get(), key);
    if (written != 1) {
        *error = openSslError();
        return false;
    }
    char* data = nullptr;
    // `data` points into the BIO's own buffer; the bytes are copied out before the BIO is freed on
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    *pem = QByteArray(data, int(size));
    return true;
}

QString alreadyThere(const QString& path)
{
    return path + QStringLiteral(": already exists; an existing key is not replaced");
}

// Writes a new private key only where no file is: the complete key is written
// beside it and then linked in, which fails if the name was taken meanwhile, so
// neither an existing key nor a cut-off one is ever left under that name.
bool writeNewPrivateKey(const QString& path, const QByteArray& pem, QString* error)
{
    // The temporary file goes into the target's directory because neither a hard link nor a rename
    // can cross file systems.
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = dir + QStringLiteral(": cannot be made");
        return false;
    }
    QTemporaryFile file(dir + QStringLiteral("/.new-key-XXXXXX"));
    // QTemporaryFile makes the file readable by its owner alone.
    if (!file.open() || file.write(pem) != pem.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        *error = path + QStringLiteral(": cannot be written: ") + file.errorString();
        return false;
    }
    const QByteArray from = QFile::encodeName(file.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    // Saved at once, since the calls below may change errno before the message is built.
    const int linkError = errno;
    if (linkError == EEXIST) {
        *error = alreadyThere(path);
        return false;
    }
    // A file system without hard links (a FAT stick): look, then rename.
    if ((linkError == EPERM || linkError == EOPNOTSUPP) && !QFileInfo(path).exists()
        && !QFileInfo(path).isSymLink()) {
        if (::rename(from.constData(), to.constData()) == 0) {
            // The rename has moved the file away from its temporary name, so there is nothing left
            // to remove. After a successful link, by contrast, automatic removal deletes just the
            // temporary name and the key stays under `path`.
            file.setAutoRemove(false);
            return true;
        }
    }
    *error
        = path + QStringLiteral(": cannot be written: ") + QString::fromLocal8Bit(std::strerror(linkError));
    return false;
}

// Unlike writeNewPrivateKey, this replaces a file already at `path`. QSaveFile collects the bytes
// in a temporary file, so a failure before the commit leaves the old file as it was.
bool writePem(const QString& path, EVP_PKEY* key, bool privateKey, QString* error)
{
    QByteArray pem;
    if (!pemText(key, privateKey, &pem, error))
        return false;
    const char* data = pem.constData();
    const qint64 size = pem.size();
    QSaveFile file(path);
    // A private key is never readable by others, not even for a moment.
    const bool ok = QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && (!privateKey || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        && file.write(data, size) == size && textfile::commit(file);
    if (!ok)
        *error = path + QStringLiteral(": cannot be written: ") + file.errorString();
    return ok;
}

} // namespace

QString signatureFile(const QString& package)
{
    return package + QStringLiteral(".sig");
}

QString trustedKeysDir(const QString& installDir)
{
    return installDir + QStringLiteral("/update-keys");
}

// `ok` stays false on every path but a match. The signature's size and the package's readability
// are checked before any key is loaded.
Verdict verify(const QString& package, const QString& keysDir)
{
    Verdict verdict;
    const QString name = QFileInfo(package).fileName();
    QFile signatureIn(signatureFile(package));
    if (!signatureIn.open(QIODevice::ReadOnly)) {
        verdict.error = name + QStringLiteral(": not signed (no ") + name + QStringLiteral(".sig beside it)");
        return verdict;
    }
    // Asks for one byte more than a signature holds so that an overlong file shows: 64 bytes read
    // is right, 63 is too short and 65 means there is more.
    const QByteArray signature = signatureIn.read(kSignatureSize + 1);
    if (signature.size() != kSignatureSize) {
        verdict.error = name + QStringLiteral(": its signature file is not an Ed25519 signature");
        return verdict;
    }
    const MappedFile mapped(package);
    if (!mapped.data) {
        verdict.error = name + QStringLiteral(": cannot be read: ") + mapped.file.errorString();
        return verdict;
    }
    // Sorted by name, so when several keys would match, the first by name is reported. A missing
    // directory gives an empty list and ends in the "no trusted key" message.
    const QStringList keyFiles
        = QDir(keysDir).entryList({QStringLiteral("*.pem")}, QDir::Files | QDir::Readable, QDir::Name);
    int usable = 0;
    for (const QString& keyFile : keyFiles) {
        QString why;
        const Key key = readKey(QDir(keysDir).filePath(keyFile), false, &why);
        if (!key) {
            // One damaged or foreign .pem file must not keep the remaining keys from being tried.
            qWarning().noquote() << "update: a trusted key is skipped:" << why;
            continue;
        }
        // Counts the keys that loaded, to tell "nothing to check against" from "checked and
        // refused" in the final message.
        ++usable;
        if (verifiedBy(key.get(), signature, mapped)) {
            verdict.ok = true;
            verdict.key = keyFile;
            return verdict;
        }
    }
    verdict.error = usable == 0 ? name + QStringLiteral(": no trusted key is installed in ") + keysDir
                                : name
            + QStringLiteral(": the signature matches no trusted key (the package was changed or "
                             "signed by someone else)");
    return verdict;
}

bool generateKey(const QString& privatePem, QString* error, ExistingKey existing, bool* replaced)
{
    const QFileInfo there(privatePem);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to count
    // that as taken too.
    const bool exists = there.exists() || there.isSymLink();
    if (replaced)
        *replaced = false;
    // Refuses early, before a key is generated. A file that appears after this check is still
    // caught by the link step in writeNewPrivateKey.
    if (exists && existing == ExistingKey::Keep) {
        *error = alreadyThere(privatePem);
        return false;
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
        *error = openSslError();
        return false;
    }
    // Takes ownership of the raw pointer from OpenSSL, so each return below frees the key.
    const Key key(made, &EVP_PKEY_free);
    if (existing == ExistingKey::Replace) {
        if (!writePem(privatePem, key.get(), true, error))
            return false;
        // Set only once the new key is written; a failed replacement reports false.
        if (replaced)
            *replaced = exists;
        return true;
    }
    QByteArray pem;
    return pemText(key.get(), true, &pem, error) && writeNewPrivateKey(privatePem, pem, error);
}

// The public half is derived from the private key file, so no separate public file has to be kept.
// An existing file at `publicPem` is replaced.
bool exportPublicKey(const QString& privatePem, const QString& publicPem, QString* error)
{
    const Key key = readKey(privatePem, true, error);
    return key && writePem(publicPem, key.get(), false, error);
}

bool sign(const QString& package, const QString& privatePem, QString* error)
{
    const Key key = readKey(privatePem, true, error);
    if (!key)
        return false;
    const MappedFile mapped(package);
    if (!mapped.data) {
        *error = package + QStringLiteral(": cannot be read: ") + mapped.file.errorString();
        return false;
    }
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(kSignatureSize, '\0');
    // In and out: the room in the buffer going in, the bytes written coming back. A result other
    // than 64 is treated as a failure, because verify would refuse such a file.
    size_t size = size_t(signature.size());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
               mapped.data, size_t(mapped.size))
            != 1
        || size != size_t(kSignatureSize)) {
        *error = openSslError();
        return false;
    }
    if (!textfile::writeAtomically(signatureFile(package), signature)) {
        *error = signatureFile(package) + QStringLiteral(": cannot be written");
        return false;
    }
    return true;
}

} // namespace packagesignature
