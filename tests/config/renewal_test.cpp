/*
 * Drives the token renewal with scripted attempts and checks how often it tries, what its hooks
 * are told and whether it ends in an answer or an error. RunScript wires hooks that write into one
 * Outcome, and the number of attempts recorded there is also the position in the script. The first
 * test covers tokens that may be renewed, the second a token given by the environment.
 */
#include "config/renewal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// One scripted attempt: an error to throw, or an answer to give.
struct Step {
  std::string error;  // "" gives `answer`
  json answer;
};

// What a run did: the attempts made (false: first, true: retry), renewals, the hooks called, and
// what it ended in.
struct Outcome {
  std::vector<bool> attempts;
  std::vector<std::string> renewals;  // the rejection each renewal was given
  std::string user_token_rejected;
  std::string still_rejected;
  std::string error;
  json answer;
};

// Plays `steps` in order, one per attempt, and returns what was recorded. An Error that leaves the
// run becomes `error`, while `o.answer` keeps whatever the last answering attempt stored, so a run
// can end with both.
Outcome RunScript(const std::vector<Step>& steps, const std::string& project) {
  Outcome o;
  config::TokenRenewal<json> r;
  r.project = project;
  r.user_token_variable = "VELLORA_ACCESS_TOKEN";
  r.attempt = [&](bool retry, json& answer) {
    // at() throws std::out_of_range when the run makes more attempts than the script has steps.
    // The catch below takes only Error, so a surplus attempt fails the test instead of passing
    // unnoticed.
    const Step& step = steps.at(o.attempts.size());
    // Recorded before the step may throw, so that failed attempts count too and the next attempt
    // moves on to the next step.
    o.attempts.push_back(retry);
    if (!step.error.empty()) throw Error(step.error);
    answer = step.answer;
  };
  r.answer_rejection = [](const json& a) { return config::RejectionInAnswer(a); };
  r.user_token_rejected = [&](const std::string& found) { o.user_token_rejected = found; };
  r.renew = [&](const std::string& found, const Error*) {
    o.renewals.push_back(found);
    // Reports a successful renewal, after which the run is expected to try again.
    return true;
  };
  r.still_rejected = [&](const std::string& again) {
    o.still_rejected = again;
    // The prefix tells an error made by this hook from one thrown by an attempt, which arrives
    // without it.
    throw Error("family: " + again);
  };
  try {
    config::RunWithTokenRenewal(r, o.answer);
  } catch (const Error& e) {
    o.error = e.what();
  }
  return o;
}

TEST(TokenRenewalTest, RenewsOnceAndRetriesOnce) {
  const json ok = {{"code", 200}, {"data", "done"}};
  const json rejected = {{"code", 401}, {"msg", "token expired"}};
  const json content_only = {{"code", 200}, {"data", {{"note", "access token has expired"}}}};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> attempts;
    std::vector<std::string> renewals;
    std::string still_rejected;
    std::string error;
    json answer;
  };
  // A rejection repeated in an answer goes to still_rejected and ends with the "family: " error.
  // One repeated as a thrown failure keeps its own text and leaves still_rejected empty.
  const Case cases[] = {
      {"no rejection", {{"", ok}}, {false}, {}, "", "", ok},
      {"failure without a rejection stands",
       {{"http 500: boom", {}}},
       {false},
       {},
       "",
       "http 500: boom",
       nullptr},
      {"rejected failure, searched whole, retried once",
       {{"http 401: {\"data\":{\"x\":\"invalid_token\"}}", {}}, {"", ok}},
       {false, true},
       {"http 401: {\"data\":{\"x\":\"invalid_token\"}}"},
       "",
       "",
       ok},
      {"a failed retry is the result",
       {{"http 401: token expired", {}}, {"http 401: token expired", {}}},
       {false, true},
       {"http 401: token expired"},
       "",
       "http 401: token expired",
       nullptr},
      {"rejection in a status member",
       {{"", rejected}, {"", ok}},
       {false, true},
       {"token expired"},
       "",
       "",
       ok},
      {"second rejection fails with the family's error",
       {{"", rejected}, {"", rejected}},
       {false, true},
       {"token expired"},
       "token expired",
       "family: token expired",
       rejected},
      {"token text in a successful answer's content is not retried",
       {{"", content_only}},
       {false},
       {},
       "",
       "",
       content_only},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Outcome o = RunScript(c.steps, dir.path());
    EXPECT_EQ(o.attempts, c.attempts) << c.name;
    EXPECT_EQ(o.renewals, c.renewals) << c.name;
    EXPECT_EQ(o.still_rejected, c.still_rejected) << c.name;
    EXPECT_EQ(o.error, c.error) << c.name;
    EXPECT_EQ(o.answer, c.answer) << c.name;
    EXPECT_EQ(o.user_token_rejected, "") << c.name;
  }
}

TEST(TokenRenewalTest, ATokenFromTheEnvironmentIsNeverRefreshed) {
  EnvGuard env{{"VELLORA_ACCESS_TOKEN", " ENV "}};
  TempDir dir;
  // There is no numeric code here: the text under returnInfo alone must mark the answer as
  // rejected.
  const json rejected = {{"returnInfo", "accessToken无效"}};
  // A single step is enough, because a rejected token from the environment must lead to neither a
  // renewal nor a second attempt.
  Outcome answered = RunScript({{"", rejected}}, dir.path());
  EXPECT_EQ(answered.attempts, std::vector<bool>{false});
  EXPECT_TRUE(answered.renewals.empty());
  EXPECT_EQ(answered.user_token_rejected, "accessToken无效");
  EXPECT_EQ(answered.answer, rejected) << "the answer stands";

  Outcome failed = RunScript({{"http 401: invalid_token", {}}}, dir.path());
  EXPECT_EQ(failed.attempts, std::vector<bool>{false});
  EXPECT_TRUE(failed.renewals.empty());
  EXPECT_EQ(failed.user_token_rejected, "http 401: invalid_token");
  EXPECT_EQ(failed.error, "http 401: invalid_token") << "the failure stands";
}

}  // namespace
}  // namespace vellora::test
