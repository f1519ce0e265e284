// The online high-code scan: asks the tenant which high-code resources it already holds. Eight
// domains are probed one after another with a read-only list request of the first page (static
// resources with up to five alternatives) on the setup service or the developer API, with the
// project's own platform credentials; a ninth entry, "sidecar", is always out of scope. Nothing
// is written, apart from what token renewal does to the credential cache.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vellora::scan {

// The report record ("mode" "kiv-online-highcode-scan", "source", "runtime", "projectPath",
// "totals", "domains"). `project` "" is `cwd`; a relative one is taken from `cwd` (the process's
// directory when `cwd` is empty). Throws only config::Load's error (or an unreadable process
// directory); every failed request becomes an issue of its domain. The environment's secrets are
// never shown: an issue text that holds one (a service echoing the request head in its error
// answer) has it replaced by "[REDACTED]".
nlohmann::ordered_json ScanOnlineHighCodeProject(const std::string& project, const std::string& cwd = "");

// The business failure message of a decoded answer, "" for a success: "result" false, or a code
// ("returnCode", else "code") other than "", "1", "200", "000-000", one holding "-000-", or
// "success" in any case.
std::string OnlineHighCodeResponseError(const nlohmann::json& answer);

// The item objects of an answer: in the first of "list", "rows", "records", "items", "data" that
// yields any, searched recursively no deeper than 32 nested values.
nlohmann::json OnlineHighCodeItems(const nlohmann::json& answer);

}  // namespace vellora::scan
