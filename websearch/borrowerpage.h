#pragma once
// The borrower page: a borrower types a barcode and sees the open loans (overdue titles in red)
// and the current reservations. There is no password, so a session allows four failed look-ups
// and refuses every later one. Since a client can start a new session by dropping its cookie,
// failures are also counted per client address, which the server locks at its own count (phones
// behind one router share an address, so that count is higher) until 10 minutes after its last
// failure.
#include <QString>

#include "websearch/webapp.h"

class TiIWForm3 : public WebPage {
public:
    static inline const QString KindName = QStringLiteral("borrower");

    void HandleEvent(WebContext &ctx, const WebForm &fields) override;
    QString Render(WebContext &ctx) override;
    QString Kind() const override { return KindName; }

    // Looks the borrower up and fills the session's loans and reservations datasets; false when
    // no borrower has the barcode. A database error is thrown (the error page).
    bool GetUserLoans(const QString &barcode);
    // "Outstanding/Overdue". Every failure counts: an unknown barcode, and one longer than any
    // barcode can be (refused before the database).
    void IWButton2Click();
    void IWButton1Click(WebContext &ctx); // "Back"

    static constexpr int MaxTries = 4;

    QString ClientAddress; // the address the request came from (set by HandleEvent)

    QString IWEdit6Text;
    QString PatronName;
    bool IWErrLabel2Visible = false;
    QString IWErrLabel2Text; // the session lock's "ERROR! Incorrect Bar Code." or the address lock's text
    bool IWPatronLabelVisible = false;
    QString IWPatronLabelText;
    QString IWLabel9Text;
    bool ResultsVisible = false; // IWLabel8, IWDBGrid2, IWLabel9, IWLabel6, IWDBGrid3

private:
    void CountFailure();
    // The shown loans were read through a module the session has since given back: read again.
    void EnsureResults();
    QString foundBarcode_;
    quint64 resultModule_ = 0;
};
