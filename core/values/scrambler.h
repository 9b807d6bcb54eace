#pragma once
// The reversible scrambling of the module users' ids and passwords in the OPTIONS row. It is
// the stored format of existing databases, not protection: anyone with this code reads the
// values back, and the options window shows them again.
#include <QString>

// Works on the Windows-1252 single-byte form of the text (at most 255 characters); characters
// outside that code page are lost. The result differs from call to call (random fillers) and
// is at most 255 characters long, so texts of up to 102 characters come back whole.
QString ScrambleText(const QString &source);
QString UnscrambleText(const QString &source);
