/*
 * Answers a request under /play/ from memory while the file on disk keeps its size and
 * modification time, and reads and compresses it again once they differ. The path becomes a name
 * that is checked as text, resolved on disk and checked again before the cache is looked up.
 * Concurrent requests share the cache under a mutex, which is held for the lookup and for the
 * store but not for the slow reading and compressing between them.
 */
#include "server/WebPage.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/Gzip.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "/play/";
// A file bigger than this is not the page's: refused rather than read.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

// Parts of letters, digits, '.', '-' and '_', none empty or starting with
// '.', so that no part is ".." nor a hidden file, and nothing needs decoding.
bool plainPath(const std::string& path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    // With <=, a closing slash gives one more round: "a/" has the parts "a" and "", and the empty
    // one refuses it.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end == start || path[start] == '.') return false;
        for (std::size_t i = start; i < end; ++i) {
            const char c = path[i];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '-' || c == '_';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

Answer notFound(Call& call) {
    return codeAnswer(call, 404, -2, "no such file");
}

}  // namespace

// One version of a file, constant once shared: a request that holds an old version can finish with
// it after a newer one has taken its place in the map.
struct WebPage::File {
    std::string etag;
    std::string bytes;
    std::string gzipped;
};

WebPage::WebPage(std::string folder) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    folder_ = (ec ? fs::path(folder) : canonical).string();
    // The closing slash makes serve's prefix comparison end at a whole folder name: "/srv/web/" is
    // no prefix of "/srv/web2/a.js".
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

std::string WebPage::contentType(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::size_t dot = name.rfind('.');
    // A slash after the last dot means the dot belongs to a folder, as in "v1.2/readme", so the
    // file has no extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return "application/octet-stream";
    auto it = types.find(name.substr(dot));
    return it == types.end() ? "application/octet-stream" : it->second;
}

Answer WebPage::serve(Call& call) {
    const std::string& path = call.request.path;
    // sizeof counts the terminating zero, so 6 characters are cut: "/play/js/a.js" gives
    // "js/a.js", and "/play/" gives an empty name.
    std::string name = path.size() > sizeof kPrefix - 1 ? path.substr(sizeof kPrefix - 1) : "";
    if (name.empty() || name.back() == '/') name += "index.html";
    if (!plainPath(name)) return notFound(call);

    // The file must be inside the folder once every link is followed, and
    // a regular file.
    std::error_code ec;
    const fs::path real = fs::canonical(folder_ + name, ec);
    if (ec || real.string().compare(0, folder_.size(), folder_) != 0) return notFound(call);
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes)
        return notFound(call);
    // A file of 12 bytes changed at 100 s and 7 ns has the tag "12-100.7", quotes included.
    const std::string etag = "\"" + std::to_string(info.st_size) + "-" + std::to_string(info.st_mtim.tv_sec) +
                             "." + std::to_string(info.st_mtim.tv_nsec) + "\"";

    std::shared_ptr<const File> file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = files_.find(name);
        if (it != files_.end() && it->second->etag == etag) file = it->second;
    }
    if (!file) {
        std::ifstream in(real, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Copying from the buffer leaves the state of `in` alone, so this catches a file that did
        // not open. A short read is caught by the size comparison below, and an empty file passes
        // both.
        if (!in && !in.eof()) return notFound(call);
        auto fresh = std::make_shared<File>();
        fresh->etag = etag;
        fresh->bytes = std::move(bytes).str();
        // Bytes of another length must not be kept under a tag made from the earlier stat.
        if (static_cast<std::uintmax_t>(fresh->bytes.size()) != static_cast<std::uintmax_t>(info.st_size))
            return codeAnswer(call, 503, -3, "the file changed while read");
        fresh->gzipped = base::gzip(fresh->bytes);
        file = fresh;
        std::lock_guard<std::mutex> lock(mutex_);
        // Two requests may load the same file at once: the later store wins, and both answer from
        // their own copy.
        files_[name] = fresh;
    }

    Answer answer;
    answer.contentType = contentType(name);
    // Asked again on every load: a new build is seen at once.
    answer.headers = {{"Cache-Control", "no-cache"}, {"ETag", file->etag}, {"Vary", "Accept-Encoding"}};
    // Compared after the headers are set, so that the 304 carries them too.
    if (const std::string* match = call.header("If-None-Match"); match && *match == file->etag) {
        answer.status = 304;
        return answer;
    }
    const std::string* accept = call.header("Accept-Encoding");
    if (accept && accept->find("gzip") != std::string::npos) {
        answer.body = file->gzipped;
        answer.contentEncoding = "gzip";
    } else {
        answer.body = file->bytes;
        answer.compress = false;
    }
    return answer;
}

void registerWebPage(Router& router, WebPage& page) {
    // Without the closing slash a browser would resolve the page's relative links against "/",
    // asking for /a.js instead of /play/a.js.
    router.get("/play", [](Call&) {
        Answer answer;
        answer.status = 308;
        answer.contentType = "text/plain; charset=utf-8";
        answer.headers = {{"Location", kPrefix}};
        return answer;
    });
    // The handler keeps a reference, so `page` must outlive the router's use.
    router.getUnder(kPrefix, [&page](Call& call) { return page.serve(call); });
}

}  // namespace server
