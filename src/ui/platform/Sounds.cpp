/*
 * Keeps the six built-in sounds copied into an audio folder and plays them from there.
 * VerificaFisiereAudio fills in missing files from the resources. SoundPlayer maps an index to a
 * file name through the same table and sends the click to one player and every other sound to the
 * second. Any file that turns out unplayable is deleted and announced through soundFailed, so a
 * later VerificaFisiereAudio call writes it again.
 */
#include "ui/platform/Sounds.h"

#include "core/AtomicSave.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace taxi {

namespace {

constexpr const char16_t *SoundFiles[SoundCount] = {
    u"beep.mp3", u"alert.mp3", u"click.mp3", u"connect.mp3", u"disconnect.mp3", u"order.mp3",
};

// Out-of-range indices fall back to the beep, so -1 and 6 both give Sound::Beep and every lookup
// stays within SoundFiles.
int knownIndex(int ixTip)
{
    return ixTip >= 0 && ixTip < SoundCount ? ixTip : int(Sound::Beep);
}

} // namespace

QString SoundFileName(int ixTip)
{
    return QString::fromUtf16(SoundFiles[knownIndex(ixTip)]);
}

QString SoundResourcePath(int ixTip)
{
    return u":/sounds/" + SoundFileName(ixTip);
}

int VerificaFisiereAudio(const QString &audioDir)
{
    // Without the folder no file can be written, so nothing is attempted and 0 is returned.
    if (!QDir().mkpath(audioDir))
        return 0;
    int written = 0;
    for (int i = 0; i < SoundCount; ++i) {
        const QString target = QDir(audioDir).filePath(SoundFileName(i));
        if (QFileInfo::exists(target))
            continue;
        QFile source(SoundResourcePath(i));
        // A resource that cannot be opened is skipped and not counted.
        if (!source.open(QIODevice::ReadOnly))
            continue;
        // Written whole or not at all: a half-written file would stay forever, as existing
        // files are never rewritten.
        if (SaveFileAtomically(target, source.readAll(), SaveDurability::Cached))
            ++written;
    }
    return written;
}

SoundPlayer::SoundPlayer(QString audioDir, QObject *parent)
    : QObject(parent)
    , m_audioDir(std::move(audioDir))
{
    m_click = createPlayer();
    m_play = createPlayer();
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &SoundPlayer::attachOutputs);
    attachOutputs();
}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::attachOutputs()
{
    // With no device the players keep no output; audioOutputsChanged calls this again once a
    // device appears.
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    // Each output follows the system's default device from now on.
    for (QMediaPlayer *player : {m_click, m_play}) {
        // Only players still without an output get one, so repeated device changes do not replace
        // existing outputs.
        if (player->audioOutput() == nullptr)
            player->setAudioOutput(new QAudioOutput(player));
    }
}

QMediaPlayer *SoundPlayer::createPlayer()
{
    auto *player = new QMediaPlayer(this);
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            onPlayerFailed(player);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            onPlayerFailed(player);
    });
    return player;
}

QString SoundPlayer::soundPath(int ixTip) const
{
    return QDir(m_audioDir).filePath(SoundFileName(ixTip));
}

bool SoundPlayer::Play(int ixTip)
{
    const QString path = soundPath(ixTip);
    // The choice goes through knownIndex, so an out-of-range index, which plays the beep, uses
    // m_play.
    QMediaPlayer *player = knownIndex(ixTip) == int(Sound::Click) ? m_click : m_play;
    if (!player->isAvailable())
        return false;
    const QFileInfo info(path);
    // An empty or unreadable file is deleted so that VerificaFisiereAudio can restore it; for a
    // missing file the call just returns false.
    if (!info.isFile() || info.size() == 0 || !info.isReadable()) {
        discard(path);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (player->source() == url) {
        // Same sound again: start it from the beginning (setting the same source is a no-op).
        player->stop();
    } else {
        player->setSource(url);
    }
    player->play();
    return true;
}

void SoundPlayer::onPlayerFailed(QMediaPlayer *player)
{
    const QUrl source = player->source();
    // An empty or non-local source is left alone.
    if (source.isLocalFile())
        discard(source.toLocalFile());
}

void SoundPlayer::discard(const QString &filePath)
{
    // Both an error and the invalid-media status arrive for one failure; only the first
    // finds the file.
    if (QFileInfo::exists(filePath) && QFile::remove(filePath))
        Q_EMIT soundFailed(filePath);
}

} // namespace taxi
