#pragma once
// Saving the windows' screenshots that the tests leave in the build folder.
#include <QPixmap>
#include <QString>

namespace testsupport {

// Saves a picture to path (its format by the suffix), a PNG at light compression: at Qt's default
// a window's picture cost some 46 ms, at this some 19 ms, and a run of the suite saves hundreds.
inline bool SaveScreenshot(const QPixmap &picture, const QString &path)
{
    return picture.save(path, nullptr, 80);
}

} // namespace testsupport
