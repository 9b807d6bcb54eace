#pragma once
// Cover images of items, fetched by ISBN from the address patterns of the options ("&0" stands
// for the ISBN) and kept, depending on the mode, in the database's cover cache folder.
#include <QString>

class TDbOptions;

struct CoverImageSettings {
    QString coverImgDir;   // the cache folder, ending with "/"
    int coverImgMode = 0;  // 0: fetch, keep nothing; 1: fetch and cache; 4: cache only
    QString coverImgUrl;
    QString coverImgUrl2;
    int timeoutSeconds = 20;
};

// "file://" + the path with every "\" turned into "/".
QString FileUrlOf(const QString &path);
// Whether an ISBN text may name a file in the cache folder (no folder parts).
bool IsSafeIsbnText(const QString &isbn);

// A link to the cover of an ISBN (10 or 13 digits once hyphens are removed): the cached file or
// the first address that answered with an image; "" when there is none.
QString GetCoverPageImgLink(const CoverImageSettings &settings, const QString &isbn);

// Fetches url and saves an answer longer than 100 bytes as the ISBN's cache file. Download
// errors give false; a cache file that cannot be written throws std::runtime_error.
bool DownloadCoverImage(const QString &url, const QString &isbn, const QString &coverImgDir,
                        int timeoutSeconds = 20);

// The settings of the selected database: its options and the cache folder of this process.
CoverImageSettings CoverImageSettingsOf(const TDbOptions &options);
// GetCoverPageImgLink with those settings (the data module passes itself: *DM).
QString GetCoverPageImgLink(const TDbOptions &options, const QString &isbn);
