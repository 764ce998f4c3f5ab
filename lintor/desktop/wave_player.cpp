/*
 * Plays one sound at a time through a QSoundEffect that is made anew for each existing file and
 * dropped on stop.
 */
#include "lintor/desktop/wave_player.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace lintor {

WavePlayer::WavePlayer() = default;
WavePlayer::~WavePlayer() = default;

void WavePlayer::StopWaveFile() {
    if (effect_) effect_->stop();
    effect_.reset();
}

bool WavePlayer::Loading() const { return effect_ && effect_->status() == QSoundEffect::Loading; }

void WavePlayer::PlayWaveFile(const QString& path) {
    StopWaveFile();
    lastPlayed = path;
    // Tested only after lastPlayed is set, so a missing file still counts as asked for.
    if (!QFileInfo(path).isFile()) return;
    effect_ = std::make_unique<QSoundEffect>();
    effect_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    effect_->play();  // an unplayable file ends in QSoundEffect::Error, silently
}

}  // namespace lintor
