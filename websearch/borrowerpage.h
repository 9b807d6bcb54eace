#pragma once
// The borrower page: a borrower types a barcode and sees the open loans (overdue titles in red)
// and the current reservations. There is no password, so a session allows four failed look-ups
// and refuses every later one; the count lives in the session and a new session starts anew.
#include <QString>

#include "websearch/webapp.h"

class TiIWForm3 : public WebPage {
public:
    void HandleEvent(WebContext &ctx, const WebForm &fields) override;
    QString Render(WebContext &ctx) override;

    // Looks the borrower up and fills the session's loans and reservations datasets; false when
    // no borrower has the barcode. A database error is thrown (the error page).
    bool GetUserLoans(const QString &barcode);
    void IWButton2Click();                // "Outstanding/Overdue"
    void IWButton1Click(WebContext &ctx); // "Back"

    static constexpr int MaxTries = 4;

    QString IWEdit6Text;
    QString PatronName;
    bool IWErrLabel2Visible = false;
    bool IWPatronLabelVisible = false;
    QString IWPatronLabelText;
    QString IWLabel9Text;
    bool ResultsVisible = false; // IWLabel8, IWDBGrid2, IWLabel9, IWLabel6, IWDBGrid3
};
