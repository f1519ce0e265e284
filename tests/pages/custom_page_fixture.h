// The fake developer console of the custom page tests: the project of ModulesTest, whose
// baseUrl is the fake server, holding one custom page ("home") that mounts one page component.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "highcode/fixture.h"

namespace vellora::test {

inline constexpr const char* kCustomPageList = "/devconsole/custom/pc/1.0/post/pageCustomPage";
inline constexpr const char* kCustomPageDetail = "/devconsole/custom/pc/1.0/post/detailCustomPage";
inline constexpr const char* kCustomPageSave = "/devconsole/custom/pc/1.0/post/insertCustomPage";
inline constexpr const char* kCustomPageDelete = "/devconsole/custom/pc/1.0/post/deleteCustomPage";

// The page the fake console holds.
inline constexpr const char* kCustomPageHome =
    R"({"id":"65a000000000000000000001","pageApi":"home","pageLabel":"Home","renderVersion":"r1",)"
    R"("orgId":1234567890123,"label":"old","customPageId":"x","canvasStyleData":"{}",)"
    R"("compList":[{"id":"c1","compUniName":"component-sales-card"}],)"
    R"("pageContent":"[{\"comId\":\"c1\",\"name\":\"component-sales-card\",\"version\":\"1.0.0\"}]"})";

// The head every custom page request carries for the fixture's configuration.
inline constexpr const char* kCustomPageHead =
    R"("head":{"accessToken":"AT0","appType":"solvane-devconsole","appVersion":"0.0.1","source":"solvane-devconsole",)"
    R"("version":"public"})";

inline std::string CustomPageEnvelope(const std::string& body) {
  return R"({"body":)" + body + "," + kCustomPageHead + "}";
}

// The message of what `call` throws, or "" when it returns.
inline std::string CustomPageErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

class CustomPageTest : public HighcodeTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    HoldPage(kCustomPageHome);
    fake_.On("POST", kCustomPageSave, FakeResponse::Json(R"({"returnCode":"200","data":"saved"})"));
  }

  // Makes `page` the answer of every detail request.
  void HoldPage(const std::string& page) {
    fake_.On("POST", kCustomPageDetail, FakeResponse::Json(R"({"code":"200","data":)" + page + "}"));
  }

  // The summary of kCustomPageHome.
  static std::string HomeSummary() {
    return R"({"canvasStyleData":"{}","componentRefs":[{"comId":"c1","embedded":false,)"
           R"("name":"component-sales-card","version":"1.0.0","workspaceUrl":""}],"id":"65a000000000000000000001",)"
           R"("pageApi":"home","pageLabel":"Home","renderVersion":"r1"})";
  }

  // The save report after the fixture's save answer, with `current` as the page read back.
  static std::string SaveReport(const std::string& current) {
    return R"({"current":)" + current +
           R"(,"pageApi":"home","response":{"data":"saved","returnCode":"200"},"status":"updated"})"
           "\n";
  }
};

}  // namespace vellora::test
