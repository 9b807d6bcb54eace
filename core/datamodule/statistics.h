#pragma once
// The points a statistic is drawn with: the main window's pie and the statistics window's charts
// both show the ten largest groups (the dataset's first ten rows in its current order) and the
// rest summed up as "OTHER". One rule, so that both pictures of a statistic agree.
#include <QList>
#include <QString>

class ClientDataSet;

struct TPieSlice {
    QString Label; // the first column's text, cut to the caller's length
    double Value = 0;
    QString Text;  // the last column's text as the grid shows it; "OTHER" the sum in general format
};

// The first ten rows with their labels cut to labelLength characters and their values (a value
// that is not a number counts 0), and "OTHER" with the sum of the rest when that is above 0.
// With strictRest a value past row ten that is not a number throws instead of counting 0: the
// statistics window refuses to chart a total it cannot add up.
QList<TPieSlice> StatisticPieSlices(ClientDataSet &ds, int labelLength, bool strictRest = false);
