#pragma once
// The two sounds of the program, "ok.wav" after a successful scan or transaction and "error.wav"
// before a warning, both from the program folder. Without an audio device or without the file
// nothing is heard and nothing fails.
#include <QString>

void PlayOkSound();
void PlayErrorSound();
// Plays a sound file of the program folder by name.
void PlayProgramSound(const QString &fileName);
