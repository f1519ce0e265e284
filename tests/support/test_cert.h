// Throwaway TLS credentials for the HTTPS fake server: a self-signed certificate authority
// and a server certificate it signs for 127.0.0.1 and localhost. Internal to the support library.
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

// Generates fresh P-256 keys, a CA certificate (CA:TRUE, keyCertSign) and a server certificate
// (serverAuth; SAN IP:127.0.0.1, DNS:localhost), valid from an hour ago for a day.
// Throws std::runtime_error when libcrypto fails.
TestCertificates MakeTestCertificates();

}  // namespace vellora::test
