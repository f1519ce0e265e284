#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/meridane_lowcode.h"
#include "base/error.h"
#include "cli/invocation.h"

namespace vellora::app {
namespace {

std::string Generic(const std::string& verb, const std::string& resource) {
  return "vellora " + verb + " " + resource +
         " is not supported by meridane UIAPI: legacy main-app Jersey Resource endpoints are intentionally "
         "disabled; a maintained Struts Action adapter is required";
}

TEST(MeridaneLowCodeRefusal, NamesTheResourceAndPointsToVador) {
  const std::string api_registrar =
      "meridane UIAPI does not expose a maintained API-registrar management contract; use the VADOR provider";
  const std::string detail_page_report =
      "meridane UIAPI does not expose a maintained detail-page report assignment contract; use the VADOR "
      "provider";
  const std::string vlchat =
      "vlchat_meridane_uiapi_unsupported: meridane UIAPI has no maintained VLChat settings/feed-tracking "
      "contract; "
      "use VADOR";
  struct Case {
    std::string verb, object_word, message;
  };
  const Case cases[] = {
      {"create", "field", Generic("create", "fields")},
      {"get", "fieldId", Generic("get", "fields")},
      {"update", "field-dependencies", Generic("update", "fieldDependency")},
      {"clear", "fieldTrack", Generic("clear", "fieldTracking")},
      {"assign", "layout", Generic("assign", "pagelayout")},
      {"get", "record-type-list", Generic("get", "recordType")},
      {"updateRate", "company-currency", Generic("updateRate", "currency")},
      {"delete", "fiscal-years", Generic("delete", "fiscalYear")},
      {"get", "object-views", Generic("get", "view")},
      {" Get ", "objects", Generic(" Get ", "objects")},  // verb as passed, word trimmed
      {"get", "  profile\t", Generic("get", "profile")},  // no key: the trimmed word
      {"get", "Field", Generic("get", "Field")},          // keys compare case-sensitively
      {"register", "api-register", api_registrar},
      {"get", "apiRegister", api_registrar},
      {"get", " apiRegistrar ", api_registrar},  // no key, but the trimmed word is the resource name
      {"delete", "detail-page-chart", detail_page_report},
      {"create", "detailPageReport", detail_page_report},
      {"update", "vlchat-feed-tracking", vlchat},
      {"get", " feedTracking ", vlchat},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    try {
      HandleLowCode(cli::Invocation::From({c.verb, c.object_word, "p", "{}"}, out, err, "/nowhere"));
      ADD_FAILURE() << c.object_word << ": no refusal";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.verb << " " << c.object_word;
    }
    EXPECT_EQ(out.str() + err.str(), "") << c.object_word;
  }
}

}  // namespace
}  // namespace vellora::app
