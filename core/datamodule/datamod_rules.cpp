// The data module's part of the loan and fine rules, and the automatic barcodes and copy counts.
#include <QRandomGenerator>

#include "core/datamodule/barcodekeys.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

namespace {

// The number n cut or padded with zeros to length digits: 42 with 6 gives "000042", 1234567
// with 6 gives "234567".
QString BarcodeDigits(int n, int length)
{
    const QString digits = QString::number(n);
    if (length < 0)
        return digits;
    return digits.size() > length ? digits.right(length) : digits.rightJustified(length, '0');
}

} // namespace

bool TDM::InstallRulesHook()
{
    LoadRulesHook = [this] { LoadRuleLists(); };
    return true;
}

void TDM::LoadRuleLists()
{
    LoanRulesList.LoadRules();
    FineRulesList.LoadRules();
}

QString TDM::CreateBarcode(int n, const QString &prefix, int length, const QString &table, const QString &key,
                           const QString &field, const BarcodeFreeTest &givenTest)
{
    if (n <= 0)
        return {};
    BarcodeFreeTest isFree = givenTest;
    if (!isFree) {
        // The barcode column is a setting: only a column the table has reaches the statement.
        const QString column = QuotedTableColumn(TmpSQLConnection, table, field);
        if (column.isEmpty())
            throw DbError(QStringLiteral("Column unknown: %1.%2").arg(table, field));
        // A code is free when no row has it, or when the row that has it is this one.
        isFree = [this, n, key, table, column](const QString &code) {
            ExecQueryTmp2(QStringLiteral("SELECT %1 FROM %2 WHERE %3=%4").arg(key, table, BarcodeKey(column), BarcodeKeyOf("?")),
                          {code});
            const int count = TmpClientDataSet2.RecordCount();
            const bool free = count == 0 || (count == 1 && TmpClientDataSet2.Fields(0).AsLargeInt() == n);
            TmpClientDataSet2.Close();
            return free;
        };
    }

    QString code = prefix + BarcodeDigits(n, length);
    if (!code.isEmpty() && !isFree(code)) {
        code[0] = '9';
        if (!isFree(code)) {
            if (code.size() > 1)
                code[1] = '9';
            if (!isFree(code)) {
                QString tail = QStringLiteral("999");
                for (int i = 0; i <= 999; ++i) {
                    if (isFree(code + QString::number(i))) {
                        tail = QString::number(i);
                        break;
                    }
                }
                code += tail;
            }
        }
    }
    if (IsBarcodeSuffix)
        code += '-' + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(999), 3, 10, QChar('0'));
    return code;
}

QString TDM::CreateItemBarcode(int n, const BarcodeFreeTest &isFree)
{
    return CreateBarcode(n, ItemBarcodePrefix, ItemBarcodeLength, names::Items, names::Id, ItemBarcodeField, isFree);
}

QString TDM::CreatePatronBarcode(int n, const BarcodeFreeTest &isFree)
{
    return CreateBarcode(n, PatronBarcodePrefix, PatronBarcodeLength, names::Borrowers, names::BorIdno,
                         PatronBarcodeField, isFree);
}

int TDM::GetNumCopiesByTitle(const QString &aTitle)
{
    if (aTitle.isEmpty() || LibTitleField.isEmpty())
        return 0;
    // One count over the copies of every record with that title, compared without regard to case.
    ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (SELECT %2 FROM %3 WHERE UPPER(%4)=UPPER(?))")
                     .arg(names::Items, names::Idno, names::Inventory, LibTitleField),
                 {aTitle});
    const int count = TmpClientDataSet.IsEmpty() ? 0 : TmpClientDataSet.Fields(0).AsInteger();
    TmpClientDataSet.Close();
    return count;
}

bool TDM::IsItemCopyAvailable(const QString &item_idno)
{
    ExecQueryTmp(QStringLiteral("SELECT * FROM %1 WHERE %2=? AND %3='N'").arg(names::Items, names::Idno, names::Loaned),
                 {item_idno});
    const bool available = !TmpClientDataSet.IsEmpty();
    TmpClientDataSet.Close();
    return available;
}
