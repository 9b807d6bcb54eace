#pragma once
// The search page, on which every web session opens: a search box over the inventory titles (or
// the columns of "isearch.txt") whose result is a list of title links, one per copy, each
// opening the item's detail page; "Borrower Info" opens the borrower page.
#include <QString>

#include "websearch/webapp.h"

class TIWUserSession;
struct PageQueryNames;

// The names of the session's look-ups, for the page queries.
PageQueryNames SessionQueryNames(const TIWUserSession &session);

class TiIWForm1 : public WebPage {
public:
    static inline const QString KindName = QStringLiteral("search");

    // IWAppFormCreate. DoQuery0's list is never shown (the grid appears with a search, whose
    // result replaces it), so it is not read ahead: a page that has not searched costs the
    // session no database attachment.
    TiIWForm1() = default;

    void HandleEvent(WebContext &ctx, const WebForm &fields) override;
    QString Render(WebContext &ctx) override;
    QString Kind() const override { return KindName; }

    void DoQuery0();
    void IWButton1Click();                     // "Find"
    void IWButton3Click();                     // "Clear"
    void IWButton2Click(WebContext &ctx);      // "Borrower Info"
    // DBGrid1, the result list: a row's link opens its detail page.
    void DBGrid1LinkClick(WebContext &ctx, int row);

    QString IWEdit1Text;
    bool DBGrid1Visible = false;

private:
    void RunSearch();
    // The shown result was read through a module the session has since given back (idle):
    // the search runs again.
    void EnsureResult();
    quint64 resultModule_ = 0; // 0: no result read yet
    QString busyText_;         // the search found no turn on the database within the wait
};

// Makes the search page the page every new session of the server opens on.
void RegisterSearchPages();
