#pragma once
// The item detail page: the columns of "searchf.ini" (or the default ones) of the copy whose
// title link was pressed, as name and value rows; "Return" gives a fresh search page. A copy
// deleted since the list was shown is said to be gone, and "Back to the list" searches again.
#include <QList>
#include <QPair>
#include <QString>

#include "websearch/webapp.h"

class TiIWForm2 : public WebPage {
public:
    // IWAppFormCreate: reads the copy of the pressed link with its record, by the copy's key, as
    // they are now (a copy gone since the search is said to be gone). Throws DbError when a
    // detail column is not a column of the row (the request then gets the error page).
    // searchText: the text of the search whose list held the link.
    explicit TiIWForm2(qint32 copy, const QString &searchText = {});

    void HandleEvent(WebContext &ctx, const WebForm &fields) override;
    QString Render(WebContext &ctx) override;

    void IWButton1Click(WebContext &ctx); // "Return"
    // "Back to the list", shown with a gone copy: the search page with the list's search made
    // again, which no longer holds the copy.
    void IWButton2Click(WebContext &ctx);

    // The rows of DetailGrid: column name, value.
    QList<QPair<QString, QString>> DetailRows;
    // The copy was deleted after the list was shown.
    bool Gone = false;
    QString SearchText;
};
