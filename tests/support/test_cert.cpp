/*
 * Builds a chain of two certificates in memory: a self-signed authority and a server certificate
 * signed with the authority's key. Both are made in the same order: key, bare certificate,
 * extensions, signature. The signature covers everything before it, so nothing may change in a
 * certificate once it is signed. The authority's private key is freed when MakeTestCertificates
 * returns, so no further certificate can be signed under it. A libcrypto call that is found to
 * have failed ends in Fail, which throws, and the smart pointers release what was built so far.
 */
#include "support/test_cert.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vellora::test {
namespace {

using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Takes the oldest error off this thread's OpenSSL queue for the message. With an empty queue
// `buf` stays "" and the message ends after `what`.
[[noreturn]] void Fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = "";
  if (code != 0) ERR_error_string_n(code, buf, sizeof buf);
  throw std::runtime_error("test certificate: " + what + ": " + buf);
}

// Only for calls whose success is exactly 1. X509_sign returns the signature's length instead and
// is compared with 0 by its callers.
void Check(int ok, const char* what) {
  if (ok != 1) Fail(what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("generate key");
  return key;
}

// `value` is in OpenSSL's configuration syntax. The context gives it the certificates to read
// from: "hash" uses the public key of `cert`, "keyid" the subject key identifier of `issuer`.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) Fail(std::string("extension ") + value);
  int ok = X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is freed in either case, and before Check can throw.
  X509_EXTENSION_free(ext);
  Check(ok, "add extension");
}

// A certificate for `key` named `common_name`, not yet carrying extensions nor signed.
CertPtr NewCertificate(EVP_PKEY* key, const char* common_name, X509* issuer) {
  CertPtr cert(X509_new());
  if (!cert) Fail("new certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  Check(X509_set_version(cert.get(), 2), "set version");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  if (!serial || BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    Fail("serial number");
  }
  if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) == nullptr) {
    Fail("validity");
  }
  Check(X509_set_pubkey(cert.get(), key), "set public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("vellora tests"), -1, -1, 0),
        "subject");
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0),
        "subject");
  // The name is copied, so a self-signed certificate needs its subject complete by now.
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer != nullptr ? issuer : cert.get())),
        "issuer");
  return cert;
}

std::string Pem(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) Fail("write PEM");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed.
  return std::string(data, static_cast<size_t>(n));
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& subject_alt_names) {
  KeyPtr ca_key = NewKey();
  CertPtr ca = NewCertificate(ca_key.get(), "vellora test authority", nullptr);
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Copies the identifier added just above, since the authority is its own issuer; the other order
  // would find none.
  AddExtension(ca.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) Fail("sign authority");

  KeyPtr key = NewKey();
  CertPtr cert = NewCertificate(key.get(), "vellora test server", ca.get());
  AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), ca.get(), NID_subject_alt_name, subject_alt_names.c_str());
  AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  if (X509_sign(cert.get(), ca_key.get(), EVP_sha256()) == 0) Fail("sign server certificate");

  TestCertificates out;
  out.ca_pem = Pem(ca.get());
  out.server_cert = std::move(cert);
  out.server_key = std::move(key);
  return out;
}

}  // namespace vellora::test
