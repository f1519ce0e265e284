// The handful of libcurl functions the transport uses, bound at run time. libcurl (and the TLS
// stack behind it) is loaded on the first request, so commands that make none never pay for it.
// Internal to httpclient.
#pragma once

#include <curl/curl.h>

namespace vellora::httpclient::internal {

struct CurlApi {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLSHcode (*share_cleanup)(CURLSH*);
};

// The bound functions, loading and initialising libcurl on the first call (thread-safe).
// Throws vellora::Error when the library or one of the functions cannot be found.
const CurlApi& Curl();

}  // namespace vellora::httpclient::internal
