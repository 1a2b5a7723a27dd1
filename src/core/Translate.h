#pragma once

#include <QString>

// Bilingual texts. The client speaks Romanian (language 0) or English (language 1); every
// text the passenger sees exists in both, chosen at the moment it is shown.
namespace taxi {

inline constexpr int LanguageRomanian = 0;
inline constexpr int LanguageEnglish = 1;

// A fixed text in both languages. Held as UTF-16 literals so that the tables below are
// built at compile time and need no static initialisation.
struct TextPair {
    const char16_t *ro;
    const char16_t *en;

    // The Romanian text for language 0, the English text for any other value.
    [[nodiscard]] QString text(int language) const;
};

// Romanian when `language` is 0, otherwise English (also when the English text is empty).
[[nodiscard]] QString GetTranslate(int language, const QString &sxTextRo, const QString &sxTextEn);
[[nodiscard]] QString GetTranslate(int language, const TextPair &pair);

} // namespace taxi
