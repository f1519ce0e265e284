// The last check of words on their way to the platform, made by Transport::Do before anything is
// sent: a request's address must be valid UTF-8 (as written and percent-decoded), and no part of
// it may carry the bad bytes of a command-line word (base/words.h). Bodies are checked for such
// words only: a file's bytes are the user's to upload.
#pragma once

#include <string_view>

#include "httpclient/transport.h"

namespace vellora::httpclient {

// Throws vellora::Error before any request: base::ForeignWordRefusal when the address or the
// body (as written, or percent-decoded) carries a command-line word's bad bytes; otherwise
// `<op> "<shown>": refused to send an address that is not valid UTF-8` when the address, as
// written or percent-decoded, is not valid UTF-8. `op` and `shown` are the method and address as
// the transport's errors name them.
void CheckRequestText(const Request& request, std::string_view op, std::string_view shown);

}  // namespace vellora::httpclient
