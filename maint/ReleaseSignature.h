#pragma once

#include <QByteArray>

// Releases may be signed with Ed25519: the signature is the 64 raw bytes that
// 'openssl pkeyutl -sign -rawin' writes for the whole file.

// The public key as Base64 text: the DER key between the PEM markers of 'openssl pkey -pubout'
// (60 characters), or the 32 raw key bytes (44 characters). True when it is a usable key.
bool IsReleaseKeyText(const QByteArray& publicKeyBase64);

// True only when 'signature' is a valid signature of 'data' by that key; any malformed input is false.
bool VerifyReleaseSignature(const QByteArray& data, const QByteArray& signature,
                            const QByteArray& publicKeyBase64);
