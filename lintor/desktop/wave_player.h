#pragma once
// Plays a short sound file (the line test's pass sound). A file that is
// missing or cannot be played is ignored: the test goes on silently.
#include <QString>
#include <memory>

class QSoundEffect;

namespace lintor {

inline constexpr const char* kPassSoundFile = "sounds/ISDNTestPass.wav";

class WavePlayer {
public:
    WavePlayer();
    ~WavePlayer();
    // Stops any sound still playing, then plays `path`.
    void PlayWaveFile(const QString& path);
    void StopWaveFile();
    // Whether the sound asked for last is still being read (in the sound
    // library's own thread).
    bool Loading() const;
    // The file last asked for (tests check that a sound was asked for).
    QString lastPlayed;

private:
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace lintor
