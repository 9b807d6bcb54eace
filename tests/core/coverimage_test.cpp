#include <gtest/gtest.h>

#include "core/net/coverimage.h"
#include "core/values/dboptions.h"
#include "core/files/folders.h"
#include "core/net/httpget.h"
#include "core/datamodule/pictures.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QSemaphore>
#include <stdexcept>

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::LoopbackHttpServer;

namespace {

const QByteArray kImage(200, 'J');

QStringList Targets(const LoopbackHttpServer &server)
{
    QStringList out;
    for (const HttpRequest &r : server.Requests())
        out << QString::fromUtf8(r.target);
    return out;
}

// Serves kImage for the given paths, 404 for everything else.
LoopbackHttpServer::Handler ImagesAt(QStringList paths)
{
    return [paths](const HttpRequest &r) {
        if (paths.contains(QString::fromUtf8(r.target)))
            return HttpResponse{200, kImage, {}};
        return HttpResponse{404, "not found", {}};
    };
}

class CoverImages : public testsupport::TempDirTest {
protected:
    CoverImageSettings Settings(const LoopbackHttpServer &server, int mode)
    {
        CoverImageSettings s;
        s.coverImgDir = Path() + "cover_img/";
        s.coverImgMode = mode;
        s.coverImgUrl = QString::fromUtf8(server.BaseUrl()) + "/cover/&0.jpg";
        return s;
    }
};

} // namespace

TEST_F(CoverImages, HyphenatedIsbn10IsTriedAsPassedThenAsIsbn13AndCached)
{
    LoopbackHttpServer server(ImagesAt({"/cover/9780306406157.jpg"}));
    const CoverImageSettings s = Settings(server, 1);

    const QString link = GetCoverPageImgLink(s, "0-306-40615-2");
    EXPECT_EQ(link, QString::fromUtf8(server.BaseUrl()) + "/cover/9780306406157.jpg");
    EXPECT_EQ(Targets(server), QStringList({"/cover/0-306-40615-2.jpg", "/cover/9780306406157.jpg"}));
    EXPECT_EQ(ReadFile("cover_img/0-306-40615-2.jpg"), kImage);

    // Later calls link to the cached file without asking the server.
    EXPECT_EQ(GetCoverPageImgLink(s, "0-306-40615-2"), "file://" + Path() + "cover_img/0-306-40615-2.jpg");
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST_F(CoverImages, TheDatabaseOptionsAndCacheFolderAreUsed)
{
    LoopbackHttpServer server(ImagesAt({"/o/0306406152"}));
    const QString savedDir = gFolders.CoverImgDir;
    gFolders.CoverImgDir = Path() + "cache/";
    TDbOptions options;
    options.CoverImgMode = 1;
    options.CoverImgURL2 = QString::fromUtf8(server.BaseUrl()) + "/o/&0";
    const QString link = GetCoverPageImgLink(options, "0306406152");
    gFolders.CoverImgDir = savedDir;
    EXPECT_EQ(link, QString::fromUtf8(server.BaseUrl()) + "/o/0306406152");
    EXPECT_EQ(ReadFile("cache/0306406152.jpg"), kImage);
}

TEST_F(CoverImages, Isbn13TriesBothPatternsInOrder)
{
    LoopbackHttpServer server(ImagesAt({"/second/0306406152"}));
    CoverImageSettings s = Settings(server, 1);
    s.coverImgUrl2 = QString::fromUtf8(server.BaseUrl()) + "/second/&0";
    EXPECT_EQ(GetCoverPageImgLink(s, "9780306406157"), QString::fromUtf8(server.BaseUrl()) + "/second/0306406152");
    EXPECT_EQ(Targets(server), QStringList({"/cover/0306406152.jpg", "/cover/9780306406157.jpg", "/second/0306406152"}));
}

TEST_F(CoverImages, AnAnswerOf100BytesIsNoImage)
{
    LoopbackHttpServer server([](const HttpRequest &) { return HttpResponse{200, QByteArray(100, 'x'), {}}; });
    const CoverImageSettings s = Settings(server, 1);
    EXPECT_EQ(GetCoverPageImgLink(s, "0306406152"), "");
    EXPECT_EQ(server.Requests().size(), 2);
    EXPECT_FALSE(QFile::exists(s.coverImgDir + "0306406152.jpg"));
}

TEST_F(CoverImages, Mode0GivesTheWebAddressAndKeepsNoFile)
{
    LoopbackHttpServer server(ImagesAt({"/cover/0306406152.jpg"}));
    const CoverImageSettings s = Settings(server, 0);
    EXPECT_EQ(GetCoverPageImgLink(s, "0306406152"), QString::fromUtf8(server.BaseUrl()) + "/cover/0306406152.jpg");
    EXPECT_FALSE(QFile::exists(s.coverImgDir + "0306406152.jpg"));
}

TEST_F(CoverImages, Mode4UsesOnlyTheCache)
{
    LoopbackHttpServer server(ImagesAt({"/cover/0306406152.jpg"}));
    const CoverImageSettings s = Settings(server, 4);
    EXPECT_EQ(GetCoverPageImgLink(s, "0306406152"), "");
    WriteFile("cover_img/0306406152.jpg", kImage);
    EXPECT_EQ(GetCoverPageImgLink(s, "0306406152"), "file://" + Path() + "cover_img/0306406152.jpg");
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(CoverImages, TextsThatAreNoIsbnMakeNoRequest)
{
    LoopbackHttpServer server(ImagesAt({}));
    CoverImageSettings s = Settings(server, 1);
    for (const char *isbn : {"030640615212" /* 12 digits */, "", "../../etc/x", "0306/406152", "0306\\406152", "..30640615"})
        EXPECT_EQ(GetCoverPageImgLink(s, isbn), "") << isbn;
    s.coverImgMode = 2;
    EXPECT_EQ(GetCoverPageImgLink(s, "0306406152"), "");
    s.coverImgMode = 1;
    s.coverImgUrl.clear();
    EXPECT_EQ(GetCoverPageImgLink(s, "0306406152"), "");
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(CoverImages, DownloadFollowsRedirectsWithCookies)
{
    LoopbackHttpServer server([](const HttpRequest &r) {
        if (r.target == "/start")
            return HttpResponse{302, "", {{"Location", "/image"}, {"Set-Cookie", "session=abc; Path=/"}}};
        if (r.target == "/image" && r.headers.value("cookie") == "session=abc")
            return HttpResponse{200, kImage, {}};
        return HttpResponse{403, "no cookie", {}};
    });
    EXPECT_TRUE(DownloadCoverImage(QString::fromUtf8(server.BaseUrl()) + "/start", "123", Path()));
    EXPECT_EQ(ReadFile("123.jpg"), kImage);
    EXPECT_FALSE(DownloadCoverImage("", "123", Path()));
}

TEST_F(CoverImages, FailedRequestsGiveFalseAndAnUnwritableCacheThrows)
{
    LoopbackHttpServer server(ImagesAt({"/ok"}));
    EXPECT_FALSE(DownloadCoverImage(QString::fromUtf8(server.BaseUrl()) + "/missing", "1", Path()));
    int closedPort = 0;
    {
        LoopbackHttpServer gone(ImagesAt({}));
        closedPort = gone.Port();
    }
    EXPECT_FALSE(DownloadCoverImage(QString("http://127.0.0.1:%1/ok").arg(closedPort), "1", Path()));
    EXPECT_FALSE(QFile::exists(Path() + "1.jpg"));

    WriteFile("plainfile", "x");
    EXPECT_THROW(DownloadCoverImage(QString::fromUtf8(server.BaseUrl()) + "/ok", "1", Path() + "plainfile/"),
                 std::runtime_error);
}

TEST_F(CoverImages, AServerThatDoesNotAnswerIsGivenUp)
{
    QSemaphore givenUp; // the server answers only once the download has given up
    LoopbackHttpServer server([&givenUp](const HttpRequest &) {
        givenUp.tryAcquire(1, 60000);
        return HttpResponse{200, kImage, {}};
    });
    EXPECT_FALSE(DownloadCoverImage(QString::fromUtf8(server.BaseUrl()) + "/slow", "1", Path(), 1));
    givenUp.release();
}

TEST_F(CoverImages, TheSystemProxyIsUsedWithBasicAuthentication)
{
    LoopbackHttpServer proxy([](const HttpRequest &r) {
        // "user:pa:ss" in Base64
        if (r.headers.value("proxy-authorization") == "Basic dXNlcjpwYTpzcw==")
            return HttpResponse{200, kImage, {}};
        return HttpResponse{407, "auth", {{"Proxy-Authenticate", "Basic realm=\"p\""}}};
    });
    const QByteArray old = qgetenv("http_proxy");
    qputenv("http_proxy", "http://user:pa%3Ass@127.0.0.1:" + QByteArray::number(proxy.Port()));
    const HttpProxy seen = SystemHttpProxy("http://covers.invalid/x");
    const bool ok = DownloadCoverImage("http://covers.invalid/cover/0306406152.jpg", "0306406152", Path());
    const HttpProxy loopback = SystemHttpProxy("http://127.0.0.1:1/x");
    if (old.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", old);

    EXPECT_EQ(seen.host, "127.0.0.1");
    EXPECT_EQ(seen.user, "user");
    EXPECT_TRUE(ok);
    ASSERT_EQ(proxy.Requests().size(), 1);
    EXPECT_EQ(proxy.Requests()[0].target, "http://covers.invalid/cover/0306406152.jpg");
    EXPECT_FALSE(loopback.IsSet());
}

class Pictures : public testsupport::TempDirTest {};

TEST_F(Pictures, FoundByNameFolderOrBarcode)
{
    const QString dir = Path() + "db_img/";
    WriteFile("db_img/B00012.jpg", "j");
    WriteFile("db_img/anna.jpg", "j");
    WriteFile("elsewhere/bob.jpg", "j");
    struct { QString s0, barcode, found; } cases[] = {
        {"", "B00012", dir + "B00012.jpg"},
        {"", "b00012", ""},                               // the case the user gave
        {"anna.jpg", "B00012", dir + "anna.jpg"},
        {"missing.jpg", "B00012", ""},                    // a stored name hides the barcode
        {Path() + "elsewhere/bob.jpg", "", Path() + "elsewhere/bob.jpg"},
        {"D:\\Old\\anna.jpg", "", ""},
        {"", "../db_img/B00012", ""},                     // a barcode names no other folder
        {"", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetPictureFileLink(dir, c.s0, c.barcode), c.found) << c.s0.toStdString() << " " << c.barcode.toStdString();
}

TEST_F(Pictures, PatronPictureFallsBackToTheStoredNameInThePictureFolder)
{
    const QString dir = Path() + "db_img/";
    WriteFile("db_img/anna.jpg", "j");
    WriteFile("db_img/B00012.jpg", "j");
    EXPECT_EQ(GetPatronPictureLink(dir, "D:\\Old\\anna.jpg", ""), "file://" + dir + "anna.jpg");
    EXPECT_EQ(GetPatronPictureLink(dir, "/old/place/anna.jpg", "X"), "file://" + dir + "anna.jpg");
    EXPECT_EQ(GetPatronPictureLink(dir, "", "B00012"), "file://" + dir + "B00012.jpg");
    EXPECT_EQ(GetPatronPictureLink(dir, "D:\\Old\\carl.jpg", "B00012"), "");
    EXPECT_EQ(StoredFileName("D:\\Old/x\\anna.jpg"), "anna.jpg");
}
