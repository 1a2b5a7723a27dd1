/*
 * Keeps the map keys and the map code in two record files in the city data directory. Load reads
 * both files, and the files are rewritten as the control dispatch sends new values or the
 * passenger saves the settings. Messages from any slot other than ControlSlot are dropped.
 * identityChanged follows each change of the keys or the code, providerChanged asks for the map to
 * be redrawn, and rowVisibilityChanged tells the settings screen whether to offer the choice.
 */
#include "fleet/MapProviderState.h"

#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "protocol/Login.h"

#include <QDir>

namespace taxi::fleet {

namespace {

const QString KeysFile = QStringLiteral("MapsKey.dba");
const QString CodeFile = QStringLiteral("DefaultMap.dba");

bool isServerImposed(const QString &code)
{
    // The first digit of each of these codes is the matching passenger code, which the line
    // m_code.left(1) relies on: "20" becomes "2".
    return code == u"10" || code == u"20" || code == u"30";
}

} // namespace

MapProviderState::MapProviderState(QString cityDataDir, QObject *parent)
    : QObject(parent)
    , m_dir(std::move(cityDataDir))
{
}

void MapProviderState::Load()
{
    const QString keys = CitireFisier(QDir(m_dir).filePath(KeysFile));
    m_keys = MapKeys{TagField(1, keys), TagField(2, keys), TagField(3, keys)};
    m_code = TagField(1, CitireFisier(QDir(m_dir).filePath(CodeFile)));
    Q_EMIT identityChanged();
}

QString MapProviderState::keysDigest() const
{
    return MapKeysDigest(m_keys.key1, m_keys.key2, m_keys.key3);
}

bool MapProviderState::storeCode(const QString &code)
{
    return SalvareFisier(QDir(m_dir).filePath(CodeFile), u"[1]" + code + u"[2]");
}

void MapProviderState::onServerKeys(int client, const QString &key1, const QString &key2, const QString &key3)
{
    if (client != ControlSlot)
        return;
    m_keys = MapKeys{key1, key2, key3};
    (void)SalvareFisier(QDir(m_dir).filePath(KeysFile), u"[1]" + key1 + u"[2]" + key2 + u"[3]" + key3 + u"[4]");
    Q_EMIT identityChanged();
    // New keys apply the next time the provider is applied; the row may now offer them.
    if (m_keys.HasHere() || m_keys.HasBing())
        Q_EMIT rowVisibilityChanged(UserMayChooseMap(m_code));
}

void MapProviderState::onServerDefaultMap(int client, const QString &code)
{
    if (client != ControlSlot)
        return;
    const bool rowShown = UserMayChooseMap(code);
    Q_EMIT rowVisibilityChanged(rowShown);
    // A code the dispatch imposed becomes the passenger's choice once the dispatch lets them choose.
    if (rowShown && isServerImposed(m_code)) {
        m_code = m_code.left(1);
        (void)storeCode(m_code);
        Q_EMIT identityChanged();
    }
    // An empty code always takes the dispatch's code, while a passenger's choice yields only to an
    // imposed code: a stored "2" stays when "1" arrives and is replaced when "30" arrives.
    if (!m_code.isEmpty() && !isServerImposed(code))
        return; // the passenger's choice stands
    // A code equal to the current one is neither stored again nor announced, so repeated messages
    // do not redraw the map.
    if (m_code != code) {
        m_code = code;
        (void)storeCode(m_code);
        Q_EMIT identityChanged();
        Q_EMIT providerChanged();
    }
}

bool MapProviderState::applyPassengerChoice(int choiceIndex)
{
    // An empty result means the code is imposed or unchanged. In that case nothing is stored, but
    // providerChanged still fires. A failed write leaves m_code as it was and emits nothing.
    const QString code = MapCodeAfterSettings(m_code, choiceIndex);
    if (!code.isEmpty()) {
        if (!storeCode(code))
            return false;
        m_code = code;
        Q_EMIT identityChanged();
    }
    Q_EMIT providerChanged();
    return true;
}

} // namespace taxi::fleet
