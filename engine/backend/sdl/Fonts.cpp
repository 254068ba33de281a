#include "engine/backend/sdl/detail/Fonts.h"

#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "base/Utf8.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"

namespace engine::sdl {
namespace {

using base::nextCodePoint;

// Enough for every label size a screen shows at once (a window's screen
// measures in its design sizes and draws in its pixel sizes); a label whose
// scale is animated opens a new size each frame, so the oldest are closed.
// Each open size holds its own FreeType face and HarfBuzz tables, some
// 150 KB: the window's play-through of every screen opens 27 sizes, and
// keeping 16 reopens 3 of them at a change of screen.
constexpr std::size_t kMaxOpenFonts = 16;

enum class Script { Latin, Korean, Japanese, Chinese };

bool isHangul(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0xAC00 && cp <= 0xD7A3);
}
bool isKana(char32_t cp) {
    return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF);
}
// Includes CJK punctuation and the fullwidth forms, so a text with only those beyond Latin also
// counts as Chinese.
bool isHan(char32_t cp) {
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF);
}
// Characters a line may break before or after without a space.
bool isWide(char32_t cp) {
    return isHangul(cp) || isKana(cp) || isHan(cp);
}

// One Hangul character decides at once. Kana and Han are judged only after the whole text, because
// Japanese mixes them: Han followed by kana must give Japanese, while Han without kana gives
// Chinese.
Script scriptOf(const std::string& text) {
    bool kana = false, han = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = nextCodePoint(text, i);
        if (isHangul(cp)) return Script::Korean;
        kana = kana || isKana(cp);
        han = han || isHan(cp);
    }
    if (kana) return Script::Japanese;
    if (han) return Script::Chinese;
    return Script::Latin;
}

// A slash anywhere is enough. Suffixes are compared from the end with only the font name lowered,
// so "Title.TTF" matches and the suffixes must be written in lower case.
bool looksLikeFile(const std::string& font) {
    auto endsWith = [&](const char* suffix) {
        std::string s = suffix;
        if (font.size() < s.size()) return false;
        return std::equal(s.rbegin(), s.rend(), font.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return font.find('/') != std::string::npos || endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc");
}

bool containsNoCase(const std::string& haystack, const std::string& needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
        // tolower is undefined for negative values, which a plain char holding a UTF-8 byte can
        // have; hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != haystack.end();
}

// Logs a message once per key for the life of the process.
void logOnce(const std::string& key, const std::string& line) {
    static std::set<std::string> logged;
    if (logged.insert(key).second) log(LogLevel::Warning, line);
}

#ifdef __EMSCRIPTEN__
// A page has no fontconfig: the faces the game asks for are the files the
// web build packs under /fonts/ (web/CMakeLists.txt), the same files
// fontconfig finds on the desktop, so a page draws text as the window does.
// The CJK faces are not packed (they would weigh more than the rest of the
// game): such text is drawn in DejaVu Sans, as far as it has the glyphs.
FontFace matchFontconfig(const std::string& pattern, const std::string& wantedFamily) {
    const bool bold = pattern.find(":bold") != std::string::npos;
    if (!containsNoCase(pattern, "DejaVu Sans"))
        logOnce("family:" + pattern,
                "[fonts] \"" + wantedFamily + "\" is not in the page; using \"DejaVu Sans\"");
    return {bold ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf", 0, false};
}
#else
// Our own fontconfig configuration, released at exit (the library's
// default one never is). Reading it and the font caches costs some 25 M
// instructions, several milliseconds: it is read on a thread of its own from
// the start (preloadSystemFonts), so that neither the launch nor the frame of
// the first text in a system font (a result screen's gauge) waits for it.
class FontconfigConfig {
  public:
    static FontconfigConfig& instance() {
        static FontconfigConfig config;
        return config;
    }
    void startLoading() {
        std::call_once(started_,
                       [this] { loading_ = std::async(std::launch::async, FcInitLoadConfigAndFonts); });
    }
    FcConfig* get() {
        startLoading();
        std::call_once(taken_, [this] { config_ = loading_.get(); });
        return config_;
    }
    ~FontconfigConfig() {
        if (FcConfig* config = get()) FcConfigDestroy(config);
    }

  private:
    FontconfigConfig() = default;
    std::once_flag started_, taken_;
    std::future<FcConfig*> loading_;
    FcConfig* config_ = nullptr;
};

FontFace matchFontconfig(const std::string& pattern, const std::string& wantedFamily) {
    static std::map<std::string, FontFace> matches;
    if (auto it = matches.find(pattern); it != matches.end()) return it->second;

    FcConfig* config = FontconfigConfig::instance().get();
    FontFace face;
    if (config) {
        FcPattern* request = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
        if (request) {
            FcConfigSubstitute(config, request, FcMatchPattern);
            FcDefaultSubstitute(request);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(config, request, &result);
            if (match) {
                FcChar8* file = nullptr;
                int index = 0;
                FcChar8* family = nullptr;
                int weight = FC_WEIGHT_REGULAR;
                if (pattern.find(":bold") != std::string::npos &&
                    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
                    face.embolden = weight < FC_WEIGHT_BOLD;
                }
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                    face.file = reinterpret_cast<const char*>(file);
                    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
                }
                if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                    !containsNoCase(reinterpret_cast<const char*>(family), wantedFamily)) {
                    logOnce("family:" + pattern, "[fonts] \"" + wantedFamily +
                                                     "\" is not installed; using \"" +
                                                     reinterpret_cast<const char*>(family) + "\"");
                }
                FcPatternDestroy(match);
            }
            FcPatternDestroy(request);
        }
    }
    if (!face.valid()) logOnce("none:" + pattern, "[fonts] fontconfig found no font for \"" + pattern + "\"");
    matches.emplace(pattern, face);
    return face;
}
#endif

std::string packagePath(const std::string& font) {
    return FileUtil::instance().fullPathForFilename(font);
}

bool ensureTtf() {
    static bool ready = false;
    if (!ready) {
        // An SDL_ttf that is already running is used without another TTF_Init. After a failure
        // ready stays false, so the next call tries again, though the message is logged once.
        ready = TTF_WasInit() > 0 || TTF_Init() == 0;
        if (!ready) logOnce("ttf", std::string("[fonts] SDL_ttf cannot start: ") + TTF_GetError());
    }
    return ready;
}

// A least-recently-used cache of open fonts. A returned handle can be closed once kMaxOpenFonts
// other entries have been used since, so ask again rather than hold on to it.
class FontCache {
  public:
    TTF_Font* open(const FontFace& face, int pixelSize, int outline) {
        // Outline and style are set on the font handle itself, so they belong to the key;
        // otherwise one user's outline would appear in another's text.
        Key key{face.file, face.index, face.embolden, pixelSize, outline};
        for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
            if (it->first == key) {
                // splice relinks the node at the front without copying it, and the iterator stays
                // valid for the return.
                fonts_.splice(fonts_.begin(), fonts_, it);
                return it->second;
            }
        }
        if (!ensureTtf()) return nullptr;
        TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), pixelSize, face.index);
        if (!font) {
            logOnce("open:" + face.file, "[fonts] cannot open \"" + face.file + "\": " + TTF_GetError());
            return nullptr;
        }
        if (outline > 0) TTF_SetFontOutline(font, outline);
        if (face.embolden) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
        fonts_.emplace_front(key, font);
        // The new font sits at the front, so the one closed at the back is never the one being
        // returned.
        if (fonts_.size() > kMaxOpenFonts) {
            TTF_CloseFont(fonts_.back().second);
            fonts_.pop_back();
        }
        return font;
    }

  private:
    using Key = std::tuple<std::string, int, bool, int, int>;
    // Most recently used first; the list stays short.
    std::list<std::pair<Key, TTF_Font*>> fonts_;
};

}  // namespace

void preloadSystemFonts() {
#ifndef __EMSCRIPTEN__
    FontconfigConfig::instance().startLoading();
#endif
}

// The script of the text outranks the requested font: Korean text gets the Noto face even when
// font names a package file. For Latin text, a name that is not a file, or a file that is not
// found, ends at DejaVu Sans.
FontFace faceFor(const std::string& font, const std::string& text, bool bold) {
    bold = bold || containsNoCase(font, "bold");
    const std::string weight = bold ? ":bold" : "";
    switch (scriptOf(text)) {
        case Script::Korean:
            return matchFontconfig("Noto Sans CJK KR" + weight, "Noto Sans CJK");
        case Script::Japanese:
            return matchFontconfig("Noto Sans CJK JP" + weight, "Noto Sans CJK");
        case Script::Chinese:
            return matchFontconfig("Noto Sans CJK SC" + weight, "Noto Sans CJK");
        case Script::Latin:
            break;
    }
    if (looksLikeFile(font)) {
        std::string path = packagePath(font);
        // A package file is one face; bold is made by emboldening it.
        if (!path.empty()) return {path, 0, bold};
        logOnce("missing:" + font, "[fonts] missing font file \"" + font + "\"; using DejaVu Sans");
    }
    return matchFontconfig("DejaVu Sans" + weight, "DejaVu Sans");
}

TTF_Font* openFont(const FontFace& face, int pixelSize, int outline) {
    if (!face.valid()) return nullptr;
    // Reachable for the whole run and never destroyed: fonts must not close
    // after SDL_ttf has shut down at exit.
    static FontCache* cache = new FontCache;
    return cache->open(face, std::clamp(pixelSize, 1, 1024), std::max(outline, 0));
}

// An empty line or a failed measurement counts as 0, which layoutLines() treats as fitting.
int lineWidth(TTF_Font* font, const std::string& line) {
    int w = 0, h = 0;
    if (line.empty() || TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
    return w;
}

TextLayout layoutText(const TextDraw& text) {
    TextLayout layout;
    if (text.text.empty() || text.fontSize <= 0) return layout;
    layout.face = faceFor(text.font, text.text, text.bold);
    int pixelSize = std::max(1, static_cast<int>(std::lround(text.fontSize)));
    layout.font = openFont(layout.face, pixelSize);
    if (!layout.font) return layout;
    layout.unitsPerPixel = text.fontSize / static_cast<float>(pixelSize);
    float wrapPixels = text.wrap ? text.box.size.width / layout.unitsPerPixel : 0;
    layout.lines = layoutLines(layout.font, text.text, wrapPixels);
    int widest = 0;
    for (const std::string& line : layout.lines) widest = std::max(widest, lineWidth(layout.font, line));
    layout.size = {static_cast<float>(widest) * layout.unitsPerPixel,
                   static_cast<float>(layout.lines.size()) *
                       static_cast<float>(TTF_FontLineSkip(layout.font)) * layout.unitsPerPixel};
    return layout;
}

std::vector<std::string> layoutLines(TTF_Font* font, const std::string& text, float wrapWidth) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (wrapWidth <= 0 || static_cast<float>(lineWidth(font, paragraph)) <= wrapWidth) {
            lines.push_back(paragraph);
        } else {
            // Greedy: extend the line one character at a time and, when it no
            // longer fits, cut at the last break opportunity.
            std::string line;
            std::size_t lastBreak = std::string::npos;  // cut position within `line`
            std::size_t i = 0;
            char32_t previous = 0;
            while (i < paragraph.size()) {
                std::size_t charStart = i;
                char32_t cp = nextCodePoint(paragraph, i);
                std::string ch = paragraph.substr(charStart, i - charStart);
                if (!line.empty() && (isWide(cp) || isWide(previous))) lastBreak = line.size();
                if (!line.empty() && cp != U' ' &&
                    static_cast<float>(lineWidth(font, line + ch)) > wrapWidth) {
                    std::string rest;
                    if (lastBreak != std::string::npos && lastBreak > 0) {
                        rest = line.substr(lastBreak);
                        line.erase(lastBreak);
                    }
                    while (!line.empty() && line.back() == ' ') line.pop_back();
                    std::size_t lead = rest.find_first_not_of(' ');
                    rest = lead == std::string::npos ? std::string() : rest.substr(lead);
                    lines.push_back(line);
                    line = rest;
                    lastBreak = std::string::npos;
                }
                line += ch;
                if (cp == U' ') lastBreak = line.size();
                previous = cp;
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace engine::sdl
