#pragma once
// Column-name translation. Users may rename columns (keeping their positions), so code names a
// column by its standard name, the name in the template database, and asks for the current name
// of the column at the same position in the open database. Twelve tables are translated; the
// lists are filled by TDM::LoadBlankDbFields and TDM::LoadFields.
#include <QString>
#include <QStringList>

// Position of a name in a list, matched without regard to case as column, table and database
// names are; -1 when absent.
int IndexOfName(const QStringList &names, const QString &name);

class TFieldLists {
public:
    // Standard names (template database), in column order.
    QStringList BorFldLst, BorNewFldLst, BorOldFldLst, FinesFldLst, LibFldLst, LibNewFldLst,
        LibLostFldLst, LibCopiesFldLst, LoanFldLst, OldLoansFldLst, ResFldLst, MainCaliFldLst;
    // Current names (open database), in column order.
    QStringList BorFieldList, BorNewFieldList, BorOldFieldList, FinesFieldList, LibFieldList,
        LibNewFieldList, LibLostFieldList, LibCopiesFieldList, LoanFieldList, OldLoansFieldList,
        ResFieldList, MainCaliFieldList;

    // Current names of the main columns (SetMainFields).
    QString LibTitleField, ItemBarcodeField, ItemLoanedField, LibIsbnField, PatronBarcodeField,
        PatronPictureField, PatronNameField, LoanLoanDateField, LoanLoanTimeField, LoanDueDateField,
        LoanDueTimeField, LoanReturnDateField, LoanReturnTimeField, LoanNotesField, ItemPictureField;

    // Position of a standard name in the standard list of table db; -1 when db is not one of the
    // twelve tables (matched exactly, upper case) or the name is not in the list (any case).
    int GetFldNdx(const QString &db, const QString &fieldName) const;
    // The same in the current list.
    int GetFieldNdx(const QString &db, const QString &fieldName) const;
    // Current name of the column whose standard name is fieldName; "" when the open database
    // lacks it. A caller that gets "" leaves the column out.
    QString GetFldName(const QString &db, const QString &fieldName) const;
    // ITEMS has a certificate link column.
    bool UseItemLinks() const;
    // Sets the current names of the main columns from the lists.
    void SetMainFields();

    // The lists of a table (null for a table that is not translated).
    const QStringList *StandardList(const QString &db) const;
    const QStringList *CurrentList(const QString &db) const;
    QStringList *StandardList(const QString &db);
    QStringList *CurrentList(const QString &db);
};
