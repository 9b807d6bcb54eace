#pragma once
// The item detail page: the columns of "searchf.ini" (or the default ones) of the copy whose
// title link was pressed, as name and value rows; "Return" gives a fresh search page.
#include <QList>
#include <QPair>
#include <QString>

#include "websearch/webapp.h"

class TiIWForm2 : public WebPage {
public:
    // IWAppFormCreate: reads the copy of the pressed link with its record, by the copy's key, as
    // they are now (a copy gone since the search is said to be gone). Throws DbError when a
    // detail column is not a column of the row (the request then gets the error page).
    explicit TiIWForm2(qint32 copy);

    void HandleEvent(WebContext &ctx, const WebForm &fields) override;
    QString Render(WebContext &ctx) override;

    void IWButton1Click(WebContext &ctx); // "Return"

    // The rows of DetailGrid: column name, value.
    QList<QPair<QString, QString>> DetailRows;
    // The copy was deleted after the list was shown.
    bool Gone = false;
};
