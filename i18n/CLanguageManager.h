// The process-wide manager of the localized tables: texts, font names and
// font sizes per language, and the style (text, font, size) of every label
// key. It is loaded once at launch from the package's csv tables, picks the
// current language from the device, and lives until the process ends. Main
// thread only; the tables are read-only after loading.
#pragma once

#include <map>
#include <string>

#include "engine/Label.h"

namespace mini::csv {
class ifstream;
}

enum eLanguage {
    eLanguage_None = 0,
    eLanguage_English = 1,
    eLanguage_ChineseSimplified = 2,
    eLanguage_ChineseTraditional = 3,
    eLanguage_German = 4,
    eLanguage_French = 5,
    eLanguage_Dutch = 6,
    eLanguage_English2 = 7,
    eLanguage_Portuguese = 8,
    eLanguage_Spanish = 10,
    eLanguage_Italian = 11,
    eLanguage_Korean = 13,
    eLanguage_Japanese = 14,
    eLanguage_Russian = 15,
    eLanguage_Indonesian = 16,
};

class CLanguageManager {
  public:
    // The style of one label: keys into the text, font-name and font-size tables.
    struct stFontData {
        std::string textId;
        std::string fontNameId;
        std::string fontSizeId;
        static const stFontData EmptyFontData;
    };

    // What every look-up that finds nothing answers.
    static const std::string BLANK;

    static CLanguageManager* GetInstance();

    // The device's language as the platform reports it ("ko", "zh-Hant-TW",
    // "pt_BR.UTF-8"). Until set, the process locale (LC_ALL, LC_MESSAGES,
    // LANG) stands for it; an empty string returns to that. Takes effect at
    // the next loadData().
    static void setDeviceLanguage(const std::string& language);
    static std::string deviceLanguage();

    // The language the tables are shown in for a device language string.
    static eLanguage languageForDevice(const std::string& deviceLanguage);

    // Copies the three tables from the package to the writable directory,
    // reads them and picks the current language. A table that is missing or
    // partly unreadable loads what it can and logs one "[kyx]" line.
    void loadData();

    const std::string& getLanguageTextByKey(const std::string& textId) const;
    const std::string& getFontNameById(const std::string& fontNameId) const;
    unsigned getFontSizeById(const std::string& fontSizeId) const;
    const stFontData& getFontDataByLabelKey(const std::string& labelKey) const;
    eLanguage getCurrentLanguage() const { return m_eCurrentLanguage; }

    // A new bold label styled by the label key, from the shared manager: its
    // text (a "|" in the table starts a new line), font and size in the
    // current language. An unknown key gives an empty label.
    static engine::Label* createLabel(const std::string& labelKey, engine::Size dimensions = {},
                                      engine::TextAlignH hAlign = engine::TextAlignH::Left,
                                      engine::TextAlignV vAlign = engine::TextAlignV::Top);
    // For long dialog texts: the "|" stays as it is, and the text wraps to the
    // width of the dimensions.
    static engine::Label* createLabelWithWidth(const std::string& labelKey, engine::Size dimensions,
                                               engine::TextAlignH hAlign = engine::TextAlignH::Left,
                                               engine::TextAlignV vAlign = engine::TextAlignV::Top);

    // Tests build their own managers; the game uses GetInstance().
    CLanguageManager() = default;

  private:
    struct TableIssues;

    static bool _openTable(mini::csv::ifstream& in, const std::string& path, TableIssues& issues);
    void _loadFontData(const std::string& path, TableIssues& issues);
    void _loadLabelFontData(const std::string& path, TableIssues& issues);
    void _loadLanguage(const std::string& path, TableIssues& issues);
    void _loadCurrentLanguage();
    // Copies a packaged table to the writable directory and answers the
    // copy's path (an older copy stays when the package has none).
    static std::string _copyData(const std::string& path, TableIssues& issues);

    std::map<int, std::map<std::string, std::string>> m_aTexts;
    std::map<int, std::map<std::string, std::string>> m_aFontNames;
    std::map<int, std::map<std::string, unsigned>> m_aFontSizes;
    std::map<std::string, stFontData> m_aLabelStyles;
    eLanguage m_eCurrentLanguage = eLanguage_None;
};
