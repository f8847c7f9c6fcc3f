#pragma once

#include <QString>

// Who made a program package: a detached Ed25519 signature beside it,
// "<package>.sig", the 64 raw signature bytes over the package's bytes (what
// `openssl pkeyutl -sign -rawin` writes too). The installation trusts the public
// keys in its update-keys/ directory (PEM, one per *.pem file); the private key
// stays with whoever builds the monitor. OpenSSL does the cryptography.
namespace packagesignature {

QString signatureFile(const QString& package);
QString trustedKeysDir(const QString& installDir);

struct Verdict {
    bool ok = false;
    QString error; // why not, for the log and the operator
    QString key; // the trusted key file that verified it
};

// The package's signature verified by one of the keys in `keysDir`. The package
// is mapped, not read into memory.
Verdict verify(const QString& package, const QString& keysDir);

// What keygen does when `privatePem` already exists. A private key is never
// replaced unless asked: every package it signed verifies only with its public key.
enum class ExistingKey { Keep, Replace };

// For the signing tool and the tests: a new private key (a file only its owner
// can read), its public key for update-keys/, and the signature of a package
// written beside it. With ExistingKey::Keep an existing file (key or not) is
// left as it is and the call fails; `*replaced` (if given) says whether a file
// was there and replaced.
bool generateKey(const QString& privatePem, QString* error, ExistingKey existing = ExistingKey::Keep,
    bool* replaced = nullptr);
bool exportPublicKey(const QString& privatePem, const QString& publicPem, QString* error);
bool sign(const QString& package, const QString& privatePem, QString* error);

} // namespace packagesignature
