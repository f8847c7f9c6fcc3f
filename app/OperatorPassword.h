#pragma once

#include <QByteArray>
#include <QString>

class SystemParams;

// The operator password is kept as a salted PBKDF2-SHA256 digest inside the
// 100-byte password buffer of the parameter block:
//   "pbkdf2-sha256$<iterations>$<salt base64>$<digest base64>"   (89 bytes)
// Files written by older installations hold the password in the clear; such a
// value still logs in and is turned into a digest when the block is loaded.
// Free functions, called from the GUI thread.

// The stored form of `password` (Latin-1 bytes) with a fresh random salt.
QByteArray hashOperatorPassword(const QByteArray& password);

// True when `stored` is a digest made by hashOperatorPassword.
bool isHashedOperatorPassword(const QByteArray& stored);

// True when `entered` is the stored operator password. An empty stored password
// matches only an empty entry (the login box documents that case).
bool passwordMatches(const SystemParams& params, const QString& entered);

// True when `typed` is the secret kept as `stored`: a digest made by
// hashOperatorPassword, or a clear value of an older file. An empty `stored`
// matches nothing. Compares in constant time.
bool storedSecretMatches(const QByteArray& stored, const QByteArray& typed);

// Replaces the stored password by the digest of `password` (as Latin-1).
// An empty password clears the buffer.
void setOperatorPassword(SystemParams& params, const QString& password);

// A clear password found in a loaded block becomes its digest; true if changed.
bool hashClearOperatorPassword(SystemParams& params);
