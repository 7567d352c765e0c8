#pragma once
// One name for one thing in each language, in every text an operator
// reads: the catalog's and those built beside it (incidents, stop notices,
// check dialogs, the device card). The register is "register" ("cash
// register" in full), ro "aparatul de casă", ru «касса»; its short label
// (ECR, ECC, ККМ) stands only before its number. The logs' folder is not
// "the journal", an unfinished job is "unfinished" ("nefinalizat"), the
// folders, result files, jobs, the error folder, the notification area and
// the tax-authority link have one name each, no text uses the program's
// own words for states and records, and Romanian quotes with „…”.
//
//   for (const std::string& f : test::oneTermFaults(text, "ro")) ADD_FAILURE() << where << ": " << f;

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"

namespace zlv::test {

// The words of a text: runs of Latin or Cyrillic letters, digits and '_'.
inline std::vector<std::u16string> wordsOf(std::u16string_view text) {
    auto isWordUnit = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || (c >= 0x0400 && c <= 0x04FF);
    };
    std::vector<std::u16string> words;
    std::u16string word;
    for (const char16_t c : text) {
        if (isWordUnit(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Lower case for the letters the three languages use.
inline std::u16string lowerText(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + 32);
        } else if (c >= 0x0410 && c <= 0x042F) {
            c = static_cast<char16_t>(c + 32);
        } else if (c == 0x0401) {
            c = 0x0451;  // Ё
        } else if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) {
            c = static_cast<char16_t>(c + 32);
        } else if (c >= 0x0100 && c <= 0x024F && (c % 2) == 0) {
            c = static_cast<char16_t>(c + 1);  // Ă, Ș, Ț, …
        }
    }
    return out;
}

struct BannedTerm {
    std::string_view language;  // "" for every language
    std::u16string_view words;  // whole words in sequence, or with `part` any substring
    bool part = false;
    bool anyCase = false;
};

// The register's own name, and phrases where a banned word stands for
// something else: a Bluetooth device, or what answered at an address when
// it is no register.
inline constexpr BannedTerm kAllowedPhrases[] = {
    {"en", u"Bluetooth device"},
    {"ro", u"aparat de cas\u0103"},
    {"ro", u"aparatul de cas\u0103"},
    {"ro", u"aparatului de cas\u0103"},
    {"ro", u"Aparat de cas\u0103"},
    {"ro", u"Aparatul de cas\u0103"},
    {"ro", u"Aparatului de cas\u0103"},
    {"ro", u"Dispozitiv Bluetooth"},
    {"ru", u"Bluetooth-\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u043E"},  // Bluetooth-устройство
    {"ru",
     u"\u043E\u0442\u0432\u0435\u0442\u0438\u043B\u043E \u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u043E"},  // ответило устройство
};

inline constexpr BannedTerm kBannedTerms[] = {
    // The register. English says "register"; Romanian "aparat de casă" in
    // every form (the word "casă" or "aparat" alone, "casa de marcat" and
    // "aparat fiscal" are other names); Russian «касса» («кассовый аппарат»,
    // «аппарат», «устройство» are other names).
    {"en", u"device", false, true},
    {"en", u"devices", false, true},
    {"en", u"till", false, true},
    {"ro", u"casa", false, true},
    {"ro", u"casei", false, true},
    {"ro", u"cas\u0103", false, true},
    {"ro", u"case", false, true},
    {"ro", u"aparat", false, true},
    {"ro", u"aparatul", false, true},
    {"ro", u"aparatului", false, true},
    {"ro", u"aparate", false, true},
    {"ro", u"ispozitiv fiscal", true, true},
    {"ro", u"ispozitivul fiscal", true, true},
    {"ro", u"de marcat", true, true},
    {"ru", u"\u0430\u043F\u043F\u0430\u0440\u0430\u0442", true, true},              // аппарат…
    {"ru", u"\u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432", true, true},  // устройств…
    // The logs' folder is not the register's journal: ro "jurnale", ru «журналы».
    {"ro", u"jurnalului", false, true},
    {"ro", u"deschide jurnalul", false, true},
    {"ro", u"\u021Bine jurnalul", false, true},
    {"ro", u"sau jurnalul", false, true},
    {"ru", u"\u043E\u0442\u043A\u0440\u044B\u0442\u044C \u0436\u0443\u0440\u043D\u0430\u043B", false,
     true},  // открыть журнал
    {"ru", u"\u0445\u0440\u0430\u043D\u0438\u0442\u044C \u0436\u0443\u0440\u043D\u0430\u043B", false,
     true},                                                                           // хранить журнал
    {"ru", u"\u0438\u043B\u0438 \u0436\u0443\u0440\u043D\u0430\u043B", false, true},  // или журнал
    {"ru", u"\u0436\u0443\u0440\u043D\u0430\u043B\u0430", false, true},               // журнала
    // An unfinished job: en "unfinished", ro "nefinalizat".
    {"en", u"unresolved", false, true},
    {"ro", u"netermina", true, true},
    {"ro", u"nerezolvat", true, true},
    // folders: ro "foldere"
    {"ro", u"Dosare"},
    {"ro", u"dosare"},
    {"ro", u"dosar"},
    {"ro", u"dosarul"},
    // logs: ru "журнал"
    {"ru", u"\u043B\u043E\u0433\u0438"},
    {"ru", u"\u043B\u043E\u0433\u043E\u0432"},  // логи, логов
    // result files: ro "rezultate", ru "результаты"
    {"ro", u"R\u0103spunsuri"},
    {"ro", u"r\u0103spunsurile"},
    {"ro", u"r\u0103spunsuri"},
    {"ru", u"\u041E\u0442\u0432\u0435\u0442\u044B"},
    {"ru", u"\u043E\u0442\u0432\u0435\u0442\u044B"},  // Ответы
    // a job: ro "sarcină"
    {"ro", u"lucrare"},
    {"ro", u"lucrarea"},
    {"ro", u"lucr\u0103ri"},
    {"ro", u"lucr\u0103rii"},
    // the error folder: ro "folderul de erori", ru "папка ошибок"
    {"ro", u"Error"},
    {"ru", u"Error"},
    // the notification area
    {"", u"tray"},
    {"ro", u"tray"},
    {"ru", u"\u0442\u0440\u0435\u0439"},
    {"ru", u"\u0442\u0440\u0435\u0435"},
    // the tax-authority link is "MEV"; the register's code names stay in technical details
    {"", u"NAP"},
    {"", u"ERR_", true},
    {"", u"-110204", true},
    // the program's own words
    {"", u"OPEN"},
    {"", u"UNKNOWN"},
    {"", u"engineering_test_leave_open"},
    {"", u"template"},
    {"", u"FolderBridge"},
    {"ro", u"\u0219ablon"},
    {"ru", u"\u0448\u0430\u0431\u043B\u043E\u043D\u0430"},
    // Romanian quotation marks
    {"ro", u"\u00AB", true},
    {"ro", u"\u00BB", true},
    {"ro", u"\u201C", true},
    {"ro", u"\"", true},
};

// Whether `words` (as a sequence) stands in `textWords`.
inline bool holdsWords(const std::vector<std::u16string>& textWords, const std::vector<std::u16string>& words) {
    if (words.empty() || words.size() > textWords.size()) return false;
    for (std::size_t i = 0; i + words.size() <= textWords.size(); ++i) {
        if (std::equal(words.begin(), words.end(), textWords.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    }
    return false;
}

// The register's short label in the language.
inline std::u16string_view registerShortLabel(std::string_view language) {
    if (language == "en") return u"ECR";
    if (language == "ro") return u"ECC";
    return u"\u041A\u041A\u041C";  // ККМ
}

// What in `text` breaks the one-name rule, described; empty when nothing.
// `labelAlone` admits the short label as the whole text (the catalog's
// entry that callers put before the number).
inline std::vector<std::string> oneTermFaults(std::u16string_view text, std::string_view language,
                                              bool labelAlone = false) {
    // Each allowed phrase becomes one blank (a copy is built: replacing in
    // place trips a false -Wrestrict in GCC 12's string code).
    std::u16string checked(text);
    for (const BannedTerm& allowed : kAllowedPhrases) {
        if (allowed.language != language || allowed.words.empty()) continue;
        std::u16string blanked;
        std::size_t from = 0;
        for (std::size_t at = checked.find(allowed.words); at != std::u16string::npos;
             at = checked.find(allowed.words, from)) {
            blanked.append(checked, from, at - from);
            blanked.push_back(u' ');
            from = at + allowed.words.size();
        }
        blanked.append(checked, from, std::u16string::npos);
        checked = std::move(blanked);
    }
    const std::vector<std::u16string> words = wordsOf(checked);
    std::vector<std::u16string> lowerWords;
    for (const std::u16string& w : words) lowerWords.push_back(lowerText(w));
    const std::u16string lower = lowerText(checked);
    std::vector<std::string> faults;
    const std::string shown = core::wideToUtf8(std::u16string(text));
    for (const BannedTerm& b : kBannedTerms) {
        if (!b.language.empty() && b.language != language) continue;
        bool found = false;
        if (b.part) {
            found = b.anyCase ? lower.find(lowerText(b.words)) != std::u16string::npos
                              : checked.find(b.words) != std::u16string::npos;
        } else {
            const std::vector<std::u16string> sought = wordsOf(b.anyCase ? lowerText(b.words) : b.words);
            found = holdsWords(b.anyCase ? lowerWords : words, sought);
        }
        if (found) faults.push_back("uses \"" + core::wideToUtf8(std::u16string(b.words)) + "\": " + shown);
    }
    // Any of the three short labels stands only before a number (digits or
    // a register number such as DT44556677, or a placeholder for one), after
    // a space or a no-break space.
    for (const std::string_view other : {"en", "ro", "ru"}) {
        const std::u16string_view label = registerShortLabel(other);
        for (std::size_t at = text.find(label); at != std::u16string_view::npos; at = text.find(label, at + 1)) {
            const bool wordStart = at == 0 || wordsOf(text.substr(at - 1, 1)).empty();
            const std::size_t end = at + label.size();
            const bool wordEnd = end == text.size() || wordsOf(text.substr(end, 1)).empty();
            if (!wordStart || !wordEnd) continue;
            if (labelAlone && text == label && other == language) continue;
            const bool beforeNumber =
                end + 1 < text.size() && (text[end] == u' ' || text[end] == u'\u00A0') &&
                ((text[end + 1] >= u'0' && text[end + 1] <= u'9') || (text[end + 1] >= u'A' && text[end + 1] <= u'Z') ||
                 text[end + 1] == u'{' || text[end + 1] == u'%');
            if (other != language) {
                faults.push_back("uses another language's short label \"" + core::wideToUtf8(std::u16string(label)) +
                                 "\": " + shown);
            } else if (!beforeNumber) {
                faults.push_back("uses the short label \"" + core::wideToUtf8(std::u16string(label)) +
                                 "\" without a number after it: " + shown);
            }
        }
    }
    return faults;
}

}  // namespace zlv::test
