#include "netsdk/detail/Http.h"

#include <algorithm>
#include <cctype>

#include "base/Gzip.h"

namespace tavi {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const std::string* findHeader(const HeaderList& headers, const std::string& name) {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return &value;
    return nullptr;
}

void setHeader(HeaderList& headers, const std::string& name, const std::string& value) {
    for (auto& [key, old] : headers) {
        if (sameName(key, name)) {
            key = name;
            old = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

bool gzipRequested(const HeaderList& headers) {
    const std::string* encoding = findHeader(headers, "Content-Encoding");
    return encoding && sameName(*encoding, "gzip");
}

std::string gzipCompress(const std::string& data) {
    return base::gzip(data);
}

}  // namespace tavi
