// A rejection by the meridane main application, classified by its return code.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vellora::meridane {

// Its message is "meridane <operation> failed [<class>/<code>]: <message>", or without "/<code>"
// when the code is empty. The class comes from the code trimmed of white space: "-2"
// AUTH_BINDING_EXPIRED, "10054" AUTH_MFA_REQUIRED, "10060" AUTH_ENCRYPTION_REQUIRED, anything else
// ACTION_VALIDATION_FAILED; the message shows the code as stored.
class RemoteError : public Error {
 public:
  RemoteError(std::string operation, std::string code, std::string message);

  const std::string& Operation() const { return operation_; }  // "login" or "binding validation"
  const std::string& Code() const { return code_; }
  const std::string& Message() const { return message_; }
  std::string_view Class() const;

 private:
  std::string operation_;
  std::string code_;
  std::string message_;
};

}  // namespace vellora::meridane
