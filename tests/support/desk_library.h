#pragma once
// The library of the circulation benchmarks, of a size given by its copies (1,000,000 by
// default): a record per four copies, a borrower per ten, as many returned loans as copies, one
// open loan on each of the first tenth of the copies, fines on a tenth and reservations on a
// twentieth. Copy n has the barcode "I" and n in eight digits, borrower n "B" and n in seven;
// made once by BenchDatabase and kept between runs.
#include <QString>

class DbConnection;

namespace testsupport {

struct DeskLibrary {
    int copies = 1000000;
    constexpr int Records() const { return copies / 4; }
    constexpr int Borrowers() const { return copies / 10; }
    constexpr int Returned() const { return copies; }
    constexpr int Open() const { return copies / 10; } // copies 1..Open() are out, one open loan each
    constexpr int Fines() const { return copies / 10; }
    constexpr int Reservations() const { return copies / 20; }
    // The file a benchmark keeps it in: "desk_bench.fdb" at the default size, else with the
    // copies in its name, so that libraries of two sizes share a folder.
    QString FileName() const;
    // Fills a database of the program's schema with the library (minutes; a 10,000,000-copy
    // library about ten times as long).
    void Fill(DbConnection &db) const;
    // The size a benchmark's "--copies N" names (the default size without it); the two arguments
    // are taken out of argv, so that the positional ones keep their places.
    static DeskLibrary FromArguments(int &argc, char **argv);
};

inline constexpr DeskLibrary kDeskLibrary{};
inline constexpr int kDeskRecords = kDeskLibrary.Records(), kDeskCopies = kDeskLibrary.copies,
                     kDeskBorrowers = kDeskLibrary.Borrowers(), kDeskReturned = kDeskLibrary.Returned(),
                     kDeskOpen = kDeskLibrary.Open(), kDeskFines = kDeskLibrary.Fines(),
                     kDeskReservations = kDeskLibrary.Reservations();

// Fills a database with the library of the default size.
inline void FillDeskLibrary(DbConnection &db) { kDeskLibrary.Fill(db); }

} // namespace testsupport
