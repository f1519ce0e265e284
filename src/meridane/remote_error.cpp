/*
 * Builds the text of a main application rejection and maps its return code to a class name through
 * a small table.
 */
#include "meridane/remote_error.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "secrets/secrets.h"

namespace vellora::meridane {
namespace {

struct CodeClass {
  std::string_view code;
  std::string_view name;
};

constexpr CodeClass kClasses[] = {
    {"-2", "AUTH_BINDING_EXPIRED"},
    {"10054", "AUTH_MFA_REQUIRED"},
    {"10060", "AUTH_ENCRYPTION_REQUIRED"},
};

std::string_view ClassOf(std::string_view code) {
  // Trimming applies to the lookup alone: " 10054 " still finds AUTH_MFA_REQUIRED, and an empty
  // code ends at the default below.
  std::string trimmed = base::TrimSpace(code);
  for (const CodeClass& c : kClasses) {
    if (c.code == trimmed) return c.name;
  }
  return "ACTION_VALIDATION_FAILED";
}

std::string Describe(const std::string& operation, const std::string& code, const std::string& message) {
  const std::string shown = secrets::Message(message);
  if (code.empty()) return fmt::format("meridane {} failed [{}]: {}", operation, ClassOf(code), shown);
  return fmt::format("meridane {} failed [{}/{}]: {}", operation, ClassOf(code),
                     secrets::Message(code), shown);
}

}  // namespace

// The base class is initialized before the members, so Describe reads the strings before they are
// moved. Only the composed text passes through secrets::Message; message_ and code_ keep what was
// received.
RemoteError::RemoteError(std::string operation, std::string code, std::string message)
    : Error(Describe(operation, code, message)),
      operation_(std::move(operation)),
      code_(std::move(code)),
      message_(std::move(message)) {}

std::string_view RemoteError::Class() const { return ClassOf(code_); }

}  // namespace vellora::meridane
