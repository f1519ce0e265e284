#include "httpclient/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"

namespace vellora::httpclient::internal {
namespace {

// The run-time name of the library whose headers we build against (soname of libcurl 7.x/8.x).
constexpr const char* kLibrary = "libcurl.so.4";

template <class F>
void Bind(void* lib, const char* name, F& slot) {
  void* sym = ::dlsym(lib, name);
  if (sym == nullptr) throw Error(std::string("cannot load ") + kLibrary + ": missing " + name);
  slot = reinterpret_cast<F>(sym);
}

CurlApi LoadCurl() {
  void* lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = ::dlerror();
    throw Error(std::string("cannot load ") + kLibrary + ": " + (why != nullptr ? why : "unknown error"));
  }
  CurlApi api{};
  CURLcode (*global_init)(long) = nullptr;
  Bind(lib, "curl_global_init", global_init);
  Bind(lib, "curl_easy_init", api.easy_init);
  Bind(lib, "curl_easy_setopt", api.easy_setopt);
  Bind(lib, "curl_easy_perform", api.easy_perform);
  Bind(lib, "curl_easy_getinfo", api.easy_getinfo);
  Bind(lib, "curl_easy_cleanup", api.easy_cleanup);
  Bind(lib, "curl_easy_strerror", api.easy_strerror);
  Bind(lib, "curl_slist_append", api.slist_append);
  Bind(lib, "curl_slist_free_all", api.slist_free_all);
  Bind(lib, "curl_share_init", api.share_init);
  Bind(lib, "curl_share_setopt", api.share_setopt);
  Bind(lib, "curl_share_cleanup", api.share_cleanup);
  CURLcode rc = global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) throw Error(std::string("cannot initialise libcurl: ") + api.easy_strerror(rc));
  // The library stays loaded for the life of the process; its global state is never torn down.
  return api;
}

}  // namespace

const CurlApi& Curl() {
  // Not a function-local static of type CurlApi: a failed load must be retried (and reported)
  // by the next caller instead of leaving a half-initialised table behind.
  static std::mutex mu;
  static std::optional<CurlApi> api;  // trivially destructible: no work at exit
  std::lock_guard<std::mutex> lock(mu);
  if (!api) api = LoadCurl();
  return *api;
}

}  // namespace vellora::httpclient::internal
