// signpackage: makes the signing key of program packages and signs them.
//   signpackage keygen [--replace] <private.pem>  a new Ed25519 key (owner-only file);
//                                                 an existing file is kept unless
//                                                 --replace is given
//   signpackage public <private.pem> <public.pem> its public key, for update-keys/
//   signpackage sign <private.pem> <package>...   writes <package>.sig beside each
//   signpackage verify <keys-dir> <package>...    as the monitor checks them
// The private key stays with whoever builds the monitor; an installation only
// carries public keys.
#include "app/PackageSignature.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: signpackage keygen [--replace] <private.pem>\n"
               "       signpackage public <private.pem> <public.pem>\n"
               "       signpackage sign <private.pem> <package>...\n"
               "       signpackage verify <keys-dir> <package>...\n",
        stderr);
    return 2;
}

int failed(const QString& error)
{
    std::fprintf(stderr, "signpackage: %s\n", qUtf8Printable(error));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args.at(0);
    QString error;
    if (command == QLatin1String("keygen") && args.size() == 2)
        return packagesignature::generateKey(args.at(1), &error)
            ? 0
            : failed(error + QStringLiteral(" (keygen --replace makes a new key in its place)"));
    if (command == QLatin1String("keygen") && args.size() == 3 && args.at(1) == QLatin1String("--replace")) {
        bool replaced = false;
        if (!packagesignature::generateKey(
                args.at(2), &error, packagesignature::ExistingKey::Replace, &replaced))
            return failed(error);
        if (replaced)
            std::fprintf(stderr,
                "signpackage: replaced the key in %s; what the old key signed verifies only where its "
                "public key is still trusted\n",
                qUtf8Printable(args.at(2)));
        return 0;
    }
    if (command == QLatin1String("public") && args.size() == 3)
        return packagesignature::exportPublicKey(args.at(1), args.at(2), &error) ? 0 : failed(error);
    if (command == QLatin1String("sign") && args.size() >= 3) {
        for (const QString& package : args.mid(2))
            if (!packagesignature::sign(package, args.at(1), &error))
                return failed(error);
        return 0;
    }
    if (command == QLatin1String("verify") && args.size() >= 3) {
        int code = 0;
        for (const QString& package : args.mid(2)) {
            const packagesignature::Verdict verdict = packagesignature::verify(package, args.at(1));
            if (verdict.ok)
                std::printf("%s: signed by %s\n", qUtf8Printable(package), qUtf8Printable(verdict.key));
            else
                code = failed(verdict.error);
        }
        return code;
    }
    return usage();
}
