/*
 * Picks the Romanian or English text of a pair or of two strings; only language 0 selects
 * Romanian, every other value English.
 */
#include "core/Translate.h"

namespace taxi {

QString TextPair::text(int language) const
{
    return QString::fromUtf16(language == LanguageRomanian ? ro : en);
}

QString GetTranslate(int language, const QString &sxTextRo, const QString &sxTextEn)
{
    return language == LanguageRomanian ? sxTextRo : sxTextEn;
}

QString GetTranslate(int language, const TextPair &pair)
{
    return pair.text(language);
}

} // namespace taxi
