#pragma once
// The library of the circulation benchmarks: 250,000 records, 1,000,000 copies, 100,000
// borrowers, a million returned loans, one open loan on each of the first 100,000 copies, fines
// and reservations. Copy n has the barcode "I" and n in eight digits, borrower n "B" and n in
// seven; made once by BenchDatabase and kept between runs.
class DbConnection;

namespace testsupport {

constexpr int kDeskRecords = 250000, kDeskCopies = 1000000, kDeskBorrowers = 100000, kDeskReturned = 1000000;
constexpr int kDeskOpen = 100000; // copies 1..kDeskOpen are out, one open loan each
constexpr int kDeskFines = 100000, kDeskReservations = 50000;

// Fills a database of the program's schema with the library (minutes).
void FillDeskLibrary(DbConnection &db);

} // namespace testsupport
