/*
 * Tests release-signature checking with Ed25519 keys from two sources: the openssl command line
 * tool, following the steps a maintainer uses to sign a program, and the in-process SigningKey
 * helper. IsReleaseKeyText decides which key texts are accepted, and VerifyReleaseSignature checks
 * program bytes against a signature and a key text. Both the raw 32-byte key in Base64 and the DER
 * public key that openssl prints are expected to work, while keys of other algorithms or with
 * trailing bytes are not.
 */
#include "maint/ReleaseSignature.h"
#include "tests/fixtures/TempDir.h"
#include "tests/maint/UpdateTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace mainttest;

namespace {

// Runs the openssl command line tool; its standard output.
QByteArray Openssl(const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    // ok is true only if the tool ends within 30 s, normally and with exit code 0; the output is
    // returned even when ok is false, so callers check ok first.
    return process.readAllStandardOutput();
}

TEST(ReleaseSignature, MaintainersRecipeWithTheOpensslTool)
{
    fixtures::TempDir dir;
    const QString key = dir.path(QStringLiteral("release-key.pem"));
    const QString program = dir.path(QStringLiteral("Corvinel"));
    const QString signature = dir.path(QStringLiteral("Corvinel.sig"));
    ASSERT_TRUE(dir.write(QStringLiteral("Corvinel"), MarkerProgram()));
    bool ok = false;
    Openssl({"genpkey", "-algorithm", "ed25519", "-out", key}, &ok);
    ASSERT_TRUE(ok);
    const QByteArray pem = Openssl({"pkey", "-in", key, "-pubout"}, &ok);
    ASSERT_TRUE(ok);
    // With -rawin, Ed25519 signs the whole program file directly rather than a digest, which is
    // what VerifyReleaseSignature is then given.
    Openssl({"pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", program, "-out", signature}, &ok);
    ASSERT_TRUE(ok);

    // The deployment value is the line between the PEM markers.
    const QByteArray publicKey = pem.split('\n').at(1);
    // The DER public key is 12 header bytes plus the 32 key bytes, 44 bytes in all, and Base64 of
    // 44 bytes is 15 four-character groups, which is 60 characters.
    EXPECT_EQ(publicKey.size(), 60);
    EXPECT_TRUE(IsReleaseKeyText(publicKey));
    const QByteArray sig = dir.read(QStringLiteral("Corvinel.sig"));
    // An Ed25519 signature is always 64 bytes.
    EXPECT_EQ(sig.size(), 64);
    EXPECT_TRUE(VerifyReleaseSignature(MarkerProgram(), sig, publicKey));
    QByteArray altered = MarkerProgram();
    // Flipping one bit of byte 100 must break verification; this needs MarkerProgram to be at
    // least 101 bytes long.
    altered[100] = static_cast<char>(altered[100] ^ 1);
    EXPECT_FALSE(VerifyReleaseSignature(altered, sig, publicKey));
}

// Accepted texts are the raw key, the DER form and the raw key surrounded by whitespace. Rejected
// texts include 31 bytes (one short of a raw key), an X25519 key of the same sizes, and a DER key
// followed by one extra byte.
TEST(ReleaseSignature, KeyTexts)
{
    const SigningKey key;
    const QByteArray otherAlgorithm = X25519PublicKeyDerBase64();
    const struct
    {
        const char* name;
        QByteArray text;
        bool usable;
    } cases[] = {
        {"raw key", key.publicKeyBase64(), true},
        {"key as openssl prints it", key.publicKeyDerBase64(), true},
        {"raw key with blanks around", "  " + key.publicKeyBase64() + "\n", true},
        {"empty", "", false},
        {"not Base64", "!!!!", false},
        {"31 bytes", QByteArray(31, 'k').toBase64(), false},
        // Same sizes, but a key for key agreement: it must not be read as a signing key.
        {"X25519 key", otherAlgorithm, false},
        {"key with bytes after it", QByteArray::fromBase64(key.publicKeyDerBase64()).append('\0').toBase64(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsReleaseKeyText(c.text), c.usable);
    }
    const QByteArray data = "program bytes";
    EXPECT_TRUE(VerifyReleaseSignature(data, key.sign(data), key.publicKeyBase64()));
    // An empty signature, a 65-byte signature and a key of the wrong algorithm must each fail,
    // while the DER key text verifies the same signature as the raw one.
    EXPECT_FALSE(VerifyReleaseSignature(data, QByteArray(), key.publicKeyBase64()));
    EXPECT_FALSE(VerifyReleaseSignature(data, key.sign(data) + "x", key.publicKeyBase64()));
    EXPECT_FALSE(VerifyReleaseSignature(data, key.sign(data), otherAlgorithm));
    EXPECT_TRUE(VerifyReleaseSignature(data, key.sign(data), key.publicKeyDerBase64()));
}

} // namespace
