// The dependency walk of a page component publish over a generated component folder of a size a
// real one reaches: a main .vue file and some hundreds of .vue, .js, .scss and .css files in
// nested folders that import each other (with cycles, extensionless and folder-index specifiers,
// package imports and a sensitive file the filter drops), as the publish walks it: every file
// reached from the main file, then the component's safe ones. Reports files/s and bytes/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "pages/component_deps.h"

namespace {

constexpr const char* kFolder = "sales-dashboard";

struct SourceFile {
  std::string path;  // relative to the component folder
  bool style = false;
  std::vector<size_t> imports;  // indexes of the files it imports
};

// The specifier `from` uses for `to`: relative, "./" for the same folder, and without the
// extension for every third script.
std::string Specifier(const SourceFile& from, const SourceFile& to, size_t salt) {
  std::string rel = vellora::base::RelPath(vellora::base::PathDir("/c/" + from.path), "/c/" + to.path);
  if (!rel.starts_with("..")) rel = "./" + rel;
  if (!to.style && salt % 3 == 0) rel.resize(rel.size() - vellora::base::PathExt(rel).size());
  return rel;
}

// Some lines of template, code or rules so the files are the size of real ones, about 2 KB.
std::string Filler(const SourceFile& file, size_t n) {
  std::string text;
  for (size_t i = 0; i < 24; ++i) {
    const std::string k = std::to_string(n) + "_" + std::to_string(i);
    text += file.style ? ".card-" + k + " { margin: 0 4px; color: var(--accent-" + k + "); }\n"
                       : "export function step" + k +
                             "(rows) { return rows.filter((r) => r.id !== " + std::to_string(i) + "); }\n";
  }
  return text;
}

// Writes the component under `project`: `count` files besides the main one.
void WriteComponent(const std::string& project, size_t count) {
  const std::string dir = vellora::base::JoinPaths(project, "frontend/pagecomponents", kFolder);
  static const char* const kScriptDirs[] = {"components",
                                            "components/table",
                                            "components/table/cells",
                                            "components/charts",
                                            "components/forms",
                                            "views",
                                            "store/modules",
                                            "api",
                                            "utils"};
  static const char* const kStyleDirs[] = {"styles", "styles/partials", "components/table"};
  std::mt19937 rng(20261215);
  std::vector<SourceFile> files;
  files.push_back({std::string(kFolder) + ".vue", false, {}});
  for (size_t i = 1; i <= count; ++i) {
    SourceFile f;
    const uint32_t kind = rng() % 10;
    f.style = kind >= 8;
    if (f.style) {
      f.path =
          std::string(kStyleDirs[rng() % 3]) + "/part" + std::to_string(i) + (kind == 8 ? ".scss" : ".css");
    } else {
      f.path =
          std::string(kScriptDirs[rng() % 9]) + "/Item" + std::to_string(i) + (kind < 4 ? ".vue" : ".js");
    }
    // Every file is reached: an earlier file that can import it does.
    for (;;) {
      SourceFile& parent = files[rng() % files.size()];
      const bool parent_vue = parent.path.ends_with(".vue");
      if (f.style ? parent.style || parent_vue : !parent.style) {
        parent.imports.push_back(i);
        break;
      }
    }
    files.push_back(std::move(f));
  }
  // Further imports of files already reached elsewhere, cycles among them.
  for (size_t i = 0; i < files.size(); ++i) {
    for (int extra = 0; extra < 3; ++extra) {
      const size_t target = 1 + rng() % count;
      const bool vue = files[i].path.ends_with(".vue");
      if (files[target].style ? files[i].style || vue : !files[i].style) files[i].imports.push_back(target);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const SourceFile& f = files[i];
    std::string script;
    std::string style;
    for (size_t k = 0; k < f.imports.size(); ++k) {
      const SourceFile& to = files[f.imports[k]];
      const std::string spec = Specifier(f, to, i + k);
      if (to.style) {
        style += "@import '" + spec + "';\n";
      } else if (k % 4 == 3) {
        script += "const dep" + std::to_string(k) + " = require('" + spec + "')\n";
      } else {
        script += "import Dep" + std::to_string(k) + " from '" + spec + "'\n";
      }
    }
    std::string text;
    if (f.path.ends_with(".vue")) {
      text =
          "<template>\n  <div class=\"card\"><slot /></div>\n</template>\n<script>\nimport { ref } from "
          "'vue'\n" +
          script + "import helpers from './helpers'\nimport tokenStore from '../utils/tokenStore'\n" +
          Filler(f, i) + "</script>\n<style lang=\"scss\" scoped>\n" + style + "</style>\n";
    } else if (f.style) {
      text = style + Filler(f, i);
    } else {
      text = "import axios from 'axios'\n" + script + Filler(f, i);
    }
    const std::string path = vellora::base::JoinPaths(dir, f.path);
    vellora::base::MakeDirs(vellora::base::PathDir(path));
    vellora::base::WriteFile(path, text);
  }
  // Folder indexes for "./helpers", and a sensitive file the filter leaves out.
  for (const char* folder :
       {"", "components/", "components/table/", "components/table/cells/", "components/charts/",
        "components/forms/", "views/", "store/", "api/", "utils/"}) {
    vellora::base::MakeDirs(dir + "/" + folder + "helpers");
    vellora::base::WriteFile(dir + "/" + folder + "helpers/index.js", "export default {}\n");
  }
  vellora::base::WriteFile(dir + "/utils/tokenStore.js", "export default 'x'\n");
}

void BM_PageComponentDependencyWalk(benchmark::State& state) {
  const std::string project = vellora::base::MakeTempDir("", "vellora-component-deps-bench-*");
  WriteComponent(project, static_cast<size_t>(state.range(0)));
  const std::string main_file =
      vellora::base::JoinPaths(project, "frontend/pagecomponents", kFolder, std::string(kFolder) + ".vue");
  size_t walked = 0;
  size_t kept = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::set<std::string> visited;
    vellora::pages::PageComponentFiles files;
    vellora::pages::CollectPageComponentDependency(main_file, project, visited, files);
    vellora::pages::PageComponentFiles safe =
        vellora::pages::SafePageComponentDependencies(project, kFolder, files);
    walked = files.size();
    kept = safe.size();
    for (const auto& [path, text] : files) bytes += text.size();
    benchmark::DoNotOptimize(safe);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(walked));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files_walked"] = static_cast<double>(walked);
  state.counters["files_kept"] = static_cast<double>(kept);
  vellora::base::RemoveAll(project);
}
// The number of generated files besides the main one.
BENCHMARK(BM_PageComponentDependencyWalk)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
