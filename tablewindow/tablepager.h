#pragma once
// The page arithmetic of the table windows: which rows of the ordered result the page asks for,
// which paging buttons apply, and the record counter and page box texts. Without widgets, so that
// every window pages the same way and the rules are tested as numbers.
#include <QString>

class TTablePager {
public:
    int PageSize = 0;     // rows a page; 0: no paging, the whole result is one page
    int First = 1;        // 1-based numbers of the first and last row asked for
    int Last = 0;
    int RecCount = 0;     // rows of the page loaded
    int TotRecCount = 0;  // rows of the whole result; -1 while not known (being counted)

    bool Paging() const { return PageSize > 0; }
    // Back to page 1 with a new page size (the window is shown).
    void Reset(int pageSize);
    // Back to page 1 (every new search); nothing without paging.
    void FirstPage();

    bool CanPgUp() const { return First > 1; }
    bool CanPgDn() const { return RecCount >= PageSize; }
    void PgUp();
    void PgDn();
    // "GoTo Page ->": a page number above 0 selects that page and returns true; 0, text that is
    // not a number, an empty box or no paging change nothing.
    bool GoToPage(const QString &text);

    // " ROWS First TO Last" with paging, else "".
    QString RowsClause() const;
    // A page's rows tell the total when the page is not full and something is on it (the result
    // ends on this page), or when page 1 is empty: -1 when only a count can tell.
    int KnownTotal() const;
    // The record counter for the current row recNo (1-based on the page, 0 without rows):
    // "0/0" without a total, row "/..." while the total is being counted.
    QString CounterText(int recNo) const;
    // The page number the page box shows.
    int PageNumber() const;
};
