// The game's web page, served from a folder (make web's build/web) under
// /play/: GET and HEAD of its files with their content types, compressed
// once per file version and kept in memory, with a validator so that a
// browser's reload asks again and is answered 304 when nothing changed.
// Only plain names are served: a path whose parts are not letters, digits,
// '.', '-' or '_' (and none starting with '.'), that leaves the folder
// through a link, or that is not a regular file is answered 404.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/Http.h"

namespace server {

class WebPage {
  public:
    // `folder` must exist; what it holds is read on each request.
    explicit WebPage(std::string folder);

    // The answer to a path under /play/ ("/play/" itself is index.html).
    Answer serve(Call& call);

    // The content type of a file name, by its extension.
    static std::string contentType(const std::string& name);

  private:
    struct File;
    std::string folder_;  // canonical, ending in "/"
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const File>> files_;
};

// GET /play (moved to /play/) and every path under /play/.
void registerWebPage(Router& router, WebPage& page);

}  // namespace server
