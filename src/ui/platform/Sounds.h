#pragma once

#include "core/Sound.h"

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

// The six short sounds of the client. They are built into the program, written to the
// audio folder at start when missing, and played from there, so that a passenger may
// replace a file with a sound of their own.
namespace taxi {

// The file name of sound `ixTip` in the audio folder; "beep.mp3" for any index outside 0..5.
[[nodiscard]] QString SoundFileName(int ixTip);

// The built-in copy of sound `ixTip` (a Qt resource path); the beep for an unknown index.
[[nodiscard]] QString SoundResourcePath(int ixTip);

// Writes every sound whose file is missing from `audioDir` (created when needed) from its
// built-in copy. Existing files are never touched. Returns the number of files written.
int VerificaFisiereAudio(const QString &audioDir);

// Plays the sounds from the audio folder with two media players: `AudioClick` for the click
// and `AudioPlay` for the others. A sound that cannot be played is deleted, so that the
// next start writes it again from the built-in copy; nothing is shown to the passenger.
// Without an audio device the players get no output (the media backend would otherwise
// keep trying to reach a sound server and warn about it): sounds are then decoded into
// nothing, still checked for damage, and the outputs are attached once a device appears.
class SoundPlayer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SoundPlayer)

public:
    explicit SoundPlayer(QString audioDir, QObject *parent = nullptr);
    ~SoundPlayer() override;

    [[nodiscard]] QString audioDir() const { return m_audioDir; }

    // Starts sound `ixTip` (any index outside 0..5 plays the beep). Returns false when the
    // file could not even be set on its player: missing, empty or unreadable (an existing
    // file is then deleted), or no media backend available (nothing is deleted then).
    // Failures found while playing are handled later, through `soundFailed`.
    bool Play(int ixTip);
    bool Play(Sound sound) { return Play(int(sound)); }

    // The full path of the file that Play(ixTip) uses.
    [[nodiscard]] QString soundPath(int ixTip) const;

    [[nodiscard]] QMediaPlayer *AudioClick() const { return m_click; }
    [[nodiscard]] QMediaPlayer *AudioPlay() const { return m_play; }

Q_SIGNALS:
    // A sound file failed and was deleted.
    void soundFailed(const QString &filePath);

private:
    QMediaPlayer *createPlayer();
    void attachOutputs();
    void discard(const QString &filePath);
    void onPlayerFailed(QMediaPlayer *player);

    QString m_audioDir;
    QMediaDevices *m_devices = nullptr;
    QMediaPlayer *m_click = nullptr;
    QMediaPlayer *m_play = nullptr;
};

} // namespace taxi
