#include <curl/curl.h>

#include <mutex>

#include "platform/http/HttpRequest.h"
#include "platform/http/InternetSession.h"

namespace platform {

void StartHttp() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

struct Transfer {
  std::string* body;
  const std::atomic<bool>* cancel;
  bool full = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  size_t room = kHttpBodyLimit - t->body->size();
  t->body->append(data, n < room ? n : room);
  if (t->body->size() < kHttpBodyLimit) return n;
  t->full = true;
  return 0;  // enough: ends the transfer
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

}  // namespace

bool CHttpFile::SendRequest() {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_slist* list = nullptr;
  size_t start = 0;
  for (size_t end; (end = headers_.find('\n', start)) != std::string::npos; start = end + 1)
    list = curl_slist_append(list, headers_.substr(start, end - start).c_str());

  body_.clear();
  readPos_ = 0;
  status_ = 0;
  Transfer transfer{&body_, cancel_};
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent_.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // see StatusCode
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);        // not on a thread of ours
  // A cancelled transfer whose name look-up hangs leaves the resolver's
  // thread to end on its own (libcurl's code and memory) instead of waiting
  // for it: unload must not wait on a stuck DNS.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts_.totalMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status_);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);

  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.full)) return true;
  if (cancel_ && cancel_->load()) return false;
  throw InternetException(curl_easy_strerror(result));
}

}  // namespace platform
