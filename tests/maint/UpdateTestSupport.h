#pragma once

#include "maint/ProgramUpdate.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/UpdateMarker.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace mainttest {

// The update's view of the main window, recorded.
class RecordingUpdateWindow : public UpdateWindow
{
public:
    void setStatusText(const QString& text) override
    {
        texts << text;
        enabledAtText << enabled;
    }
    void processEvents() override { ++eventRounds; }
    void setWindowEnabled(bool on) override
    {
        enabled = on;
        enabledCalls << on;
    }

    bool enabled = true;
    QStringList texts;
    QList<bool> enabledAtText;
    QList<bool> enabledCalls;
    int eventRounds = 0;
};

// Message boxes recorded with whether the window could take input when each appeared.
class WindowAwareDialogs : public fixtures::ScriptedDialogs
{
public:
    explicit WindowAwareDialogs(const RecordingUpdateWindow& window) : m_window(window) {}
    void show(const QString& text, Icon icon, const QString& title) override
    {
        enabledAtMessage << m_window.enabled;
        ScriptedDialogs::show(text, icon, title);
    }
    QList<bool> enabledAtMessage;

private:
    const RecordingUpdateWindow& m_window;
};

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using fixtures::MarkerProgram;

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Base64 of a public key in the DER form that 'openssl pkey -pubout' wraps in PEM markers.
inline QByteArray PublicKeyDerBase64(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    const QByteArray text = QByteArray(reinterpret_cast<const char*>(der), size).toBase64();
    OPENSSL_free(der);
    return text;
}

// A key of another algorithm with the same sizes as an Ed25519 one.
inline QByteArray X25519PublicKeyDerBase64()
{
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    return PublicKeyDerBase64(key.get());
}

// An Ed25519 key pair made for one test.
class SigningKey
{
public:
    // Base64 of the 32 raw public key bytes.
    QByteArray publicKeyBase64() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size)).toBase64();
    }
    QByteArray publicKeyDerBase64() const { return PublicKeyDerBase64(m_key.get()); }
    QByteArray sign(const QByteArray& data) const
    {
        const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size()));
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(size));
    }

private:
    std::unique_ptr<EVP_PKEY, KeyFree> m_key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")};
};

} // namespace mainttest
