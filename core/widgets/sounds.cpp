#include "core/widgets/sounds.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QHash>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "core/files/folders.h"

namespace {
SoundHandler &Handler()
{
    static SoundHandler handler;
    return handler;
}
} // namespace

void PlayProgramSound(const QString &fileName)
{
    if (Handler()) {
        Handler()(fileName);
        return;
    }
    const QString path = AppDir + fileName;
    if (!QFileInfo::exists(path) || QMediaDevices::audioOutputs().isEmpty())
        return;
    // One effect per file, kept for the program's life: loading a wave file each time would
    // delay the sound behind the scan it belongs to.
    static QHash<QString, QSoundEffect *> effects;
    QSoundEffect *&effect = effects[path];
    if (!effect) {
        effect = new QSoundEffect();
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}

void PlayOkSound() { PlayProgramSound(QStringLiteral("ok.wav")); }
void PlayErrorSound() { PlayProgramSound(QStringLiteral("error.wav")); }

SoundHandler SetSoundHandler(SoundHandler handler) { return std::exchange(Handler(), std::move(handler)); }
