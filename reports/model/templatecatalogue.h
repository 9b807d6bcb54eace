#pragma once
// The report or the label catalogue, as the save and organize dialogs and the designers use it:
// one switch instead of a pair of calls at every place.
#include <QString>
#include <QStringList>

#include "core/files/catalogues.h"

struct TTemplateCatalogue {
    bool IsLabels = false;

    TCatalogueFile File() const { return IsLabels ? TCatalogueFile::Labels : TCatalogueFile::Reports; }
    QStringList Categories() const;
    QStringList Names(const QString &category) const;
    QString Desc(const QString &category, const QString &name) const;
    // The name leaves the catalogue; its template (".rpt" / ".lab") and its image (".jpg") are
    // deleted from the settings folder, missing files being no error.
    void Delete(const QString &category, const QString &name) const;
};
