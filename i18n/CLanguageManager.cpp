/*
 * Loads three CSV tables (fonts, label styles, texts) into maps, picks the current language from
 * the device's locale and builds bold labels from the result. Each table takes the same path:
 * _copyData chooses the file to read, _openTable opens it, a loader fills the maps, and
 * TableIssues gathers what went wrong into one warning. loadData must run before the lookups have
 * anything to find; until then they answer blanks and zeros. A label key leads to a style of three
 * ids, and these are resolved to text, font name and size at lookup time, so the tables need not
 * agree while they load.
 */
#include "i18n/CLanguageManager.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "i18n/CsvReader.h"
#include "util/StringUtil.h"

// The lookups return references, so a miss needs objects that outlive the call.
const std::string CLanguageManager::BLANK;
const CLanguageManager::stFontData CLanguageManager::stFontData::EmptyFontData;

namespace {

// The language of each text column, in the order every table lists them.
constexpr std::array<eLanguage, 12> kColumnLanguages = {
    eLanguage_ChineseSimplified,
    eLanguage_ChineseTraditional,
    eLanguage_English,
    eLanguage_Spanish,
    eLanguage_Russian,
    eLanguage_Portuguese,
    eLanguage_German,
    eLanguage_Korean,
    eLanguage_Japanese,
    eLanguage_French,
    eLanguage_Italian,
    eLanguage_Indonesian,
};

const char* const kFontTable = "csv/fontname.csv";
const char* const kLabelTable = "csv/labelfontdata.csv";
const char* const kTextTable = "csv/language.csv";

// Holds no value until a language is set, which tells deviceLanguage to ask the environment
// instead. As a local static it is built on first use, whatever order other statics are built in.
std::optional<std::string>& deviceLanguageOverride() {
    static std::optional<std::string> language;
    return language;
}

bool isFontFile(const std::string& fontName) {
    return StringUtil::endsWith(fontName, ".ttf", true) || StringUtil::endsWith(fontName, ".otf", true);
}

// The font's name decides how it is loaded: a .ttf or .otf ending means a font file, anything else
// is taken as the name of a system font. Passes on a null label when creation fails, so callers
// have to expect one.
engine::Label* makeBoldLabel(const std::string& text, const std::string& font, unsigned size,
                             engine::Size dimensions, engine::TextAlignH hAlign, engine::TextAlignV vAlign) {
    const float fontSize = static_cast<float>(size);
    engine::Label* label =
        isFontFile(font)
            ? engine::Label::createWithTTF(text, font, fontSize, dimensions, hAlign, vAlign)
            : engine::Label::createWithSystemFont(text, font, fontSize, dimensions, hAlign, vAlign);
    if (label) label->enableBold();
    return label;
}

// Cuts at the first separator and lowers the case: "pt_BR.UTF-8" and "PT-br" both give "pt".
// Without a separator find_first_of answers npos and the whole string is kept.
std::string languageCode(const std::string& deviceLanguage) {
    std::string code = deviceLanguage.substr(0, deviceLanguage.find_first_of("_-.@"));
    StringUtil::toLowerCase(code);
    return code;
}

}  // namespace

// What went wrong while one table was read, gathered so that a damaged table
// costs one log line however many cells it spoils.
struct CLanguageManager::TableIssues {
    std::vector<std::string> notes;
    std::size_t shortRows = 0;
    std::size_t firstShortLine = 0;
    std::size_t badNumbers = 0;
    std::string firstBadNumber;
    std::size_t emptyTexts = 0;
    bool missingFromPackage = false;
    bool opened = false;
    bool tooLarge = false;
    bool sectionFound = false;

    // The count is raised after the test, so only the first short row leaves its line number.
    void shortRow(std::size_t line) {
        if (shortRows++ == 0) firstShortLine = line;
    }

    // The loaders call this after their last row, so that what the reader noticed on the way
    // through the file is included.
    void readerNotes(const mini::csv::ifstream& in) {
        if (in.had_byte_order_mark()) notes.push_back("byte-order mark removed");
        if (in.had_crlf_line_ends()) notes.push_back("CRLF line ends read as LF");
        if (in.unclosed_quotes() > 0) {
            notes.push_back(std::to_string(in.unclosed_quotes()) + " unclosed quote(s), cut at the line end");
        }
    }

    // Notes about the file itself go to the front, ahead of those gathered while reading. A table
    // that did not open gets only the refused or not-found note, even if missingFromPackage is set
    // too, because no earlier copy was read. Without notes nothing is logged.
    void log(const std::string& table, const std::string& sections) {
        if (!opened && tooLarge) {
            notes.insert(notes.begin(), "larger than " + std::to_string(mini::csv::ifstream::kMaxFileBytes) +
                                            " bytes, refused; the table stays empty");
        } else if (!opened) {
            notes.insert(notes.begin(), "not found, the table stays empty");
        } else if (missingFromPackage) {
            notes.insert(notes.begin(), "not in the package, read the copy of an earlier launch");
        }
        // Asked only of an opened table; for one that did not open, the missing section would just
        // repeat the first note.
        if (opened && !sectionFound) notes.push_back("no " + sections + " section");
        if (shortRows > 0) {
            notes.push_back(std::to_string(shortRows) + " row(s) with missing columns (first at line " +
                            std::to_string(firstShortLine) + ")");
        }
        if (badNumbers > 0) {
            notes.push_back(std::to_string(badNumbers) + " font size(s) not a number, skipped (" +
                            firstBadNumber + ")");
        }
        if (emptyTexts > 0) notes.push_back(std::to_string(emptyTexts) + " empty text(s)");
        if (notes.empty()) return;
        std::string line = "[kyx] " + table + ":";
        for (std::size_t i = 0; i < notes.size(); ++i) line += (i == 0 ? " " : "; ") + notes[i];
        engine::log(engine::LogLevel::Warning, line);
    }
};

// Built on the first call and allocated with new, so no static destructor ends it while other code
// may still use it at exit.
CLanguageManager* CLanguageManager::GetInstance() {
    static CLanguageManager* instance = new CLanguageManager();
    return instance;
}

// An empty string gives the choice back to the environment. The current language is worked out
// during loadData, so a change made here shows only after the next load.
void CLanguageManager::setDeviceLanguage(const std::string& language) {
    if (language.empty()) {
        deviceLanguageOverride().reset();
    } else {
        deviceLanguageOverride() = language;
    }
}

// The first variable with a non-empty value decides, even when a later one names a real language:
// LC_ALL=C with LANG=fr_FR answers "en". The C and POSIX locales are turned into "en" because
// their own names would count as an unknown language and cause a warning in _loadCurrentLanguage.
std::string CLanguageManager::deviceLanguage() {
    if (deviceLanguageOverride()) return *deviceLanguageOverride();
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string locale = value;
            if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return "en";
            return locale;
        }
    }
    return "en";
}

// The Chinese marks are looked for in the full device string, because languageCode has cut the
// region and script off. "zh_TW.UTF-8" gives traditional, "zh_CN" simplified, "pt_BR" Portuguese;
// a code outside the table, such as "sv", gives English.
eLanguage CLanguageManager::languageForDevice(const std::string& deviceLanguage) {
    const std::string code = languageCode(deviceLanguage);
    if (code == "zh") {
        // Taiwan, Macao, Hong Kong and the traditional script all read
        // traditional characters, however the platform spells the region.
        for (const char* mark : {"TW", "MO", "HK", "Hant"}) {
            if (StringUtil::isExist(deviceLanguage, mark)) return eLanguage_ChineseTraditional;
        }
        return eLanguage_ChineseSimplified;
    }
    static const std::map<std::string, eLanguage> byCode = {
        {"fr", eLanguage_French},
        {"it", eLanguage_Italian},
        {"de", eLanguage_German},
        {"es", eLanguage_Spanish},
        {"ru", eLanguage_Russian},
        {"ko", eLanguage_Korean},
        {"ja", eLanguage_Japanese},
        {"pt", eLanguage_Portuguese},
        {"in", eLanguage_Indonesian},
        // Android reports Indonesian by its old code "in", other systems by "id".
        {"id", eLanguage_Indonesian},
    };
    auto found = byCode.find(code);
    return found == byCode.end() ? eLanguage_English : found->second;
}

// Clears the maps first, so a second load keeps nothing of the first. This also ends every
// reference the lookups handed out earlier; callers must not hold one across a load.
void CLanguageManager::loadData() {
    m_aTexts.clear();
    m_aFontNames.clear();
    m_aFontSizes.clear();
    m_aLabelStyles.clear();

    {
        // A fresh TableIssues for each table keeps one table's notes out of another's warning. The
        // log call comes last because both the copying and the loading add to it.
        TableIssues issues;
        _loadFontData(_copyData(kFontTable, issues), issues);
        issues.log(kFontTable, "\"font_name_id\" or \"font_scale_id\"");
    }
    {
        TableIssues issues;
        _loadLabelFontData(_copyData(kLabelTable, issues), issues);
        issues.log(kLabelTable, "\"label_key\"");
    }
    {
        TableIssues issues;
        _loadLanguage(_copyData(kTextTable, issues), issues);
        issues.log(kTextTable, "\"TID\"");
    }
    _loadCurrentLanguage();
}

// Answers the path to read, which need not exist: when the package has no usable table, the path
// of the earlier copy is returned untested and _openTable finds out whether it is there.
std::string CLanguageManager::_copyData(const std::string& path, TableIssues& issues) {
    engine::FileUtil& files = engine::FileUtil::instance();
    std::string baseName, folder;
    StringUtil::splitFilename(path, baseName, folder);
    const std::string copy = files.writableDir() + baseName;
    std::optional<std::string> bytes = files.readText(path);
    // An empty table counts as missing, so it cannot overwrite a good copy from an earlier launch.
    if (!bytes || bytes->empty()) {
        issues.missingFromPackage = true;
        return copy;
    }
    // The copy of an earlier launch is not written (and synced) again.
    if (files.readText(copy) == bytes || files.writeFileAtomic(copy, *bytes)) return copy;
    // A read-only or full writable directory must not empty every text: the
    // package's own table serves until a copy can be written.
    issues.notes.push_back("the copy in the writable directory cannot be written, read from the package");
    return files.fullPathForFilename(path);
}

// Records the outcome for TableIssues::log as well as returning it; on false the loaders leave
// their maps empty.
bool CLanguageManager::_openTable(mini::csv::ifstream& in, const std::string& path, TableIssues& issues) {
    in.open(path);
    in.set_delimiter(',', "");
    issues.opened = in.is_open();
    issues.tooLarge = in.too_large();
    return issues.opened;
}

// One file holds two sections. A row whose first cell is a section name switches the target map,
// and the rows after it belong there until the next such row. Rows before the first section or
// without a key are skipped.
void CLanguageManager::_loadFontData(const std::string& path, TableIssues& issues) {
    mini::csv::ifstream in;
    if (!_openTable(in, path, issues)) return;
    std::string section;
    while (in.read_line()) {
        std::string key;
        in >> key;
        if (key == "font_name_id" || key == "font_scale_id") {
            section = key;
            issues.sectionFound = true;
            continue;
        }
        if (key.empty() || section.empty()) continue;
        const std::size_t cells = in.cell_count();
        // A full row has 13 cells, the key and twelve languages. A shorter one is noted but still
        // used: 5 cells fill the first four languages, and the rest get no entry, so their lookups
        // miss.
        if (cells < kColumnLanguages.size() + 1) issues.shortRow(in.line_no());
        for (std::size_t column = 0; column < kColumnLanguages.size() && column + 1 < cells; ++column) {
            const eLanguage language = kColumnLanguages[column];
            if (section == "font_name_id") {
                in >> m_aFontNames[language][key];
                continue;
            }
            // Caught for each cell, so one bad size costs only its own entry. The throw comes
            // before the assignment, which means no zero is stored in its place.
            try {
                unsigned size = 0;
                in >> size;
                m_aFontSizes[language][key] = size;
            } catch (const mini::csv::conversion_error& error) {
                if (issues.badNumbers++ == 0) issues.firstBadNumber = error.what();
            }
        }
    }
    issues.readerNotes(in);
}

// Stores three ids per label key and does not check them against the other tables; an id that
// leads nowhere shows up only when it is looked up. A repeated key replaces the earlier style.
void CLanguageManager::_loadLabelFontData(const std::string& path, TableIssues& issues) {
    mini::csv::ifstream in;
    if (!_openTable(in, path, issues)) return;
    bool inSection = false;
    while (in.read_line()) {
        std::string key;
        in >> key;
        if (key == "label_key") {
            inSection = true;
            issues.sectionFound = true;
            continue;
        }
        if (key.empty() || !inSection) continue;
        // The key and its three ids make four cells. A shorter row is noted and stored all the
        // same.
        if (in.cell_count() < 4) issues.shortRow(in.line_no());
        stFontData style;
        in >> style.textId >> style.fontNameId >> style.fontSizeId;
        m_aLabelStyles[key] = style;
    }
    issues.readerNotes(in);
}

// Texts are keyed by the fifth column, and the twelve languages start right after it, so a full
// row has 4 + 1 + 12 = 17 cells. English, at index 2 of kColumnLanguages, is read from cell index
// 7.
void CLanguageManager::_loadLanguage(const std::string& path, TableIssues& issues) {
    mini::csv::ifstream in;
    if (!_openTable(in, path, issues)) return;
    constexpr std::size_t kKeyColumn = 4;
    bool inSection = false;
    while (in.read_line()) {
        std::string key;
        // Each read overwrites `key`, so the four columns in front are passed over and the fifth
        // one stays.
        for (std::size_t column = 0; column <= kKeyColumn; ++column) in >> key;
        if (key == "TID") {
            inSection = true;
            issues.sectionFound = true;
            continue;
        }
        if (key.empty() || !inSection) continue;
        const std::size_t cells = in.cell_count();
        if (cells < kKeyColumn + 1 + kColumnLanguages.size()) issues.shortRow(in.line_no());
        for (std::size_t column = 0; column < kColumnLanguages.size() && kKeyColumn + 1 + column < cells;
             ++column) {
            std::string text;
            in >> text;
            // An empty text is counted but still stored, so the lookup finds the entry and answers
            // its empty string; no other language steps in.
            if (text.empty()) ++issues.emptyTexts;
            m_aTexts[kColumnLanguages[column]][key] = text;
        }
    }
    issues.readerNotes(in);
}

// languageForDevice answers English both for English devices and for unknown languages. Comparing
// the code tells them apart: "en_GB" stays quiet, "sv_SE" is logged.
void CLanguageManager::_loadCurrentLanguage() {
    const std::string device = deviceLanguage();
    m_eCurrentLanguage = languageForDevice(device);
    const std::string code = languageCode(device);
    if (m_eCurrentLanguage == eLanguage_English && code != "en") {
        engine::log(engine::LogLevel::Warning,
                    "[kyx] device language \"" + device + "\" has no texts, showing English");
    }
}

// Searches with find because operator[] would insert an entry for each miss and cannot be used in
// a const method. A key missing in the current language gives BLANK, without a try in English.
const std::string& CLanguageManager::getLanguageTextByKey(const std::string& textId) const {
    auto table = m_aTexts.find(m_eCurrentLanguage);
    if (table == m_aTexts.end()) return BLANK;
    auto entry = table->second.find(textId);
    return entry == table->second.end() ? BLANK : entry->second;
}

const std::string& CLanguageManager::getFontNameById(const std::string& fontNameId) const {
    auto table = m_aFontNames.find(m_eCurrentLanguage);
    if (table == m_aFontNames.end()) return BLANK;
    auto entry = table->second.find(fontNameId);
    return entry == table->second.end() ? BLANK : entry->second;
}

// Answers 0 for an unknown id and for a size that was skipped as not a number; the label functions
// pass that 0 on as the font size.
unsigned CLanguageManager::getFontSizeById(const std::string& fontSizeId) const {
    auto table = m_aFontSizes.find(m_eCurrentLanguage);
    if (table == m_aFontSizes.end()) return 0;
    auto entry = table->second.find(fontSizeId);
    return entry == table->second.end() ? 0 : entry->second;
}

const CLanguageManager::stFontData& CLanguageManager::getFontDataByLabelKey(
    const std::string& labelKey) const {
    auto entry = m_aLabelStyles.find(labelKey);
    return entry == m_aLabelStyles.end() ? stFontData::EmptyFontData : entry->second;
}

// Resolves the key to a style, then the style's ids to text, font name and size in the current
// language. A "|" in the table's text marks a line break, so "A|B" becomes two lines. The label
// keeps the language it was built in; a later load does not reach it.
engine::Label* CLanguageManager::createLabel(const std::string& labelKey, engine::Size dimensions,
                                             engine::TextAlignH hAlign, engine::TextAlignV vAlign) {
    const CLanguageManager* manager = GetInstance();
    const stFontData& style = manager->getFontDataByLabelKey(labelKey);
    const std::string text = StringUtil::replaceAll(manager->getLanguageTextByKey(style.textId), "|", "\n");
    return makeBoldLabel(text, manager->getFontNameById(style.fontNameId),
                         manager->getFontSizeById(style.fontSizeId), dimensions, hAlign, vAlign);
}

// Takes the same lookups as createLabel but hands the text over unchanged, without turning "|"
// into line breaks.
engine::Label* CLanguageManager::createLabelWithWidth(const std::string& labelKey, engine::Size dimensions,
                                                      engine::TextAlignH hAlign, engine::TextAlignV vAlign) {
    // The label wraps its text to the width of the dimensions at character
    // boundaries, so a long message never outgrows the dialog and needs no
    // second layout pass.
    const CLanguageManager* manager = GetInstance();
    const stFontData& style = manager->getFontDataByLabelKey(labelKey);
    return makeBoldLabel(manager->getLanguageTextByKey(style.textId),
                         manager->getFontNameById(style.fontNameId),
                         manager->getFontSizeById(style.fontSizeId), dimensions, hAlign, vAlign);
}
