/*
 * Checks a JSON value for bad command-line words before it is written as a request body. One
 * template serves both the sorted and the ordered json type, and MarshalRequest runs it ahead of
 * Marshal, so a refused value yields no text.
 */
#include "jsonx/request.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/words.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {
namespace {

template <class Json>
void CheckValue(const Json& root) {
  if (!base::HasForeignWords()) return;
  // An explicit stack: a value's depth is the sender's to choose.
  std::vector<const Json*> pending = {&root};
  // Pointers into `root` stay good because nothing changes it during the walk. An object's keys
  // are checked when it is popped, its values when their own turn comes.
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_string()) {
      base::CheckForeignWord(value.template get_ref<const std::string&>());
    } else if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        base::CheckForeignWord(it.key());
        pending.push_back(&it.value());
      }
    } else if (value.is_array()) {
      for (const Json& element : value) pending.push_back(&element);
    }
  }
}

}  // namespace

void CheckRequestValue(const nlohmann::json& value) { CheckValue(value); }
void CheckRequestValue(const nlohmann::ordered_json& value) { CheckValue(value); }

std::string MarshalRequest(const nlohmann::json& value) {
  CheckValue(value);
  return Marshal(value);
}

std::string MarshalRequest(const nlohmann::ordered_json& value) {
  CheckValue(value);
  return Marshal(value);
}

}  // namespace vellora::jsonx
