#pragma once
// Keeps the sounds the program would have played in tests: the wave files of the program folder
// ("ok.wav", "error.wav") and the system's message beeps.
#include <QStringList>
#include <functional>

#include "core/widgets/sounds.h"

namespace testsupport {

class SoundRecorder {
public:
    SoundRecorder();
    ~SoundRecorder();

    QStringList sounds; // file names, in the order played
    int beeps = 0;

private:
    SoundHandler previousSound_;
    std::function<void()> previousBeep_;
};

} // namespace testsupport
