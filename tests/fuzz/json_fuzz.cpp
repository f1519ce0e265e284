// The JSON reader, differentially: wherever the one-pass reader reads a text, the general path
// must read it too, to the same value (number kinds, key order and bytes of texts included).
// Parse itself must answer every input with a value or a vellora::Error. A text held as received
// (jsonx::Document) must print what the value Parse reads prints, and be refused in Parse's words.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "jsonx/direct_reader.h"
#include "jsonx/document.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "support/json_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora;
  const std::string_view text = fuzz::Text(data, size);
  std::string parse_error;
  std::string marshalled;
  try {
    marshalled = jsonx::Marshal(jsonx::Parse(text));
  } catch (const Error& e) {
    parse_error = e.what();
  }
  try {
    const jsonx::Document doc{std::string(text)};
    std::string printed;
    doc.Append(printed, doc.Root());
    if (!parse_error.empty() || printed != marshalled) {
      std::fprintf(stderr, "the held text prints otherwise:\nheld   %s\nparsed %s%s\n", printed.c_str(),
                   marshalled.c_str(), parse_error.c_str());
      std::abort();
    }
  } catch (const Error& e) {
    if (parse_error != e.what()) {
      std::fprintf(stderr, "the held text is refused otherwise: %s\nParse: %s\n", e.what(),
                   parse_error.c_str());
      std::abort();
    }
  }
  nlohmann::json direct;
  if (!jsonx::ReadDirect(text, direct)) return 0;
  std::string general;
  try {
    general = test::JsonShape(jsonx::ParseGeneral(text));
  } catch (const Error& e) {
    std::fprintf(stderr, "the one-pass reader read what the general path refuses: %s\n", e.what());
    std::abort();
  }
  const std::string shape = test::JsonShape(direct);
  if (shape != general) {
    std::fprintf(stderr, "the two paths disagree:\none-pass %s\ngeneral  %s\n", shape.c_str(),
                 general.c_str());
    std::abort();
  }
  return 0;
}
