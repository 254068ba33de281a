// The server's web page (--web DIR at /play/): the files with their types,
// compressed once, revalidated with their ETag; nothing outside the folder,
// whatever the path or the links inside it say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Gzip.h"
#include "tests/server/ServerProcess.h"

namespace {

using servertest::makeTempDir;
using servertest::ServerProcess;
namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class WebPage : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = makeTempDir();
        page_ = fs::path(root_) / "web";
        writeFile(page_ / "index.html", "<!doctype html><title>page</title>");
        writeFile(page_ / "vortalin.wasm", std::string("\0asm", 4) + std::string(4000, 'w'));
        writeFile(page_ / "vortalin.js", "var Module;");
        writeFile(page_ / "sub" / "data.json", "{}");
        writeFile(fs::path(root_) / "secret.txt", "outside");
        // Links inside the folder: to a file outside, to a folder outside,
        // and to a file inside (which is served: it stays in the folder).
        fs::create_symlink(fs::path(root_) / "secret.txt", page_ / "secret.txt");
        fs::create_symlink(fs::path(root_), page_ / "up");
        fs::create_symlink(page_ / "vortalin.js", page_ / "same.js");
        fs::create_directories(page_ / "folder.js");
        server_ = std::make_unique<ServerProcess>("sqlite:" + root_ + "/db",
                                                  std::vector<std::string>{"--web", page_.string()});
        ASSERT_GT(server_->port(), 0);
        http_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    }
    void TearDown() override {
        http_.reset();
        server_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string root_;
    fs::path page_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<httplib::Client> http_;
};

TEST_F(WebPage, ServesItsFilesWithTheirTypesAndNothingElse) {
    struct Case {
        const char* path;
        int status;
        const char* type;  // for a 200
    };
    const Case cases[] = {
        {"/play/", 200, "text/html; charset=utf-8"},
        {"/play/index.html", 200, "text/html; charset=utf-8"},
        {"/play/vortalin.wasm", 200, "application/wasm"},
        {"/play/vortalin.js", 200, "text/javascript; charset=utf-8"},
        {"/play/sub/data.json", 200, "application/json"},
        {"/play/same.js", 200, "text/javascript; charset=utf-8"},
        {"/play/sub/", 404, ""},  // no index there
        {"/play/../secret.txt", 404, ""},
        {"/play/sub/../../secret.txt", 404, ""},
        {"/play/%2e%2e/secret.txt", 404, ""},
        {"/play/..%2fsecret.txt", 404, ""},
        {"/play/secret.txt", 404, ""},     // a link out of the folder
        {"/play/up/secret.txt", 404, ""},  // through a linked folder
        {"/play/.", 404, ""},
        {"/play//index.html", 404, ""},
        {"/play/folder.js", 404, ""},  // not a regular file
        {"/play/missing.js", 404, ""},
        {"/play/index.html%00.js", 404, ""},
        {"/playground", 404, ""},
    };
    for (const Case& c : cases) {
        auto reply = http_->Get(c.path);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(reply->get_header_value("Content-Type"), c.type) << c.path;
        } else {
            EXPECT_EQ(reply->body.find("outside"), std::string::npos) << c.path;
        }
    }
    auto moved = http_->Get("/play");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 308);
    EXPECT_EQ(moved->get_header_value("Location"), "/play/");
}

TEST_F(WebPage, AFileIsCompressedForClientsThatTakeGzipAndRevalidatedByItsTag) {
    auto plain = http_->Get("/play/vortalin.wasm");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(plain->body.size(), 4004u);
    // The bytes as sent, not inflated by the client.
    http_->set_decompress(false);
    auto packed = http_->Get("/play/vortalin.wasm", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(packed->body.size(), 200u);
    std::string unpacked;
    ASSERT_EQ(base::inflate(packed->body, 1 << 20, unpacked), base::Inflated::Ok);
    EXPECT_EQ(unpacked, plain->body);
    const std::string tag = plain->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(plain->get_header_value("Cache-Control"), "no-cache");
    auto same = http_->Get("/play/vortalin.wasm", {{"If-None-Match", tag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    EXPECT_TRUE(same->body.empty());

    // A new build of the file is served at once, under a new tag.
    writeFile(page_ / "vortalin.wasm", "new build");
    auto fresh = http_->Get("/play/vortalin.wasm", {{"If-None-Match", tag}});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
    EXPECT_EQ(fresh->body, "new build");
    EXPECT_NE(fresh->get_header_value("ETag"), tag);
}

TEST(WebPageOption, AFolderThatIsNoneIsRefusedAtStart) {
    int status = 0;
    const std::string out = servertest::shell(
        std::string(VORTALIN_SERVER_BIN) + " --listen 127.0.0.1:0 --web /nonexistent/web 2>&1", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("--web"), std::string::npos) << out;
}

}  // namespace
