/*
 * Turns what was typed into the password box into a login level and loads the advanced code that
 * this decision needs. The advanced code is tried first, then the operator password. Loading
 * returns a digest or an empty string, which is what loginLevelForEntry() expects as its
 * advancedCode.
 */
#include "app/OperatorLogin.h"

#include "app/OperatorPassword.h"
#include "app/SystemParams.h"
#include "app/TextFile.h"

#include <QDebug>
#include <QFile>

namespace {

constexpr int kPasswordProtection = 131;
constexpr char kKey[] = "advancedCode";
// The code every installation ships with until it sets its own.
constexpr char kFactoryCode[] = "5728";
constexpr int kHourStampLength = 6; // "MMddhh"

// With protection on, the entry is the code followed by the hour stamp. On 7 June at 14:20 the
// stamp is "060714", so "4711060714" is cut to "4711" and compared.
bool advancedCodeMatches(
    const QString& entered, const QString& advancedCode, bool protection, const QDateTime& now)
{
    if (advancedCode.isEmpty())
        return false;
    QString code = entered;
    if (protection) {
        // An entry of six characters or fewer has no room for a code before the stamp.
        if (entered.size() <= kHourStampLength || !entered.endsWith(now.toString(QStringLiteral("MMddhh"))))
            return false;
        code.chop(kHourStampLength);
    }
    return storedSecretMatches(advancedCode.toLatin1(), code.toLatin1());
}

bool writeCodeFile(const QString& path, const QByteArray& digest)
{
    return textfile::writeAtomically(path,
        "# The advanced login code of this machine, as a digest.\n" + QByteArray(kKey) + '=' + digest + '\n');
}

} // namespace

int loginLevelForEntry(
    const QString& entered, const SystemParams& params, const QString& advancedCode, const QDateTime& now)
{
    if (advancedCodeMatches(entered, advancedCode, params[kPasswordProtection] != 0, now))
        return 2;
    return passwordMatches(params, entered) ? 1 : 0;
}

QString advancedLoginCodeFile()
{
    return QStringLiteral("./login.ini");
}

QString loadAdvancedLoginCode(const QString& path)
{
    QByteArray value = kFactoryCode;
    bool found = false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            // Splits at the first '=' only, since the base64 parts of a digest may end in '='
            // themselves.
            const int equals = line.indexOf('=');
            if (equals < 0 || line.left(equals).trimmed() != kKey)
                continue;
            // The loop reads on, so the last matching line wins.
            value = line.mid(equals + 1).trimmed();
            found = true;
        }
        file.close();
    }
    // An empty value counts only if the line was found; it is kept as it is, not replaced by a
    // digest.
    if (found && (value.isEmpty() || isHashedOperatorPassword(value)))
        return QString::fromLatin1(value);
    const QByteArray digest = hashOperatorPassword(value);
    if (!writeCodeFile(path, digest))
        qWarning() << "advanced login code: cannot write" << path;
    return QString::fromLatin1(digest);
}
