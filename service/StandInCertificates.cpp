/*
 * Builds in memory a fresh P-256 authority and a localhost server certificate signed by it, and
 * returns both certificates and the server key as PEM text. make generates both keys and has
 * makeCertificate build the self-signed authority first, then the server certificate with that
 * authority as issuer and signer. It then encodes the results through memory BIOs. OpenSSL objects
 * sit in unique_ptr wrappers with matching free functions, so every early return releases what was
 * made so far. Each failing step is reported together with the text of the next queued OpenSSL
 * error.
 */
#include "StandInCertificates.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Deleters that let std::unique_ptr release OpenSSL objects through their own free functions
// instead of delete.
struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free
{
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Takes the oldest entry from OpenSSL's per-thread error queue, removing it, and prefixes the
// step's name. Longer texts are cut to fit the 256-byte buffer.
QString lastOpenSslError(const char* step)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step), QString::fromLatin1(text));
}

// Builds one X.509v3 extension from its text form and appends it to the certificate. The context
// needs both issuer and subject so that the key identifiers can be worked out from the two
// certificates. The local extension is freed because X509_add_ext stores its own copy.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        return false;
    }
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool setRandomSerial(X509* cert)
{
    // Draws 128 random bits for the serial number.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return false;
    }
    // With the top bit of the first byte cleared, the big-endian value stays below 2^127, so its
    // DER form needs no extra sign byte.
    bytes[0] &= 0x7f; // a positive serial
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!number) {
        return false;
    }
    // The value is written into the certificate's own serial field, so only the bignum needs
    // freeing.
    const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
    BN_free(number);
    return ok;
}

// Makes a certificate for the given key; a null issuer makes it self-signed.
X509Ptr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                        long validSeconds, QString* error)
{
    X509Ptr cert(X509_new());
    // Version value 2 means X.509 v3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())) {
        *error = lastOpenSslError("certificate");
        return {};
    }
    // An hour of slack in the past so that clocks a little apart still accept it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // notAfter counts from now, so a 30-day lifetime gives 30 days plus the hour of slack before
    // now.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The subject holds an organisation entry and the given common name; for a self-signed
    // certificate the issuer name is that same subject.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quillmarsh stand-in"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // The signer fills the issuer side of the extension context: the certificate itself when
    // self-signed, otherwise the given issuer.
    X509* signer = issuer ? issuer : cert.get();
    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyAgreement") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
             addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    if (!ok) {
        *error = lastOpenSslError("certificate extensions");
        return {};
    }
    // issuerKey signs; for the self-signed authority the caller passes the certificate's own key
    // here.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) {
        *error = lastOpenSslError("signing");
        return {};
    }
    return cert;
}

// The QByteArray constructor copies the BIO's memory, so the result outlives the BIO.
QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, length);
}

QByteArray certificatePem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return {};
    }
    return bioText(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The key is written unencrypted, with no cipher and no passphrase.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    return bioText(bio.get());
}

} // namespace

std::optional<StandInCertificates> StandInCertificates::make(QString* error)
{
    QString ignored;
    QString& message = error ? *error : ignored;

    // Both keys are new on every call, so separate runs never share a key or a certificate.
    PkeyPtr caKey(EVP_EC_gen("P-256"));
    PkeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        message = lastOpenSslError("key generation");
        return std::nullopt;
    }
    constexpr long day = 24 * 3600;
    // The authority signs itself: it has no issuer, and its own key is the signing key.
    X509Ptr ca = makeCertificate(caKey.get(), "Quillmarsh stand-in CA", nullptr, caKey.get(), true, 30 * day, &message);
    if (!ca) {
        return std::nullopt;
    }
    X509Ptr server = makeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false, 30 * day, &message);
    if (!server) {
        return std::nullopt;
    }
    StandInCertificates result{certificatePem(ca.get()), certificatePem(server.get()), keyPem(serverKey.get())};
    // certificatePem and keyPem return an empty array on any failure, so emptiness is the only
    // failure signal here.
    if (result.caCertificatePem.isEmpty() || result.serverCertificatePem.isEmpty() || result.serverKeyPem.isEmpty()) {
        message = lastOpenSslError("PEM encoding");
        return std::nullopt;
    }
    return result;
}
