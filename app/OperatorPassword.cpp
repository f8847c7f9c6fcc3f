/*
 * Derives, parses and compares the stored form of secrets, for the operator password and for any
 * other secret kept the same way. A stored digest carries its own iteration count and salt, so
 * checking an entry means parsing the digest, deriving again with those values and comparing the
 * results. A stored value that does not parse as a digest is compared as clear text.
 */
#include "app/OperatorPassword.h"

#include "app/SystemParams.h"

#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

namespace {

// Lengths add up to 13 + 5 + 24 + 44 characters plus three '$', which is 89. Longer values here
// must still fit the 100-byte password buffer.
constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
constexpr int kMaxIterations = 10000000; // refuse absurd counts from a damaged file

// PBKDF2 with HMAC-SHA256, one block (the digest is exactly one block long).
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // PBKDF2 appends the block number to the salt as four big-endian bytes; the only block is
    // number 1.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray digest = u;
    // Starts at 1 because the first round is already done above. Each round feeds on the previous
    // result and is folded into the digest by XOR.
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < digest.size(); ++k)
            digest[k] = static_cast<char>(digest[k] ^ u[k]);
    }
    return digest;
}

// Same length or not, every byte is looked at, so timing tells nothing.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    // Different lengths leave a bit set here (4 and 5 give 1), so a matching prefix alone cannot
    // pass.
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    const int n = qMin(a.size(), b.size());
    for (int i = 0; i < n; ++i)
        diff |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

struct ParsedDigest {
    int iterations = 0;
    QByteArray salt;
    QByteArray digest;
};

bool parse(const QByteArray& stored, ParsedDigest& out)
{
    // '$' is not in the base64 alphabet, so a digest splits into exactly four parts.
    const QList<QByteArray> parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < 1 || out.iterations > kMaxIterations)
        return false;
    out.salt = QByteArray::fromBase64(parts[2]);
    out.digest = QByteArray::fromBase64(parts[3]);
    return !out.salt.isEmpty() && out.digest.size() == kDigestBytes;
}

// Writes the iteration count into the result, so digests made with another count still verify
// after kIterations changes.
QByteArray hashWith(const QByteArray& password, const QByteArray& salt, int iterations)
{
    return QByteArray(kScheme) + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$'
        + pbkdf2Sha256(password, salt, iterations).toBase64();
}

} // namespace

QByteArray hashOperatorPassword(const QByteArray& password)
{
    std::array<quint32, kSaltBytes / 4> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), kSaltBytes);
    return hashWith(password, salt, kIterations);
}

bool isHashedOperatorPassword(const QByteArray& stored)
{
    ParsedDigest parsed;
    return parse(stored, parsed);
}

bool passwordMatches(const SystemParams& params, const QString& entered)
{
    const QByteArray stored = params.password();
    // Handled here because storedSecretMatches() refuses every entry when nothing is stored.
    if (stored.isEmpty())
        return entered.isEmpty();
    return storedSecretMatches(stored, entered.toLatin1());
}

bool storedSecretMatches(const QByteArray& stored, const QByteArray& typed)
{
    if (stored.isEmpty())
        return false;
    ParsedDigest parsed;
    if (parse(stored, parsed))
        return equalInConstantTime(pbkdf2Sha256(typed, parsed.salt, parsed.iterations), parsed.digest);
    return equalInConstantTime(typed, stored); // clear value of an older file
}

void setOperatorPassword(SystemParams& params, const QString& password)
{
    const QByteArray clear = password.toLatin1();
    params.setPassword(clear.isEmpty() ? QByteArray() : hashOperatorPassword(clear));
}

bool hashClearOperatorPassword(SystemParams& params)
{
    const QByteArray stored = params.password();
    // A digest must not be hashed again, or the password would stop matching after the next load.
    if (stored.isEmpty() || isHashedOperatorPassword(stored))
        return false;
    return params.setPassword(hashOperatorPassword(stored));
}
