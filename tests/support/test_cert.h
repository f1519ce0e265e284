// Throwaway TLS credentials for the HTTPS fake server: a self-signed certificate authority
// and a server certificate it signs, for 127.0.0.1 and localhost unless a test names others.
// Internal to the support library.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace vellora::test {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

struct TestCertificates {
  std::string ca_pem;  // the authority's certificate, PEM
  std::unique_ptr<X509, X509Free> server_cert;
  std::unique_ptr<EVP_PKEY, PkeyFree> server_key;
};

inline constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

// Generates fresh P-256 keys, a CA certificate (CA:TRUE, keyCertSign) and a server certificate
// (serverAuth) valid from an hour ago for a day, whose only names are `subject_alt_names` (in
// OpenSSL's form, "DNS:localhost"; its subject names no host). Throws std::runtime_error when
// libcrypto fails.
TestCertificates MakeTestCertificates(const std::string& subject_alt_names = kLoopbackNames);

}  // namespace vellora::test
