#include "app/SettingsStore.h"

#include "core/TextHelpers.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

namespace taxi {

namespace {

const QString Section = QStringLiteral("Settings");

// A value as text: QSettings turns an unquoted "a, b" into a list; take it back whole.
QString textValue(const QSettings &ini, const QString &key)
{
    const QVariant value = ini.value(Section + u'/' + key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool boolValue(const QSettings &ini, const QString &key, bool fallback)
{
    const QString text = textValue(ini, key).trimmed().toLower();
    if (text == u"true" || text == u"yes" || text == u"on")
        return true;
    if (text == u"false" || text == u"no" || text == u"off")
        return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : fallback;
}

int intValue(const QSettings &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int number = textValue(ini, key).trimmed().toInt(&ok);
    return ok ? number : fallback;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool finish(QSettings &ini)
{
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace

int ResolveLanguage(int stored, const QString &systemLanguageCode)
{
    if (stored == Romanian || stored == English)
        return stored;
    return systemLanguageCode.compare(u"RO", Qt::CaseInsensitive) == 0 ? Romanian : English;
}

SettingsStore::SettingsStore(QString cityDataDir)
    : m_path(QDir(cityDataDir).filePath(SettingsFileName))
{
}

AppSettings SettingsStore::read(const QString &systemLanguageCode) const
{
    const QSettings ini(m_path, QSettings::IniFormat);
    const AppSettings defaults;
    AppSettings s;
    s.autosave = boolValue(ini, QStringLiteral("Autosave"), defaults.autosave);
    s.radar = boolValue(ini, QStringLiteral("Radar"), defaults.radar);
    s.clusters = boolValue(ini, QStringLiteral("Clusters"), defaults.clusters);
    s.location = boolValue(ini, QStringLiteral("Location"), defaults.location);
    s.language = ResolveLanguage(intValue(ini, QStringLiteral("Language"), defaults.language), systemLanguageCode);
    return s;
}

bool SettingsStore::write(const AppSettings &settings) const
{
    QSettings ini(m_path, QSettings::IniFormat);
    ini.beginGroup(Section);
    ini.setValue(QStringLiteral("Autosave"), boolText(settings.autosave));
    ini.setValue(QStringLiteral("Radar"), boolText(settings.radar));
    ini.setValue(QStringLiteral("Clusters"), boolText(settings.clusters));
    ini.setValue(QStringLiteral("Location"), boolText(settings.location));
    ini.setValue(QStringLiteral("Language"), settings.language == Romanian ? 0 : 1);
    ini.endGroup();
    return finish(ini);
}

bool SettingsStore::readAgreement() const
{
    const QSettings ini(m_path, QSettings::IniFormat);
    return boolValue(ini, QStringLiteral("Agreement"), false);
}

bool SettingsStore::writeAgreement(bool accepted) const
{
    QSettings ini(m_path, QSettings::IniFormat);
    ini.setValue(Section + QStringLiteral("/Agreement"), boolText(accepted));
    return finish(ini);
}

PersonalStore::PersonalStore(QString cityDataDir)
    : m_path(QDir(cityDataDir).filePath(PersonalFileName))
{
}

PersonalData PersonalStore::read() const
{
    const QSettings ini(m_path, QSettings::IniFormat);
    return {textValue(ini, QStringLiteral("Name")), textValue(ini, QStringLiteral("Phone")),
            textValue(ini, QStringLiteral("Mail")), textValue(ini, QStringLiteral("Other"))};
}

bool PersonalStore::write(const PersonalData &data) const
{
    QSettings ini(m_path, QSettings::IniFormat);
    ini.beginGroup(Section);
    ini.setValue(QStringLiteral("Name"), data.name);
    ini.setValue(QStringLiteral("Phone"), data.phone);
    ini.setValue(QStringLiteral("Mail"), data.mail);
    ini.setValue(QStringLiteral("Other"), data.other);
    ini.endGroup();
    return finish(ini);
}

} // namespace taxi
