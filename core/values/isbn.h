#pragma once
// The 10- and 13-digit forms of an ISBN; cover images are looked up under both. Both routines
// take the number without separators and give "" for anything that is not of their length.
#include <QString>

// "978", the first nine characters and a new EAN-13 check digit (the old check character is dropped).
QString Isbn10To13(const QString &s);
// Characters 4 to 12 and a new ISBN-10 check character ("X" for 10); the prefix is not examined.
QString Isbn13To10(const QString &s);
