// The module endpoint table: for a module word and a verb, the platform service ("setup" for the
// setup service, "api" for the API service) and the path a module command posts to. Paths are
// spelled exactly as the services name them, misspellings included ("usermange",
// "editAapproval", "schedulAbleprg", "getRecoderTypeDetail", ...).
#pragma once

#include <span>
#include <string_view>

namespace vellora::modules {

struct Endpoint {
  std::string_view base;  // "setup" or "api"
  std::string_view path;  // appended to the service address; begins with "/"
};

struct EndpointRow {
  std::string_view module;
  std::string_view verb;
  Endpoint target;
};

// Every row, grouped by module word. Static data: nothing is built at start-up.
std::span<const EndpointRow> moduleEndpoints();

// The row of `module` and `verb`, both compared exactly and case-sensitively ("Role" finds
// nothing), or nullptr. Aliases of module words are the caller's business.
const Endpoint* findEndpoint(std::string_view module, std::string_view verb);

}  // namespace vellora::modules
