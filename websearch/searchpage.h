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
    // IWAppFormCreate: runs DoQuery0 in the request's session (throws when it has no database).
    TiIWForm1();

    void HandleEvent(WebContext &ctx, const WebForm &fields) override;
    QString Render(WebContext &ctx) override;

    void DoQuery0();
    void IWButton1Click();                     // "Find"
    void IWButton3Click();                     // "Clear"
    void IWButton2Click(WebContext &ctx);      // "Borrower Info"
    void DBGrid1LinkClick(WebContext &ctx, int row);

    QString IWEdit1Text;
    bool DBGrid1Visible = false;
};

// Makes the search page the page every new session of the server opens on.
void RegisterSearchPages();
