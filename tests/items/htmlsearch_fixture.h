/*
 * Lets tests drive the lookup window from site choice to results without leaving the machine.
 * SetUp shortens the shared timings, starts the server and writes site files that point to it. A
 * test then calls Open, ticks sites with Check and reads the outcome through FoundTitles and
 * NotFound. Requests reach the replaceable answer function by way of Answer. The server has to run
 * before the site files are written, because they contain its base address.
 */
#pragma once
// The lookup window over a database of the program's schema, with a script folder of sites, page
// scripts and the MARC conversion, and sites served by the loopback web server. Waits and time-outs
// are shortened; message boxes and file dialogs are answered by recorders.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "items/htmlsearchform.h"
#include "items/model/lookuptimings.h"
#include "items/model/script_fixtures.h"
#include "support/file_dialog_recorder.h"
#include "support/library_fixture.h"
#include "support/loopback_http_server.h"
#include "support/message_recorder.h"
#include "support/schema_db.h"
#include "support/yaz_ztest.h"

namespace testsupport {

// A converted MARC record per line; the MARC site's script reads one per run.
inline const QByteArray kConvertScript =
    "def #n\n"
    "def #line #tag #t\n"
    "#line=$copyuntilnewln1()\n"
    "while($eof()=0)\n"
    "#tag=$substr(#line,2,3)\n"
    "#t=$strfromuntil($a,$,#line)\n"
    "if(#tag=245)\n"
    "$writestr_out_file(<t>)\n"
    "$writestr_out_file(#t)\n"
    "$writestr_out_file(</t>)\n"
    "endif\n"
    "if(#tag=020)\n"
    "$writestr_out_file(<i>)\n"
    "$writestr_out_file(#t)\n"
    "$writestr_out_file(</i>)\n"
    "endif\n"
    "#n=$length(#line)\n"
    "if(#n=0)\n"
    "$writeln_out_file()\n"
    "endif\n"
    "#line=$copyuntilnewln1()\n"
    "endwhile\n";

// Looks for <i> before <t>, the order in which the conversion writes them, since tag 020 precedes
// 245 in each record of kMarcFile. When no <i> is found it exits without setting a title. From the
// first record it takes 0201889544 and First Title.
inline const QByteArray kMarcSiteScript =
    "def #title245 #isbn020\n"
    "def #x\n"
    "#x=$find(<i>)\n"
    "if(#x<>1)\n"
    "$exit()\n"
    "endif\n"
    "#isbn020=$copyuntil(</i>)\n"
    "#x=$find(<t>)\n"
    "#title245=$copyuntil(</t>)\n"
    "$break()\n";

// Three records, the last line not empty (the conversion needs the padding).
inline const QByteArray kMarcFile =
    "=LDR  00000nam  2200000 a 4500\n"
    "=020  \\\\$a0201889544$cpbk.\n"
    "=245  10$aFirst Title$cAnon.\n"
    "\n"
    "=LDR  00000nam  2200000 a 4500\n"
    "=020  \\\\$a9783161484100$c.\n"
    "=245  10$aCaf\xC3\xA9 Second$cB.\n"
    "\n"
    "=LDR  00000nam  2200000 a 4500\n"
    "=020  \\\\$a0306406152$c.\n"
    "=245  10$aThird Title$cC.";

// Tests change the sites by replacing answer or by rewriting a script file, then open the window.
class HtmlSearchTest : public SchemaDataModuleTest {
protected:
    void SetUp() override
    {
        SchemaDataModuleTest::SetUp();
        // Has to be copied before the reference below changes the shared values, as TearDown puts
        // this copy back.
        savedTimings_ = DefaultLookupTimings();
        LookupTimings &t = DefaultLookupTimings();
        t.WaitMs = 5;
        t.GatewayWaitMs = 7;
        t.PauseMs = 1;
        t.StallMs = 3000;
        t.TimeLimitMs = 10000;
        // Goes through Answer instead of passing the function itself, so that a test can still
        // replace answer after the server has started.
        server = std::make_unique<LoopbackHttpServer>([this](const HttpRequest &r) { return Answer(r); });
        scripts = DM->GetScriptDir();
        QDir().mkpath(scripts);
        WriteScript("scripts.ini", "[All]\r\nscript=books.ini\r\n[Marc]\r\nscript=marc.ini\r\n");
        const QByteArray base = server->BaseUrl();
        // Loopback has two kinds of lookup that share page.txt, and Second has one with a script
        // of its own. The isbnBook addresses carry an @ in the query, while the upcMusic address
        // has none and ends in a slash.
        WriteScript("books.ini",
                    "[Loopback]\r\n$0=isbnBook\r\n$1=upcMusic\r\n"
                    "isbnBook=" + base + "/isbn?q=@&x=1\r\nisbnBook_script=page.txt\r\n"
                    "upcMusic=" + base + "/upc/\r\nupcMusic_script=page.txt\r\n"
                    "def_url=" + base + "/record/@\r\n"
                    "[Second]\r\n$0=isbnBook\r\nisbnBook=" + base + "/second?q=@\r\nisbnBook_script=other.txt\r\n");
        WriteScript("page.txt", scriptfixtures::kPageScript);
        // The publisher is a fixed text, so a result from the Second site can be recognised by it.
        // A page without <b> makes the script exit before setting a title.
        WriteScript("other.txt", "def #title245 #publisher\r\ndef #x\r\n#x=$find(<b>)\r\nif(#x<>1)\r\n$exit()\r\n"
                                 "endif\r\n#title245=$copyuntil(</b>)\r\n#publisher=Second House\r\n$break()\r\n");
        // The entry is the word file where the other sites have an address.
        WriteScript("marc.ini", "[Marc Site]\r\n$0=marcText\r\nmarcText=file\r\nmarcText_script=marcsite.txt\r\n");
        WriteScript("marcsite.txt", kMarcSiteScript);
        WriteScript("convert_852.txt", kConvertScript);
    }
    void TearDown() override
    {
        // The window goes first, while the server it may still be talking to exists. The timings
        // are shared by the whole process, so they are restored for the tests that follow.
        form.reset();
        server.reset();
        DefaultLookupTimings() = savedTimings_;
        SchemaDataModuleTest::TearDown();
    }

    // What the sites answer; tests replace it.
    std::function<HttpResponse(const HttpRequest &)> answer = [](const HttpRequest &) {
        HttpResponse r;
        r.body = scriptfixtures::kPage;
        return r;
    };
    // Reads answer at each request, so a replacement counts from the next one. It must not be left
    // empty, because calling an empty std::function throws.
    HttpResponse Answer(const HttpRequest &r) { return answer(r); }

    // Replaces the whole file, so a test can overwrite what SetUp wrote. The name is appended
    // directly, so scripts must end in a separator. The file is closed on return and can be read
    // at once.
    void WriteScript(const QString &name, const QByteArray &bytes)
    {
        QFile f(scripts + name);
        // A failed ASSERT leaves only this helper, and the caller goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The window, made and shown as its opener shows it.
    THtmlSearchForm &Open(bool isMarc = false)
    {
        form = std::make_unique<THtmlSearchForm>();
        // Set before show, so that the window already knows its mode when it appears.
        form->IsMarc = isMarc;
        form->resize(1100, 720);
        form->show();
        QApplication::processEvents();
        return *form;
    }
    // Matches the whole name and gives null when the site isn't listed. The list owns the item, so
    // the pointer must not be deleted or kept beyond the window.
    QListWidgetItem *Site(const QString &name)
    {
        const auto found = form->SiteList->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void Check(const QString &name, bool on = true)
    {
        QListWidgetItem *item = Site(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Setting the check state in code sends no click signal, so the handler is called by hand.
        form->SiteClick(item);
    }
    // Takes top-level rows only, in the order shown.
    QStringList FoundTitles(int column = 1)
    {
        QStringList titles;
        for (int i = 0; i < form->FoundList->topLevelItemCount(); ++i)
            titles << form->FoundList->topLevelItem(i)->text(column);
        return titles;
    }
    QStringList NotFound()
    {
        const QString text = form->NotFoundMemo->toPlainText();
        // Splitting an empty text would give one empty entry, so an empty memo is turned into an
        // empty list here.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    // The rows of a query on the test's database, on a connection of its own.
    QList<QVariantList> Rows(const QString &sql)
    {
        // Sees only what the window's own connection has committed.
        auto c = ConnectTo(db);
        const QList<QVariantList> rows = c->QueryRows(sql);
        c->Close();
        return rows;
    }
    QString ScreenshotDir()
    {
        const QString dir = BinDir() + "/../screenshots/";
        QDir().mkpath(dir);
        return dir;
    }

    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<THtmlSearchForm> form;
    QString scripts;
    MessageRecorder messages;
    FileDialogRecorder dialogs;

private:
    LookupTimings savedTimings_;
};

} // namespace testsupport
