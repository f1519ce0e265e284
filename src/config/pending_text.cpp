#include "config/pending_text.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/error.h"

namespace vellora::config::pending {

std::string TrimSpace(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string ToLower(std::string_view s) {
  std::string o(s);
  for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

std::string Quote(std::string_view s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    o += c;
  }
  return o + "\"";
}

std::string FormatFloatV(double v) {
  char buf[64];
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::string QueryEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      o += static_cast<char>(c);
    } else if (c == ' ') {
      o += '+';
    } else {
      o += '%';
      o += kHex[c >> 4];
      o += kHex[c & 15];
    }
  }
  return o;
}

namespace {
std::string Decode(std::string_view text, bool url) {
  std::string t;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    t += c;
  }
  if (url) {
    if (t.find('=') != std::string::npos) throw Error("illegal base64 data at input byte 0");
    for (char& c : t) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (t.size() % 4 != 0) t += '=';
  }
  if (t.size() % 4 != 0) throw Error("illegal base64 data at input byte 0");
  std::string out(t.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
  if (n < 0) throw Error("illegal base64 data at input byte 0");
  size_t pad = 0;
  if (!t.empty() && t.back() == '=') pad = t.size() >= 2 && t[t.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}
}  // namespace

std::string Base64Decode(std::string_view text) { return Decode(text, false); }
std::string Base64URLDecode(std::string_view text) { return Decode(text, true); }

std::string Base64Encode(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64URLEncode(std::string_view data) {
  std::string s = Base64Encode(data);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  static const char kHex[] = "0123456789abcdef";
  std::string o;
  for (unsigned char b : md) {
    o += kHex[b >> 4];
    o += kHex[b & 15];
  }
  return o;
}

}  // namespace vellora::config::pending
