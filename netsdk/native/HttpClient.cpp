/*
 * Sends one POST at a time through libcurl and blocks the calling thread until the answer is
 * complete, the transfer fails or it is cancelled. perform() sets the easy handle up anew for each
 * request and drives it through the multi handle, whose poll another thread can interrupt with
 * wakeup(). The answer reaches the result through writeBody(), which enforces the size limit. To
 * cancel, set the abort flag first and then call wakeup(); the other way round, the poll may go on
 * for up to a second.
 */
#include "netsdk/native/HttpClient.h"

#include <curl/curl.h>

namespace tavi {

namespace {

// What writeBody() works on during one transfer. libcurl reports a refused write as a plain write
// error, so `tooLarge` records that the limit was the cause.
struct Sink {
    std::string* body;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // The limit counts bytes after decoding, so a small compressed answer cannot grow past it. A
    // body of exactly kMaxAnswerBytes is still accepted.
    if (sink->body->size() + bytes > kMaxAnswerBytes) {
        sink->tooLarge = true;
        return 0;  // breaks the transfer off
    }
    sink->body->append(data, bytes);
    return bytes;
}

}  // namespace

HttpClient::HttpClient() {
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
}

void HttpClient::wakeup() {
    if (multi_) curl_multi_wakeup(multi_);
}

HttpResult HttpClient::perform(const HttpRequest& request, const std::atomic<bool>& abort) {
    HttpResult result;
    if (!multi_ || !easy_) {
        result.curlCode = CURLE_FAILED_INIT;
        result.error = "the HTTP client could not be set up";
        return result;
    }
    CURL* easy = easy_;
    curl_easy_reset(easy);

    const bool compress = gzipRequested(request.headers);
    const std::string* accept = findHeader(request.headers, "Accept-Encoding");
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so `body` has to live until the
    // transfer is over.
    const std::string body = compress ? gzipCompress(request.body) : std::string();
    const std::string& sent = compress ? body : request.body;

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        // libcurl writes Accept-Encoding itself when it is to decode the answer.
        if (sameName(name, "Accept-Encoding")) continue;
        // In libcurl's header list "X-A;" sends the header with an empty value, while "X-A:" would
        // leave it out.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "100-continue" round trip before larger bodies.
    headers = curl_slist_append(headers, "Expect:");

    Sink sink{&result.body};
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, sent.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) {
        // CAINFO replaces libcurl's default bundle; the directory keeps the system's authorities
        // accepted next to the given file.
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (accept) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, accept->c_str());

    CURLcode code = CURLE_OK;
    bool aborted = false;
    curl_multi_add_handle(multi_, easy);
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (abort.load()) {
            aborted = true;
            break;
        }
        // Sleeps until there is socket activity, a wakeup() or a second has passed. A wakeup()
        // sent before the poll begins is not lost: it ends the next poll at once.
        if (curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (abort.load()) {
            aborted = true;
            break;
        }
    }
    // Taking the handle out ends a transfer still in flight, and must come before the header list
    // it uses is freed.
    curl_multi_remove_handle(multi_, easy);
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    if (aborted) {
        result.curlCode = CURLE_ABORTED_BY_CALLBACK;
        result.error = "cancelled";
    } else if (compress && body.empty()) {
        result.curlCode = CURLE_BAD_CONTENT_ENCODING;
        result.error = "the request body could not be compressed";
    } else if (code != CURLE_OK) {
        result.curlCode = code;
        result.error = sink.tooLarge
                           ? "the answer exceeds " + std::to_string(kMaxAnswerBytes) + " bytes"
                           : std::string(curl_easy_strerror(code)) + (errorText[0] ? ": " : "") + errorText;
    } else {
        // Completed means an answer arrived in full, whatever its status: a 503 that success()
        // refuses gives "HTTP 503" and keeps its body.
        result.completed = true;
        if (!result.success()) result.error = "HTTP " + std::to_string(status);
    }
    if (!result.completed || !result.success()) {
        if (!result.completed) result.body.clear();
    }
    return result;
}

}  // namespace tavi
