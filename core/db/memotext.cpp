/*
 * Picks the decoding by field kind, after the validity test, so an invalid field gives empty text.
 */
#include "core/db/memotext.h"

#include "core/db/clientdataset.h"

QString GetMemoText(const Field &field)
{
    if (!field.IsValid())
        return {};
    if (field.Kind() == FieldKind::Memo)
        return QString::fromUtf8(field.AsBytes());
    return field.AsString();
}
