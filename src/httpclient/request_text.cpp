#include "httpclient/request_text.h"

#include <fmt/format.h>

#include <string>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "base/words.h"

namespace vellora::httpclient {
namespace {

// `text` percent-decoded, or `text` itself when it holds a "%" that starts no escape.
std::string Decoded(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  try {
    return base::PathUnescape(text);
  } catch (const Error&) {
    return std::string(text);
  }
}

}  // namespace

void CheckRequestText(const Request& request, std::string_view op, std::string_view shown) {
  const std::string url = Decoded(request.url);
  base::CheckForeignWord(request.url);
  base::CheckForeignWord(url);
  if (base::HasForeignWords()) {
    base::CheckForeignWord(request.body);
    // A form or a query-like body carries its words percent-encoded.
    if (request.body.find('%') != std::string::npos) base::CheckForeignWord(Decoded(request.body));
  }
  if (!base::ValidUTF8(request.url) || !base::ValidUTF8(url)) {
    throw Error(fmt::format("{} \"{}\": refused to send an address that is not valid UTF-8", op, shown));
  }
}

}  // namespace vellora::httpclient
