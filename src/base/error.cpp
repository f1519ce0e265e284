/*
 * Turns the exception being handled, std or not, into a prefixed Error.
 */
#include "base/error.h"

#include "base/redact.h"

namespace vellora {

void RethrowWrapped(const std::string& prefix) {
  std::exception_ptr cause = std::current_exception();
  try {
    // Rethrown only to sort it by type; with none being handled, this calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    throw Error(prefix + base::MessageOf(e), cause);
  } catch (...) {
    throw Error(prefix + "unknown error", cause);
  }
}

}  // namespace vellora
