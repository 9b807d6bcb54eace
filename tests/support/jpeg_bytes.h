#pragma once
// A small one-coloured JPEG picture, as the tests' picture files and downloads hold.
#include <QByteArray>
#include <Qt>

namespace testsupport {

QByteArray JpegBytes(int width, int height, Qt::GlobalColor color = Qt::red);

} // namespace testsupport
