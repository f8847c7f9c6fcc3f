/*
 * Checks how a password is turned into a salted digest, kept in SystemParams and compared with
 * what is typed. Three states are told apart: a valid digest, an empty password that only an empty
 * entry matches, and a damaged digest that nothing matches.
 */
#include "app/OperatorPassword.h"
#include "app/SystemParams.h"

#include <gtest/gtest.h>

TEST(OperatorPassword, DigestFitsThePasswordBufferAndMatchesOnlyTheSameText)
{
    SystemParams params;
    setOperatorPassword(params, QString(32, QLatin1Char('9'))); // the longest the dialog passes
    EXPECT_LT(params.password().size(), SystemParams::kPasswordBytes);
    EXPECT_TRUE(isHashedOperatorPassword(params.password()));
    EXPECT_TRUE(passwordMatches(params, QString(32, QLatin1Char('9'))));
    EXPECT_FALSE(passwordMatches(params, QString(31, QLatin1Char('9'))));
    EXPECT_FALSE(passwordMatches(params, QString()));
    EXPECT_FALSE(passwordMatches(params, QString::fromLatin1(params.password())))
        << "the stored digest is not itself a password";
}

TEST(OperatorPassword, SamePasswordGetsADifferentSaltEachTime)
{
    // With a new salt each time, two digests of one password cannot be compared directly;
    // passwordMatches() has to do it.
    EXPECT_NE(hashOperatorPassword("1234"), hashOperatorPassword("1234"));
}

TEST(OperatorPassword, EmptyStoredPasswordMatchesOnlyAnEmptyEntry)
{
    SystemParams params;
    setOperatorPassword(params, QString());
    EXPECT_TRUE(params.password().isEmpty());
    EXPECT_TRUE(passwordMatches(params, QString()));
    EXPECT_FALSE(passwordMatches(params, QStringLiteral("0")));
}

TEST(OperatorPassword, DamagedDigestMatchesNothing)
{
    // All three have the right beginning and then fail: a number of 0, two empty fields, and a
    // number too large for 32 bits.
    for (const QByteArray& stored :
        {QByteArray("pbkdf2-sha256$0$AAAA$AAAA"), QByteArray("pbkdf2-sha256$20000$$"),
            QByteArray("pbkdf2-sha256$99999999999$c2FsdA==$") + QByteArray(44, 'A')}) {
        SystemParams params;
        // setPassword() stores the bytes as they are, where setOperatorPassword() would hash them
        // into a valid digest.
        ASSERT_TRUE(params.setPassword(stored));
        EXPECT_FALSE(isHashedOperatorPassword(stored)) << stored.constData();
        EXPECT_FALSE(passwordMatches(params, QStringLiteral("1234"))) << stored.constData();
        EXPECT_FALSE(passwordMatches(params, QString())) << stored.constData();
    }
}
