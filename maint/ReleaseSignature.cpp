/*
 * Checks Ed25519 release signatures against a public key given as Base64 text. loadKey accepts
 * either the 32 raw key bytes or a DER public key that must be Ed25519 and use up all its bytes.
 * IsReleaseKeyText and VerifyReleaseSignature both go through loadKey, so a key that passes the
 * first check loads the same way in the second.
 */
#include "maint/ReleaseSignature.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace {

constexpr qsizetype kRawKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key loadKey(const QByteArray& publicKeyBase64)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors, any character outside Base64 makes the result false
    // instead of being skipped.
    if (!decoded)
        return nullptr;
    const QByteArray& der = *decoded;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    // Exactly 32 decoded bytes are taken as a raw key. Any other length is parsed as DER.
    if (der.size() == kRawKeyBytes)
        return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, kRawKeyBytes));
    const unsigned char* next = bytes;
    // d2i_PUBKEY moves 'next' past the bytes it parsed. Comparing it with the end rejects trailing
    // bytes.
    Key key(d2i_PUBKEY(nullptr, &next, static_cast<long>(der.size())));
    // Only a whole Ed25519 key counts; another algorithm would verify by other rules.
    if (!key || next != bytes + der.size() || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

} // namespace

bool IsReleaseKeyText(const QByteArray& publicKeyBase64)
{
    return loadKey(publicKeyBase64) != nullptr;
}

bool VerifyReleaseSignature(const QByteArray& data, const QByteArray& signature,
                            const QByteArray& publicKeyBase64)
{
    const Key key = loadKey(publicKeyBase64);
    // An Ed25519 signature is always 64 bytes, so any other size fails before OpenSSL is called.
    if (!key || signature.size() != kSignatureBytes)
        return false;
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // No digest is given because Ed25519 hashes internally. For the same reason it needs the
    // one-shot EVP_DigestVerify rather than Update/Final calls.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only the result 1 means valid. A mismatch (0) and an error (negative) both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}
