/*
 * Exercises the sound support: it checks how indexes map to file names, the built-in sound
 * resources, how VerificaFisiereAudio copies them into an audio folder, and playback through
 * SoundPlayer. Most tests first call VerificaFisiereAudio to fill a temporary folder, and its
 * return value is checked as the number of files it wrote. A SoundPlayer is then built on that
 * folder. Tests that need real decoding skip when AudioPlay or AudioClick reports no media
 * backend. Failures are observed through the soundFailed signal and by whether the file still
 * exists afterwards.
 */
#include "ui/platform/Sounds.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;
using namespace Qt::StringLiterals;

namespace {

// Returns the whole file, or an empty array when the file cannot be opened, so a missing file
// compares equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when the file opened with truncation and every byte was written; an empty array
// leaves a zero-length file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestSounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNames_data();
    void fileNames();
    void builtInSounds();
    void writesOnlyMissingFiles();
    void playChoosesPlayerAndFile_data();
    void playChoosesPlayerAndFile();
    void corruptFileIsDeleted();
    void unusableFileIsDeletedAtOnce_data();
    void unusableFileIsDeletedAtOnce();
    void missingFileIsSilent();
    void goodFileSurvivesPlayback();
};

void TestSounds::fileNames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file");
    // Any index outside the six sounds plays the beep.
    QTest::newRow("last") << 5 << u"order.mp3"_s;
    // Index 5 is the last named sound, so 6 is the first index past the end.
    QTest::newRow("past the end") << 6 << u"beep.mp3"_s;
    QTest::newRow("negative") << -1 << u"beep.mp3"_s;
}

void TestSounds::fileNames()
{
    QFETCH(int, index);
    QFETCH(QString, file);
    QCOMPARE(SoundFileName(index), file);
}

void TestSounds::builtInSounds()
{
    // Six distinct, small MPEG audio files are built into the program.
    QSet<QByteArray> seen;
    for (int i = 0; i < SoundCount; ++i) {
        const QByteArray data = readAll(SoundResourcePath(i));
        // The size bounds reject empty or truncated resources and oversized ones, and the resource
        // path is printed on failure.
        QVERIFY2(data.size() > 200 && data.size() < 16 * 1024, qPrintable(SoundResourcePath(i)));
        // An MPEG audio frame starts with eleven set sync bits: the whole first byte and the top
        // three bits of the second. A file that opens with an ID3 tag is accepted instead.
        const bool frameSync = quint8(data.at(0)) == 0xFF && (quint8(data.at(1)) & 0xE0) == 0xE0;
        QVERIFY(frameSync || data.startsWith("ID3"));
        seen.insert(data);
    }
    // Identical resources would collapse into one entry in the set, so this count proves that
    // every index has different audio.
    QCOMPARE(seen.size(), SoundCount);
}

void TestSounds::writesOnlyMissingFiles()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString audio = tmp.filePath(u"AUDIO"_s); // created on demand
    QVERIFY(QDir().mkpath(audio));
    // A pre-seeded file with foreign content checks that existing files are kept, not compared or
    // replaced.
    const QString own = QDir(audio).filePath(u"alert.mp3"_s);
    QVERIFY(writeFile(own, "the passenger's own sound"));

    // The return value counts the files written, which is every sound except the pre-seeded alert.
    QCOMPARE(VerificaFisiereAudio(audio), SoundCount - 1);
    QCOMPARE(readAll(own), QByteArray("the passenger's own sound"));
    for (int i = 0; i < SoundCount; ++i) {
        if (i != int(Sound::Alert))
            QCOMPARE(readAll(QDir(audio).filePath(SoundFileName(i))), readAll(SoundResourcePath(i)));
    }

    // A second start finds every file and writes nothing.
    QCOMPARE(VerificaFisiereAudio(audio), 0);
    // Removing one file makes the next call write back exactly that one.
    QVERIFY(QFile::remove(QDir(audio).filePath(u"order.mp3"_s)));
    QCOMPARE(VerificaFisiereAudio(audio), 1);

    // A nested folder that does not exist yet is created, parents included, and then receives
    // every sound.
    QCOMPARE(VerificaFisiereAudio(tmp.filePath(u"new/AUDIO"_s)), SoundCount);
}

void TestSounds::playChoosesPlayerAndFile_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("onClickPlayer");
    QTest::addColumn<QString>("file");
    QTest::newRow("alert") << 1 << false << u"alert.mp3"_s;
    QTest::newRow("click") << 2 << true << u"click.mp3"_s;
    QTest::newRow("order") << 5 << false << u"order.mp3"_s;
    QTest::newRow("unknown 7") << 7 << false << u"beep.mp3"_s;
    QTest::newRow("unknown -3") << -3 << false << u"beep.mp3"_s;
}

void TestSounds::playChoosesPlayerAndFile()
{
    QFETCH(int, index);
    QFETCH(bool, onClickPlayer);
    QFETCH(QString, file);
    QTemporaryDir tmp;
    QCOMPARE(VerificaFisiereAudio(tmp.path()), SoundCount);
    SoundPlayer player(tmp.path());
    // Without a media backend the player's source cannot be observed, so the test is skipped
    // rather than failed.
    if (!player.AudioPlay()->isAvailable())
        QSKIP("no media backend");

    QVERIFY(player.Play(index));
    // Only the click sound goes to AudioClick. Every other index goes to AudioPlay, including
    // unknown ones that map to the beep, and the player not chosen must keep an empty source.
    QMediaPlayer *used = onClickPlayer ? player.AudioClick() : player.AudioPlay();
    QMediaPlayer *unused = onClickPlayer ? player.AudioPlay() : player.AudioClick();
    QCOMPARE(used->source(), QUrl::fromLocalFile(QDir(tmp.path()).filePath(file)));
    QVERIFY(unused->source().isEmpty());
}

void TestSounds::corruptFileIsDeleted()
{
    QTemporaryDir tmp;
    QCOMPARE(VerificaFisiereAudio(tmp.path()), SoundCount);
    const QString beep = QDir(tmp.path()).filePath(u"beep.mp3"_s);
    // Overwrites the beep with several kilobytes of plain text, so the file exists and is not
    // empty but cannot be decoded.
    QVERIFY(writeFile(beep, QByteArray("this is not a sound at all. ").repeated(200)));
    SoundPlayer player(tmp.path());
    if (!player.AudioPlay()->isAvailable())
        QSKIP("no media backend");
    // The spy is attached before Play so that an asynchronous failure is not missed.
    QSignalSpy failed(&player, &SoundPlayer::soundFailed);

    QVERIFY(player.Play(9)); // an unknown index plays the (corrupt) beep
    // Deletion follows the failed decode asynchronously, so the test polls for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(beep), 10000);
    QCOMPARE(failed.count(), 1);
    // The signal's first argument carries the full path of the deleted file.
    QCOMPARE(failed.first().first().toString(), beep);
    // The other sounds stay, and the next start restores the beep.
    QCOMPARE(VerificaFisiereAudio(tmp.path()), 1);
    QCOMPARE(readAll(beep), readAll(SoundResourcePath(int(Sound::Beep))));
}

void TestSounds::unusableFileIsDeletedAtOnce_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("empty file") << false;
    QTest::newRow("folder in its place") << true;
}

void TestSounds::unusableFileIsDeletedAtOnce()
{
    QFETCH(bool, directory);
    QTemporaryDir tmp;
    const QString click = QDir(tmp.path()).filePath(u"click.mp3"_s);
    if (directory)
        QVERIFY(QDir().mkpath(click));
    else
        QVERIFY(writeFile(click, QByteArray()));
    SoundPlayer player(tmp.path());
    if (!player.AudioClick()->isAvailable())
        QSKIP("no media backend");

    // Here Play refuses at once and returns false. In the corrupt-file case it returns true and
    // fails only later.
    QVERIFY(!player.Play(Sound::Click));
    // An empty file is removed at once; a folder is not the player's to delete.
    QCOMPARE(QFileInfo::exists(click), directory);
    QVERIFY(player.AudioClick()->source().isEmpty());
}

void TestSounds::missingFileIsSilent()
{
    QTemporaryDir tmp;
    SoundPlayer player(tmp.path());
    QSignalSpy failed(&player, &SoundPlayer::soundFailed);
    // No files were written, so the folder is empty. Play returns false, emits no soundFailed and
    // leaves the source unset, and this holds even without a media backend.
    QVERIFY(!player.Play(Sound::Alert));
    QCOMPARE(failed.count(), 0);
    QVERIFY(player.AudioPlay()->source().isEmpty());
}

void TestSounds::goodFileSurvivesPlayback()
{
    // Played headless, with no sound card: the sound is decoded (into nothing when there is
    // no device) and a good file must never be taken for a broken one.
    QTemporaryDir tmp;
    QCOMPARE(VerificaFisiereAudio(tmp.path()), SoundCount);
    SoundPlayer player(tmp.path());
    if (!player.AudioPlay()->isAvailable())
        QSKIP("no media backend");
    QSignalSpy failed(&player, &SoundPlayer::soundFailed);
    // Either status shows that the file was read and decoded, whether or not it has finished.
    const auto decoded = [&player] {
        const auto status = player.AudioPlay()->mediaStatus();
        return status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    };

    for (int round = 0; round < 2; ++round) { // the second time the same sound starts over
        QVERIFY(player.Play(Sound::Disconnect));
        // Waits for decoding or a failure, then waits 200 ms more so that a late soundFailed still
        // shows up in the count.
        QTRY_VERIFY_WITH_TIMEOUT(decoded() || !failed.isEmpty(), 10000);
        QTest::qWait(200);
        QCOMPARE(failed.count(), 0);
        // soundPath gives the on-disk path that a failure would have deleted.
        QVERIFY(QFile::exists(player.soundPath(int(Sound::Disconnect))));
    }
}

// Runs without a GUI application, since only media players and files are involved.
QTEST_GUILESS_MAIN(TestSounds)
#include "tst_sounds.moc"
