#pragma once
// "Print Borrower Info": one page (more when the loans run long) about a borrower: "Borrower
// Information" centred in bold, the name, barcode, type, status and expiry, the address and, for
// an active borrower, the number of loans still in LOAN and the open ones with their dates,
// overdue ones marked. Every value prints as the text it is (no markup of any kind is read in it).
#include <QString>

#include "print/reportdocument.h"

// The page of the borrower whose keyField is key in table (BORROWERS, BORROWERS_NEW or
// BORROWERS_OLD); withLoans adds the loans of that key. An unknown borrower gives an empty page.
ReportDocument PatronInfoDocument(const QString &table, const QString &keyField, const QString &key, bool withLoans);
