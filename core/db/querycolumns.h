#pragma once
// A query's columns without its rows: the statement is only prepared, never run, so learning the
// columns of a query over a large table costs the same as over an empty one, however the engine
// would have to sort or compute its rows.
#include <QString>

class ClientDataSet;

// Opens ds on the columns sql would give, with no row: the same fields, names and kinds as Open
// would take, in a read-only transaction of its own that ends before this returns. A statement
// that is not a query is refused. Throws DbError.
void OpenColumnsOnly(ClientDataSet &ds, const QString &sql);
