// Loading of the built-in catalog: parsed and checked at most once per process.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "assets/assets.h"
#include "base/error.h"
#include "domaincatalog/internal.h"

namespace vellora::domaincatalog {

// One parse outcome: the catalog, or the error it failed with.
struct ScopedCatalogOverride::State {
  std::string bytes;
  bool done = false;
  std::optional<Catalog> catalog;
  std::exception_ptr error;
};

namespace {

constexpr char kAssetPath[] = "domaincatalog/catalog.json";

ScopedCatalogOverride::State* g_override = nullptr;

const Catalog& Resolve(ScopedCatalogOverride::State& state, std::string_view bytes) {
  if (!state.done) {
    state.done = true;
    try {
      state.catalog = LoadFrom(bytes);
    } catch (...) {
      state.error = std::current_exception();
    }
  }
  if (state.error) std::rethrow_exception(state.error);
  return *state.catalog;
}

}  // namespace

Catalog LoadFrom(std::string_view bytes) {
  Catalog catalog = internal::Parse(bytes);
  internal::Check(catalog);
  return catalog;
}

const Catalog& Load() {
  if (g_override != nullptr) return Resolve(*g_override, g_override->bytes);
  static ScopedCatalogOverride::State built;
  // A missing asset reads as empty text, which fails as invalid JSON.
  return Resolve(built, assets::Read(kAssetPath).value_or(std::string_view()));
}

ScopedCatalogOverride::ScopedCatalogOverride(std::string bytes)
    : state_(std::make_unique<State>()), previous_(g_override) {
  state_->bytes = std::move(bytes);
  g_override = state_.get();
}

ScopedCatalogOverride::~ScopedCatalogOverride() { g_override = previous_; }

namespace internal {

const Catalog* TryLoad() {
  try {
    return &Load();
  } catch (const Error&) {
    // Look-ups report a catalog that cannot be loaded as "not found"; the listings that must
    // show the load error call Load themselves.
    return nullptr;
  }
}

}  // namespace internal
}  // namespace vellora::domaincatalog
