/*
 * Runs one blocking GET on a fresh libcurl easy handle and turns the outcome into an HttpReply or
 * an Error. HttpGet keeps a Transfer on its stack and hands its address to libcurl, which calls
 * OnBody and OnProgress while curl_easy_perform runs. OnBody gathers the body under the size cap;
 * OnProgress watches the stop token. Afterwards the outcome is sorted in a fixed order: size,
 * stop, other curl errors, redirects.
 */
#include "core/sys/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

namespace tevrin::core::sys {

namespace {

constexpr long kRedirectFirst = 300;  // status codes 300 to 399 ask for a redirect
constexpr long kRedirectLast = 399;

// curl_global_init has to come before the first easy handle; call_once makes threads that race
// here wait until it has finished.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasPrefixNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

struct Transfer {
    std::string body;
    size_t max_reply = 0;
    bool too_large = false;
    const std::stop_token* stop = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The subtraction cannot wrap because the body never grows past max_reply. With a cap of 10
    // and 8 bytes held, a chunk of 2 fits and one of 3 is refused.
    if (n > t->max_reply - t->body.size()) {
        t->too_large = true;
        return 0;  // anything but n ends the transfer
    }
    t->body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which HttpGet
    // reports as a stop.
    return t->stop->stop_requested() ? 1 : 0;
}

}  // namespace

Result<HttpReply> HttpGet(const std::string& url, const HttpGetOptions& options) {
    if (!HasPrefixNoCase(url, "http://") && !HasPrefixNoCase(url, "https://")) {
        return Error::Format("url is not http or https: %s", url);
    }
    if (options.stop.stop_requested()) return Error("http request stopped");
    GlobalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return Error("http client: curl_easy_init failed");

    Transfer transfer;
    transfer.max_reply = options.max_reply;
    transfer.stop = &options.stop;
    char reason[CURL_ERROR_SIZE] = {};
    const long timeout_ms = static_cast<long>(options.timeout.count());
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Leaves a 3xx reply as the final one, for the status check after the transfer to refuse.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs must not raise signals in a threaded program
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    // Refuses early when the server announces a larger size; OnBody still counts the bytes when no
    // size is announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_reply));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);

    const CURLcode code = curl_easy_perform(h);
    // Tested first because OnBody's refusal reaches curl as a plain write error, which would hide
    // the real cause.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return Error::Format("http reply larger than %d bytes", options.max_reply);
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return Error("http request stopped");
    if (code != CURLE_OK) {
        return Error::Format("http get %s: %s", url, reason[0] != 0 ? reason : curl_easy_strerror(code));
    }
    HttpReply reply;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    if (reply.status >= kRedirectFirst && reply.status <= kRedirectLast) {
        return Error::Format("http redirect refused (status %d)", reply.status);
    }
    reply.body = std::move(transfer.body);
    return reply;
}

}  // namespace tevrin::core::sys
