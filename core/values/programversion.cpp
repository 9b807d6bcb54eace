/*
 * Wraps the version macro, which must expand to a string literal.
 */
#include "core/values/programversion.h"

QString ProgramVersion() { return QStringLiteral(VESTAREL_VERSION); }
