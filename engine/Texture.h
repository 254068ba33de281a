// Texture: an image file of the package, known by its full path and its size
// in pixels. The engine never decodes pixels itself: the headless backend
// only reads the size from the file's header, and the SDL backend loads the
// pixels when it first draws the texture. Owned by the texture cache.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Texture : public Ref {
  public:
    static Texture* create(const std::string& fullPath, int width, int height);
    bool init(const std::string& fullPath, int width, int height);

    const std::string& path() const { return path_; }
    int pixelsWide() const { return width_; }
    int pixelsHigh() const { return height_; }
    Size contentSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

  private:
    std::string path_;
    int width_ = 0, height_ = 0;
};

// Textures by package file name. Loading reads only the image header
// (PNG, WebP, JPEG); a missing or unreadable file yields nullptr and one
// logged line (the first time that name is asked for). The cache holds one
// reference to each texture; sprites retain the textures they draw.
class TextureCache {
  public:
    static TextureCache& instance();
    // Lets go of everything still cached when the process ends.
    ~TextureCache() { removeAll(); }

    Texture* addImage(const std::string& file);
    // The cached texture of a file name or full path, without loading.
    Texture* textureForKey(const std::string& file) const;
    // Drops the textures nothing but the cache holds.
    void removeUnusedTextures();
    // Drops every cache reference; textures still in use live on with their users.
    void removeAll();

  private:
    // By full path, so two names of one file share a texture.
    std::unordered_map<std::string, Texture*> textures_;
    std::unordered_set<std::string> reported_;
};

// Reads the pixel size from an image file's header; false when the format is
// not recognised or the header is cut short.
bool readImageSize(const std::string& bytes, int& width, int& height);

}  // namespace engine
