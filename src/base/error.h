// The one error type of the system. Its message is the whole text the user sees; only
// app::Run prints it. Wrapping keeps the cause so that callers can recognise it.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace vellora {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  // `message` already contains the cause's text; `cause` stays attached for inspection.
  Error(const std::string& message, std::exception_ptr cause)
      : std::runtime_error(message), cause_(std::move(cause)) {}

  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

// Throws Error("<prefix><message of the exception being handled>") with that exception as
// its cause. Call only inside a catch block. `prefix` usually ends in ": ".
[[noreturn]] void RethrowWrapped(const std::string& prefix);

// The first exception of type E in the chain that starts at `e` (e itself included), or
// nullptr. Follows Error::cause().
template <class E>
const E* FindCause(const std::exception& e) {
  if (auto* hit = dynamic_cast<const E*>(&e)) return hit;
  auto* err = dynamic_cast<const Error*>(&e);
  if (err == nullptr || !err->cause()) return nullptr;
  try {
    std::rethrow_exception(err->cause());
  } catch (const std::exception& inner) {
    // The exception object outlives this frame: the exception_ptr in `e` keeps it alive.
    return FindCause<E>(inner);
  } catch (...) {
  }
  return nullptr;
}

}  // namespace vellora
