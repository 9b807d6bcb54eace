/*
 * Holds nothing but compile-time C strings, grouped as tables, columns, words, borrower states and
 * files; no code runs and no state is kept. Being inline constexpr, each constant is one object
 * however many sources include the header, and a changed value reaches a program only when it is
 * rebuilt. The constants are plain pointers, so == between two of them compares addresses and not
 * letters. Some share one text, so the constant's name tells the reader which table is meant while
 * the string does not. The file names carry no folder, which the user of a name has to supply.
 */
#pragma once
// The name table: table, key, link and well-known column names and the file names of the
// installation, in one place for the desktop program and the web search server. Columns that a
// user may rename are looked up through TDM::GetFldName; these are the standard names.
// The database user and password are not here: they are a setting (core/files/credentials.h).

namespace names {

// Tables.
inline constexpr const char *Inventory = "INVENTORY";
inline constexpr const char *Items = "ITEMS";
inline constexpr const char *InventoryNew = "INVENTORY_NEW";
inline constexpr const char *InventoryLost = "INVENTORY_LOST";
inline constexpr const char *Borrowers = "BORROWERS";
inline constexpr const char *BorrowersNew = "BORROWERS_NEW";
inline constexpr const char *BorrowersOld = "BORROWERS_OLD";
inline constexpr const char *Loan = "LOAN";
// OLD comes first here but last in BORROWERS_OLD, so a table's name cannot be built from a base
// name and a fixed suffix.
inline constexpr const char *OldLoans = "OLD_LOANS";
inline constexpr const char *Reserve = "RESERVE";
inline constexpr const char *Dbs = "DBS";
inline constexpr const char *Options = "OPTIONS";
inline constexpr const char *Fines = "FINES";
inline constexpr const char *Log = "LOG";
inline constexpr const char *MainCal = "MAIN_CAL";
inline constexpr const char *Kits = "KITS";
// The catalogue category of the two-level inventory view (records with their copies).
inline constexpr const char *InventoryItems = "INVENTORY+ITEMS";

// Keys, links and well-known columns.
inline constexpr const char *Idno = "IDNO";
inline constexpr const char *Id = "ID";
inline constexpr const char *BorIdno = "BOR_IDNO";
inline constexpr const char *ItemId = "ITEM_ID";
// Two letters away from ITEM_ID, yet another column name: the compiler accepts either, so a mix-up
// can show only at run time.
inline constexpr const char *ItemIdno = "ITEM_IDNO";
inline constexpr const char *IBarcode = "I_BARCODE";
// The same text as BorBarcode, so a query that joins two tables with this column must qualify it;
// I_BARCODE and B_BARCODE differ by themselves.
inline constexpr const char *ItemBarcode = "BARCODE";
inline constexpr const char *BorBarcode = "BARCODE";
inline constexpr const char *BBarcode = "B_BARCODE";
inline constexpr const char *Loaned = "LOANED";
inline constexpr const char *ItemName = "ITEM_NAME";
inline constexpr const char *Isbn = "ISBN";
inline constexpr const char *Author = "AUTHOR";
inline constexpr const char *Call = "CALL";
// Shares its text with BorType, but each has its own literal: changing one leaves the other as it
// was.
inline constexpr const char *ItemType = "TYPE";
inline constexpr const char *BorType = "TYPE";
inline constexpr const char *PrintItem = "PRINT_ITEM";
inline constexpr const char *Print = "PRINT";
inline constexpr const char *Audit = "AUDIT";
inline constexpr const char *Missing = "MISSING";
inline constexpr const char *FineDate = "FINEDATE";
inline constexpr const char *Amount = "AMOUNT";
inline constexpr const char *What = "WHAT";
inline constexpr const char *Note = "NOTE";
// This column and the next two, like FINEDATE, are written without the underscore that OUT_QTY or
// BOR_IDNO has.
inline constexpr const char *ReservedOn = "RESERVEDON";
inline constexpr const char *AvailableFrom = "AVAILABLEFROM";
inline constexpr const char *ReservedUntil = "RESERVEDUNTIL";
inline constexpr const char *Notes = "NOTES";
inline constexpr const char *ItemNotes = "ITEM_NOTES";
inline constexpr const char *Picture = "PICTURE";
inline constexpr const char *Name = "NAME";
inline constexpr const char *Status = "STATUS";
inline constexpr const char *TotalQty = "TOTAL_QTY";
inline constexpr const char *Consumable = "CONSUMABLE";
inline constexpr const char *OutQty = "OUT_QTY";
inline constexpr const char *InQty = "IN_QTY";
inline constexpr const char *RentalFee = "RENTAL_FEE";
inline constexpr const char *Custom = "CUSTOM";

// Words of captions and messages.
inline constexpr const char *DatabaseWord = "database";
inline constexpr const char *DatabaseWordCap = "Database";
inline constexpr const char *BorrowerWord = "borrower";
inline constexpr const char *BorrowerWordCap = "Borrower";
inline constexpr const char *BorrowersWordCap = "Borrowers";
inline constexpr const char *InventoryWordCap = "Inventory";
// Borrower states.
inline constexpr const char *StatusActive = "Active";
inline constexpr const char *StatusSuspended = "Suspended";

// Files.
inline constexpr const char *BackupLockFile = "backup.$$$";
// gbak and gfix are Firebird's command-line tools for backup and for maintenance.
inline constexpr const char *GbakExe = "gbak.exe";
inline constexpr const char *GfixExe = "gfix.exe";
// Database and ini file pair by base name: db.fdb with db.ini, blank.fdb with blank.ini.
inline constexpr const char *MainDbFile = "db.fdb";
inline constexpr const char *MainDbIni = "db.ini";
inline constexpr const char *BlankDbFile = "blank.fdb";
inline constexpr const char *BlankDbIni = "blank.ini";
inline constexpr const char *DataDirFile = "datadir.txt";
inline constexpr const char *DbImgDir = "db_img";
inline constexpr const char *OptionsIni = "options.ini";
inline constexpr const char *SearchIni = "search.ini";
inline constexpr const char *SearchFieldsIni = "searchf.ini";
inline constexpr const char *WebSearchColumnsFile = "isearch.txt";
inline constexpr const char *StatIni = "stat.ini";
inline constexpr const char *CustViewIni = "custview.ini";
// The section of "custview.ini" that holds the custom views, one key a view.
inline constexpr const char *CustomViewsSection = "VIEWS";
// Overdue, outstanding, reserve and fine each have a prt_ and an email_ file; prt_receipt.txt has
// no email counterpart.
inline constexpr const char *PrtOverdue = "prt_overdue.txt";
inline constexpr const char *PrtOutstanding = "prt_outstanding.txt";
inline constexpr const char *PrtReserve = "prt_reserve.txt";
inline constexpr const char *PrtFine = "prt_fine.txt";
inline constexpr const char *EmailOverdue = "email_overdue.txt";
inline constexpr const char *EmailOutstanding = "email_outstanding.txt";
inline constexpr const char *EmailReserve = "email_reserve.txt";
inline constexpr const char *EmailFine = "email_fine.txt";
inline constexpr const char *ItemBarcodeLabel = "bcode_i.lab";
// Ends in _p where the item's label ends in _i, so the letter does not follow B_BARCODE.
inline constexpr const char *BorBarcodeLabel = "bcode_p.lab";
inline constexpr const char *PrtReceipt = "prt_receipt.txt";
inline constexpr const char *FavList = "fav.lst";
inline constexpr const char *DueDateList = "dd.txt";
inline constexpr const char *MaxItemsList = "max.txt";
inline constexpr const char *FineRulesFile = "fine.txt";
inline constexpr const char *LoanRulesFile = "loan.txt";
// Only the ending tells this file from loan.txt, the rules file above.
inline constexpr const char *LoanFieldMapFile = "loan.map";

} // namespace names
