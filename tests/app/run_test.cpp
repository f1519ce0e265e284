#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "cli/distribution.h"
#include "run_fixture.h"

namespace vellora::test {
namespace {

const std::string kUiapiProvider =
    "vellora low-code provider: uiapi (strict_distribution; safety=direct_uiapi_no_server_rollback)\n";
const std::string kUiapiRefusal =
    "MetadataService command is unavailable with selected provider uiapi; set executionMode=vador only "
    "when a compatible MetadataService is configured";

// Which route served a command shows in what it printed: the information routes print their
// answer or a bare error line, every later route a framed error naming the handler's words.
struct RouteCase {
  std::string name;
  std::vector<std::string> words;
  std::string out_prefix;  // what standard output begins with
  std::string err;         // standard error, exactly
  int status;
};

TEST_F(RunTest, RoutesInOrderInTheShippedBuild) {
  const std::string version_block =
      "\nvellora-cli-kiv version: 2.2.116-uiapi\npackage: vl-fernhollow-uiapi\ncompat vellora-cli version: "
      "2.5.3\n\n";
  const std::vector<RouteCase> cases = {
      // 2: "doc" goes to the offline documentation, with or without further words.
      {"doc alone", {"doc"}, "MODULE  ", "", 0},
      {"doc with words",
       {"doc", "list", "x"},
       "",
       "usage: vellora doc [list | <module> [introduction|devguide]]\n",
       1},
      // 3: a single word is an information command.
      {"single doctor", {"doctor"}, "vellora doctor\n- runtime: kiv binary\n", "", 0},
      {"single get", {"get"}, version_block, "", 0},
      {"single unknown word", {"bogus"}, "", "version: unsupported command bogus\n", 1},
      {"single word keeps its spaces", {" docs"}, "", "version: unsupported command  docs\n", 1},
      {"single plan is no metadata route", {"plan"}, "", "version: unsupported command plan\n", 1},
      // 4: information words followed by more words.
      {"version with words", {"version", "x", "y"}, version_block, "", 0},
      {"docs with words",
       {"docs", "x"},
       "Use: vellora doc [list | <module> [introduction|devguide]]\n",
       "",
       0},
      {"stats with words",
       {"stats", "x"},
       "Command stats are not collected in the Kiv offline skill.\n",
       "",
       0},
      {"doctor dataIndex is information", {"doctor", "dataIndex"}, "vellora doctor\n", "", 0},
      {"domain usage error is bare",
       {"domain", " "},
       "",
       "usage: vellora domain <group-or-resource> [--format json|table]\n",
       1},
      {"domains usage error is bare",
       {"domains", "extra"},
       "",
       "usage: vellora domains [--category <name>] [--format json|table]\n",
       1},
      // An information word followed by "version" falls through to the module commands.
      {"help version falls through",
       {"help", "version"},
       "",
       Routed("unsupported command: vellora help version"),
       1},
      {"version version falls through",
       {"version", "version"},
       "",
       Routed("unsupported command: vellora version version"),
       1},
      // 5 and 9 to 11: the governance scaffolds and doctors.
      {"init project-layout",
       {"init", "project-layout", "a", "b"},
       "",
       Routed("usage: vellora init project-layout [projectPath]"),
       1},
      {"doctor project-layout",
       {"doctor", "project-layout", "p"},
       R"({"status":"failed",)",
       Routed("project layout check found 1 error(s)"),
       1},
      {"init project-outputs",
       {"init", "project-outputs"},
       "",
       Routed("vellora init project-outputs <projectPath> <projectCode>"),
       1},
      {"doctor test-governance", {"doctor", "test-governance"}, R"({"status":"not_adopted",)", "", 0},
      {"record testing",
       {"record", "testing", "p", "{}"},
       "",
       Routed("run schemaVersion must be vellora-test-run/v1"),
       1},
      {"init testing is no testing route",
       {"init", "testing"},
       "",
       Routed("unsupported command: vellora init testing"),
       1},
      // 6 to 8: the doctors; "init" is no doctor verb.
      {"doctor provider",
       {"doctor", "provider"},
       R"({"packageName":"vl-fernhollow-uiapi","platformMode":"solvane",)",
       "",
       0},
      {"doctor platform",
       {"doctor", "platform", "p"},
       "",
       Routed("no valid vellora-cli config found in p"),
       1},
      {"doctor project-governance", {"doctor", "project-governance"}, R"({"status":"not_adopted",)", "", 0},
      {"init provider falls through",
       {"init", "provider"},
       "",
       Routed("unsupported command: vellora init provider"),
       1},
      {"doctor classes goes to modules",
       {"doctor", "classes", "--x"},
       "",
       Routed("unknown classes option: --x"),
       1},
      // 12: the MetadataService targets need the vador provider, which a uiapi build never selects.
      {"plan vador", {"plan", "vador"}, "", Routed(kUiapiRefusal), 1},
      {"apply metadata with project", {"apply", "metadata", "."}, "", Routed(kUiapiRefusal), 1},
      {"target compared exactly",
       {"plan", "Vador"},
       "",
       Routed("unsupported command: vellora plan Vador"),
       1},
      // 15: a plan verb followed by a MetadataService domain word skips the provider check.
      {"plan objects",
       {"plan", "objects"},
       "",
       Routed("vellora plan vador: encodedBodyJson is not valid JSON: invalid character 'o' looking for "
              "beginning "
              "of value"),
       1},
      {"mutate field alias",
       {"mutate", "field"},
       "",
       Routed(
           "vellora mutate vador: encodedBodyJson is not valid JSON: invalid character 'i' in literal false "
           "(expecting 'a')"),
       1},
      {"verb trimmed for the test only",
       {" draft-create ", "layouts"},
       "",
       Routed("unsupported MetadataService command: vellora  draft-create  vador"),
       1},
      {"domain words are case-sensitive",
       {"plan", "Field"},
       "",
       Routed("unsupported command: vellora plan Field"),
       1},
      // 16: low-code shortcuts print the provider line, then reach the module commands.
      {"create field shortcut",
       {"create", "field"},
       "",
       kUiapiProvider + Routed("unsupported command: vellora create field"),
       1},
      {"capabilities role shortcut",
       {"capabilities", "role", "{\"a\":1}"},
       "",
       kUiapiProvider + Routed("unsupported command: vellora capabilities role"),
       1},
      {"capabilities object is no shortcut",
       {"capabilities", "object"},
       "",
       Routed("unsupported object action: capabilities"),
       1},
      {"verbs are case-sensitive", {"Get", "object"}, "", Routed("unsupported object action: Get"), 1},
      {"padded object word is a shortcut",
       {"get", " profile "},
       "",
       kUiapiProvider + Routed("unsupported command: vellora get  profile "),
       1},
      // 17 and 18.
      {"openapi", {"Query", "openapi", "p", "{}"}, "", Routed("unsupported openapi action: Query"), 1},
      {"anything else",
       {"publish", "classes"},
       "",
       Routed("vellora publish classes <name> [projectPath]: class name is required"),
       1},
  };
  for (const RouteCase& c : cases) {
    Result r = Run(c.words);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out.substr(0, c.out_prefix.size()), c.out_prefix) << c.name;
    if (c.out_prefix.empty()) {
      EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(RunTest, NoWordsAndHelpWordsPrintTheUsageText) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    int status;
  };
  const std::vector<Case> cases = {
      {"no words", {}, 0},
      {"help", {"help"}, 0},
      {"--h with words", {"--h", "x"}, 0},
      {"padded help", {" help "}, 0},
  };
  for (const Case& c : cases) {
    Result r = Run(c.words);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.out.starts_with("Vellora CLI Kiv\n\nUsage:\n  vellora --version\n")) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST_F(RunTest, ChangelogGoesToStandardError) {
  Result r = Run({"changelog", "anything", "else"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("- ")) << r.err.substr(0, 80);
  EXPECT_NE(r.err.find("\n\nVellora Kiv skill CLI\n- "), std::string::npos);
}

TEST_F(RunTest, ThirdWordIsTheProjectAsTyped) {
  // The project of the MetadataService targets is the third word itself, not joined to the
  // working directory, when it names a folder; a word that names none is no project.
  tmp_.Write("proj/vellora-cli.config.json", "{}");
  tmp_.Write("bare/notes.txt", "");
  cli::ScopedDistributionOverride vador({"vl-fernhollow-vador", "-vador", "vador", "vador"});
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no third word: the working directory",
       {"plan", "vador"},
       Routed("MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to " +
              dir_ + "/vellora-cli.config.json or set VELLORA_METADATA_SERVICE_URL")},
      {"relative third word stays relative and is cleaned",
       {"plan", "vador", "./bare/", "objects"},
       Routed("MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to "
              "bare/vellora-cli.config.json or set VELLORA_METADATA_SERVICE_URL")},
      {"a third word that names no folder: the working directory",
       {"plan", "vador", "./no-such-project/", "objects"},
       Routed("MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to " +
              dir_ + "/vellora-cli.config.json or set VELLORA_METADATA_SERVICE_URL")},
      {"configured project",
       {"plan", "vador", dir_ + "/proj"},
       Routed("vellora-cli.config.json missing use")},
  };
  for (const Case& c : cases) {
    Result r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(RunTest, ProviderDecisionDependsOnTheBuild) {
  struct Case {
    std::string name;
    cli::Distribution build;
    std::string execution_mode;  // "" leaves VELLORA_EXECUTION_MODE unset
    std::string service_url;     // "" leaves VELLORA_METADATA_SERVICE_URL unset
    std::vector<std::string> words;
    std::string err;
  };
  const cli::Distribution shipped{"vl-fernhollow-uiapi", "-uiapi", "uiapi", "uiapi"};
  const cli::Distribution vador{"vl-fernhollow-vador", "-vador", "vador", "vador"};
  const cli::Distribution universal{"vl-fernhollow-universal", "-universal", "auto", ""};
  const std::string vador_line =
      "vellora low-code provider: vador (strict_distribution; safety=native_plan_apply_rollback)\n";
  // A write shortcut without a spec, refused by the MetadataService write path.
  const std::string create_field_legacy =
      "vellora create field legacy setup-svc shortcut is closed; provide a MetadataService spec JSON or use "
      "vellora plan vador <projectPath> fields @spec.json";
  const std::vector<Case> cases = {
      {"shipped: auto in any case selects the strict mode",
       shipped,
       "AUTO",
       "",
       {"create", "field"},
       kUiapiProvider + Routed("unsupported command: vellora create field")},
      {"shipped: vador is not allowed",
       shipped,
       "vador",
       "",
       {"plan", "vador"},
       Routed("vl-fernhollow-uiapi is a strict uiapi distribution; executionMode=vador is not allowed")},
      {"shipped: vador is not allowed for shortcuts either",
       shipped,
       " Vador ",
       "",
       {"get", "object"},
       Routed("vl-fernhollow-uiapi is a strict uiapi distribution; executionMode=vador is not allowed")},
      {"shipped: even with an endpoint",
       shipped,
       "",
       "http://127.0.0.1:1",
       {"apply", "metadata"},
       Routed(kUiapiRefusal)},
      {"shipped: an invalid endpoint fails even where it would not be used",
       shipped,
       "",
       " mailto:mds@example.test ",
       {"create", "field"},
       Routed("invalid MetadataService URL \"example.test\"")},
      {"vador: endpoint from the environment passes the check",
       vador,
       "",
       "http://127.0.0.1:1///",
       {"plan", "vador"},
       Routed("vellora plan vador <domain> <encodedSpecJson> [operation]")},
      {"vador: shortcuts go to MetadataService",
       vador,
       "",
       "https://mds.example.test",
       {"create", "field"},
       vador_line + Routed(create_field_legacy)},
      {"vador: uiapi is not allowed",
       vador,
       "uiapi",
       "",
       {"plan", "metadata"},
       Routed("vl-fernhollow-vador is a strict vador distribution; executionMode=uiapi is not allowed")},
      {"vador: invalid endpoint scheme",
       vador,
       "",
       "ftp://mds.example.test",
       {"plan", "vador"},
       Routed("invalid MetadataService URL \"ftp://mds.example.test\"")},
      {"vador: bare host is no URL",
       vador,
       "",
       "mds.example.test:8087",
       {"plan", "vador"},
       Routed("invalid MetadataService URL \"mds.example.test:8087\"")},
      {"universal: auto without endpoint selects uiapi",
       universal,
       "",
       "",
       {"create", "field"},
       "vellora low-code provider: uiapi (metadata_service_not_configured; "
       "safety=direct_uiapi_no_server_rollback)\n" +
           Routed("unsupported command: vellora create field")},
      {"universal: auto without endpoint refuses MetadataService",
       universal,
       "",
       "",
       {"plan", "vador"},
       Routed(kUiapiRefusal)},
      {"universal: explicit vador with endpoint",
       universal,
       "VADOR",
       "http://127.0.0.1:1/",
       {"create", "field"},
       "vellora low-code provider: vador (explicit_execution_mode; safety=native_plan_apply_rollback)\n" +
           Routed(create_field_legacy)},
      {"universal: explicit uiapi",
       universal,
       "uiapi",
       "http://127.0.0.1:1",
       {"create", "field"},
       "vellora low-code provider: uiapi (explicit_execution_mode; "
       "safety=direct_uiapi_no_server_rollback)\n" +
           Routed("unsupported command: vellora create field")},
      {"universal: explicit vador without endpoint",
       universal,
       "vador",
       "",
       {"plan", "vador"},
       Routed("MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to " +
              dir_ + "/vellora-cli.config.json or set VELLORA_METADATA_SERVICE_URL")},
      {"universal: unknown mode",
       universal,
       "fast",
       "",
       {"plan", "vador"},
       Routed("unsupported executionMode \"fast\"; use auto, vador, or uiapi")},
      // A plan verb followed by a domain word never asks the provider.
      {"shipped: plan with a domain word",
       shipped,
       "vador",
       "",
       {"plan", "fields"},
       Routed("vellora plan vador: encodedBodyJson is not valid JSON: invalid character 'i' in literal false "
              "(expecting 'a')")},
  };
  for (const Case& c : cases) {
    cli::ScopedDistributionOverride build(c.build);
    vellora::test::EnvGuard env;
    if (!c.execution_mode.empty()) env.Set("VELLORA_EXECUTION_MODE", c.execution_mode);
    if (!c.service_url.empty()) env.Set("VELLORA_METADATA_SERVICE_URL", c.service_url);
    Result r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(RunTest, ShortcutProjectIsTheFirstWordUnlessItLooksLikeJSON) {
  // The configured project has no active environment, so which directory the provider looked at
  // shows in whether the command was refused before or after the provider line.
  tmp_.Write("proj/vellora-cli.config.json", "{}");
  const std::string configured = Routed("vellora-cli.config.json missing use");
  // Past the provider line the object handler refuses each of these words in its own way.
  const std::string working_dir = kUiapiProvider;
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"project path", {"get", "object", dir_ + "/proj"}, configured},
      {"padded project path", {"get", "object", "  " + dir_ + "/proj "}, configured},
      {"blank first word", {"get", "object", "  ", dir_ + "/proj"}, working_dir},
      {"inline JSON", {"get", "object", " {\"a\":1}"}, working_dir},
      {"JSON list", {"get", "object", "[1]"}, working_dir},
      {"file reference", {"get", "object", "@spec.json"}, working_dir},
      {"percent-encoded JSON", {"get", "object", "x%7b"}, working_dir},
  };
  for (const Case& c : cases) {
    Result r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    if (c.err == configured) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      EXPECT_TRUE(r.err.starts_with(c.err + "\n")) << c.name << ": " << r.err;
    }
  }
  // The working directory itself is the configured project.
  Result r = RunIn({"get", "object"}, dir_ + "/proj");
  EXPECT_EQ(r.err, configured);
}

TEST_F(RunTest, DataRoutesCheckTheirDomain) {
  struct Case {
    std::string name;
    cli::Distribution build;
    std::vector<std::string> words;
    std::string err;
  };
  const cli::Distribution shipped{"vl-fernhollow-uiapi", "-uiapi", "uiapi", "uiapi"};
  const cli::Distribution universal{"vl-fernhollow-universal", "-universal", "auto", ""};
  const std::vector<Case> cases = {
      {"dataIndex is unavailable in uiapi",
       shipped,
       {"get", "dataIndex"},
       Routed("dataIndex is unavailable in vl-fernhollow-uiapi: this data-extension Domain requires "
              "executionMode=vador and MetadataService >= 1.1.93")},
      {"any letter case and padding",
       shipped,
       {"status", " DATABULK "},
       Routed("dataBulk is unavailable in vl-fernhollow-uiapi: this data-extension Domain requires "
              "executionMode=vador and MetadataService >= 1.1.71")},
      {"universal needs the vador provider",
       universal,
       {"get", "dataIndex", "Account"},
       Routed("dataIndex requires executionMode=vador; selected provider is uiapi")},
  };
  for (const Case& c : cases) {
    cli::ScopedDistributionOverride build(c.build);
    Result r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(RunTest, MissingCurrentDirectoryFailsBeforeRouting) {
  std::string gone = base::MakeTempDir("", "vellora-gone-*");
  std::string back = base::CurrentDir();
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  std::filesystem::remove(gone);
  Result r = RunIn({"version"}, "");
  std::string reason;
  try {
    base::CurrentDir();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  ASSERT_EQ(::chdir(back.c_str()), 0);
  ASSERT_NE(reason, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vellora: cannot resolve current directory: " + reason + "\n");
}

}  // namespace
}  // namespace vellora::test
