#pragma once
// Loan and fine rules: a loan period, an item limit or a fine rate chosen by the value of one
// borrower column and one item column. The data module keeps one list of each for the whole run,
// the options window edits them and the desk and the fine arithmetic ask them.
#include <QString>
#include <memory>
#include <vector>

class ClientDataSet;
class DbConnection;
class TDM;

// Splits a condition text "COLUMN=value" at its first "="; a text without "=" gives two empty
// parts (a condition that restricts nothing).
void SplitRuleCondition(const QString &text, QString &field, QString &value);

// A column name from a file or a setting as the table spells it, quoted for SQL; "" when the
// table has no such column (names compared without regard to case).
QString QuotedTableColumn(DbConnection &conn, const QString &table, const QString &field);

// The borrower and item conditions that both kinds of rule carry.
class TRuleCondition {
public:
    TRuleCondition(const QString &aPatron, const QString &aItem);
    virtual ~TRuleCondition() = default;

    QString PatronField() const { return FPatronField; }
    QString PatronValue() const { return FPatronValue; }
    QString ItemField() const { return FItemField; }
    QString ItemValue() const { return FItemValue; }
    void SetPatronField(const QString &s) { FPatronField = s; }
    void SetPatronValue(const QString &s) { FPatronValue = s; }
    void SetItemField(const QString &s) { FItemField = s; }
    void SetItemValue(const QString &s) { FItemValue = s; }

    // The texts written to the rule files and shown in the options window ("TYPE=STAFF").
    QString PatronCondition() const { return FPatronField + '=' + FPatronValue; }
    QString ItemCondition() const { return FItemField + '=' + FItemValue; }

    // Whether both conditions hold for these values. A condition with an empty column or value
    // holds for anything; otherwise the value must equal it exactly (case and blanks count).
    bool Holds(const QString &pval, const QString &ival) const;

protected:
    QString FPatronField, FPatronValue, FItemField, FItemValue;
};

// A loan rule: the longest loan in days and the most items a borrower may hold; -1 = not set.
class TLoanRuleObject : public TRuleCondition {
public:
    // An empty number text gives -1 (not set); a text that is not an integer gives 0.
    TLoanRuleObject(const QString &aPatron, const QString &aItem, const QString &aMaxPeriod, const QString &aMaxQty);

    int MaxPeriod() const { return FMaxPeriod; }
    int MaxQty() const { return FMaxQty; }
    void SetMaxPeriod(int v) { FMaxPeriod = v; }
    void SetMaxQty(int v) { FMaxQty = v; }

    // The rule's quantity (period) when it applies to the current rows of the borrower and item
    // datasets (either may be null), else -1. A non-empty pType or iType stands for the row's value.
    int GetMaxQty(ClientDataSet *aPcds, ClientDataSet *aIcds, const QString &iType, const QString &pType) const;
    int GetMaxPeriod(ClientDataSet *aPcds, ClientDataSet *aIcds, const QString &iType, const QString &pType) const;

private:
    bool Applies(ClientDataSet *aPcds, ClientDataSet *aIcds, const QString &iType, const QString &pType) const;
    int FMaxPeriod = -1;
    int FMaxQty = -1;
};

// A fine rule: the fine rate of an overdue loan; -1 = not set.
class TFineRuleObject : public TRuleCondition {
public:
    // An empty text gives -1; otherwise a number with "." or the locale's decimal separator and
    // an optional leading "-"; unreadable text gives 0.
    TFineRuleObject(const QString &aPatron, const QString &aItem, const QString &aFine);

    double Fine() const { return FFine; }
    void SetFine(double v) { FFine = v; }

    // The rule's fine when both conditions hold for the values, else -1.
    double GetFine(const QString &pval, const QString &ival) const;

private:
    double FFine = -1;
};

// What the two lists share: owned rules in order, the one-shot overrides and the rule file.
template <class Rule>
class TRuleList {
public:
    explicit TRuleList(TDM *owner, const QString &fileName) : owner_(owner), fileName_(fileName) {}
    virtual ~TRuleList() = default;
    TRuleList(const TRuleList &) = delete;
    TRuleList &operator=(const TRuleList &) = delete;

    int Count() const { return int(rules_.size()); }
    // The rule at i, or null when i is out of range.
    Rule *GetRuleObject(int i) const { return i >= 0 && i < Count() ? rules_[size_t(i)].get() : nullptr; }
    Rule *Rules(int i) const { return GetRuleObject(i); }
    virtual void DeleteAll() { rules_.clear(); }
    void DeleteItem(int i)
    {
        if (i >= 0 && i < Count())
            rules_.erase(rules_.begin() + i);
    }

    // The item and borrower values for the next look-up only, instead of the database's.
    void SetItemType(const QString &aType) { FItemType = aType; }
    void SetPatronType(const QString &aType) { FPatronType = aType; }

    // The rule file in the settings folder of the selected database.
    QString FileName() const;
    // An empty folder means the settings folder of the selected database (tests set their own).
    QString Folder;

protected:
    void ClearOverrides()
    {
        FItemType.clear();
        FPatronType.clear();
    }
    TDM *Owner() const;

    TDM *owner_;
    QString fileName_;
    std::vector<std::unique_ptr<Rule>> rules_;
    QString FItemType, FPatronType;
};

// The loan rules ("loan.txt": four lines a rule).
class TLoanRuleList : public TRuleList<TLoanRuleObject> {
public:
    explicit TLoanRuleList(TDM *owner);

    void AddRule(const QString &aPType, const QString &aIType, const QString &aMaxPeriod, const QString &aMaxQty);
    // Empties the list and reads the file; a missing or unreadable file leaves it empty.
    void LoadRules();
    // Writes the whole list; false when the file could not be written (the old file stays).
    bool SaveRules() const;

    // The most items of the rule category the borrower may hold, or the loan period in days:
    // the smallest set value of the most specific level of rules (two-sided, borrower, all)
    // that has one; -1 when none applies or the borrower or copy row is missing. 0 is a limit.
    int GetMaxQty(const QString &bIdno, const QString &iIdno, const QString &iId);
    int GetMaxPeriod(const QString &bIdno, const QString &iIdno, const QString &iId);

private:
    int LookUp(const QString &bIdno, const QString &iIdno, const QString &iId, bool period);
};

// The fine rules ("fine.txt": three lines a rule). The last borrower's column value is kept so
// that recomputing all fines of one borrower reads the borrower once.
class TFineRuleList : public TRuleList<TFineRuleObject> {
public:
    explicit TFineRuleList(TDM *owner);

    void AddRule(const QString &aPType, const QString &aIType, const QString &aFine);
    // Empties the list, forgets the last borrower and reads the file.
    void LoadRules();
    bool SaveRules() const;
    void DeleteAll() override;

    // The fine rate of the best rule: the largest rate of the most specific level (two-sided,
    // borrower, all) that has a positive one; 0 when rules exist but none charges anything; -1
    // when there are no rules, a key is empty, or the borrower or item row is missing.
    double GetFine(const QString &bIdno, const QString &iIdno, const QString &iType, bool iTypeFound);

private:
    void ForgetLastBorrower()
    {
        FLastBorId.clear();
        FLastBorType.clear();
    }
    QString FLastBorId, FLastBorType;
};
