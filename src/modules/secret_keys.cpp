#include "modules/secret_keys.h"

#include <string>

#include "base/ascii.h"
#include "base/unicode.h"

namespace vellora::modules {
namespace {

constexpr std::string_view kSecretWords[] = {
    "authorization", "cookie", "accesstoken", "refreshtoken", "idtoken",      "token",         "password",
    "passwd",        "secret", "apikey",      "appkey",       "clientsecret", "opensecretkey", "safetymark"};

}  // namespace

bool isApiRegistrarSensitiveKey(std::string_view key) {
  std::string folded;
  for (char c : base::TrimSpace(key)) {
    if (c == '_' || c == '-' || c == ' ' || c == '\t') continue;
    folded.push_back(base::AsciiLower(c));
  }
  if (folded.empty()) return false;
  for (std::string_view word : kSecretWords) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vellora::modules
