#pragma once
// The two sounds of the program, "ok.wav" after a successful scan or transaction and "error.wav"
// before a warning, both from the program folder. Without an audio device or without the file
// nothing is heard and nothing fails. A test cannot listen, so it installs a handler that records
// the file names instead (tests/support/sound_recorder.h).
#include <QString>
#include <functional>

void PlayOkSound();
void PlayErrorSound();
// Plays a sound file of the program folder by name.
void PlayProgramSound(const QString &fileName);

// Installs a handler in place of the audio output (it gets the file name); an empty one restores
// the output. Returns the previous handler.
using SoundHandler = std::function<void(const QString &fileName)>;
SoundHandler SetSoundHandler(SoundHandler handler);
