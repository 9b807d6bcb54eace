#include "admin/sounds.h"

#include <QFileInfo>
#include <QHash>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "core/folders.h"

void PlayProgramSound(const QString &fileName)
{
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
