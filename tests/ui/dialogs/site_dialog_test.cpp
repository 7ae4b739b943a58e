// The site properties sheet as a whole and its Site page: what goes in comes out, Cancel
// changes nothing, and the address is tidied and checked as the user types it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "model/file_path.h"
#include "model/project.h"
#include "model/site_group.h"
#include "model/xml_element.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/site_dialog_test_support.h"
#include "ui/app_globals.h"
#include "ui/controls/spin_edit.h"
#include "ui/dialogs/add_entry_dialogs.h"
#include "ui/dialogs/site_dialog_links_page.h"
#include "ui/dialogs/site_dialog_site_page.h"

using namespace sheet_test;

namespace {
using Settings = std::map<std::string, std::string>;

Settings SettingsOf(const CSite& site) {
    Settings settings;
    const auto element = site.WriteSettings();
    for (std::size_t i = 0; i < element->GetChildCount(); ++i)
        settings[element->GetChild(i)->GetName()] = element->GetChild(i)->GetValue();
    return settings;
}

// Every setting away from its default, so that a value that is dropped or swapped shows.
void FillSite(CSite& site) {
    site.m_name = "Example";
    site.m_url = "http://127.0.0.1:8080/start/index.html";
    site.m_id = "reader";
    site.m_password = "secret";
    site.m_defaultDocument = "default.html";
    site.m_contentDirectory = "/data/Example";
    site.m_useContentDirectory = true;
    site.m_downloadChanges = false;
    site.m_new = false;
    site.m_workers = 7;
    site.m_connectionTimeout = 11;
    site.m_requestTimeout = 12;
    site.m_retries = 5;
    site.m_useLevels = true;
    site.m_levels = 4;
    site.m_useServers = true;
    site.m_includeServers = false;
    site.m_servers = "127.0.0.1=1,mirror.example=0";
    site.m_useDirectory = true;
    site.m_includeDirectories = false;
    site.m_directories = "/private/=1";
    site.m_useTypes = true;
    site.m_includeFiles = true;
    site.m_files = "*.gif=0,*.html=1";
    site.m_useSizes = true;
    site.m_fileMin = 3000 / 4;
    site.m_fileMax = 1500;
    site.m_useSpace = true;
    site.m_spaceMax = (std::int64_t{5000} << 20) + 12345;
    site.m_useTime = true;
    site.m_timeMax = 90;
    site.m_removeLinks = true;
    site.m_userAgent = "Agent/2.0 (test)";
    site.m_pageRequisites = true;
    site.m_requisitesAnyServer = false; // no box of its own: it passes through
    site.m_exactNames = true;
    site.m_useUrls = true;
    site.m_urls = "*action=edit*=1,*returnto=*=0";
    site.m_useBrowserCookies = true;
    site.m_runScripts = true;
    site.m_snapshotPages = true;
    site.m_scriptTime = 42;
}

class SiteDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_sitesDir = SitesDir();
        SetSitesDir(QStringLiteral("/data/quarn/Sites"));
    }
    void TearDown() override { SetSitesDir(m_sitesDir); }

    static QLineEdit* Address(CSiteDialog* sheet) { return Child<QLineEdit>(sheet, "addressEdit"); }
    static QLineEdit* Name(CSiteDialog* sheet) { return Child<QLineEdit>(sheet, "nameEdit"); }

    MessageCatcher m_messages;

private:
    QString m_sitesDir;
};
} // namespace

TEST_F(SiteDialogTest, OkHandsEverySettingBackWithTheSizesRoundedToTheirUnits) {
    for (const bool visitEveryPage : {false, true}) {
        CSite site("Example");
        FillSite(site);
        Settings expected = SettingsOf(site);
        expected["FILE_MIN"] = "0";
        expected["FILE_MAX"] = "1024";
        expected["SPACE_MAX"] = std::to_string(std::int64_t{5000} << 20);

        const int result = RunSheet(site, [&](CSiteDialog* sheet) {
            EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Site Properties"));
            EXPECT_EQ(sheet->Tabs()->count(), 4);
            if (visitEveryPage) {
                for (int page = 1; page < 4; ++page) {
                    ClickTab(sheet, page);
                    EXPECT_EQ(ShownPage(sheet), page);
                }
                // The keyboard goes round the pages too.
                QTest::keyClick(sheet, Qt::Key_PageDown, Qt::ControlModifier);
                EXPECT_EQ(ShownPage(sheet), 0);
                QTest::keyClick(sheet, Qt::Key_PageUp, Qt::ControlModifier);
                EXPECT_EQ(ShownPage(sheet), 3);
            }
            Click(sheet, "okButton");
        });

        EXPECT_EQ(result, QDialog::Accepted) << "visited: " << visitEveryPage;
        EXPECT_EQ(SettingsOf(site), expected) << "visited: " << visitEveryPage;
    }
    EXPECT_TRUE(m_messages.Messages().isEmpty()) << m_messages.Last().toStdString();
}

TEST_F(SiteDialogTest, FlagsComeBackFromTheirBoxesAndTheUserAgentPassesThrough) {
    CSite site("Example");
    FillSite(site);
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        // The agent's box is there to carry the value, never to be seen.
        EXPECT_FALSE(Child<QComboBox>(sheet, "userAgentCombo")->isVisible());
        QTest::mouseClick(Child<QCheckBox>(sheet, "onlyChangedCheckBox"), Qt::LeftButton);
        ClickTab(sheet, 1);
        QTest::mouseClick(Child<QCheckBox>(sheet, "removeLinksCheckBox"), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(sheet, "serversRestrictCheckBox"), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(sheet, "pageRequisitesCheckBox"), Qt::LeftButton);
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(site.m_downloadChanges);
    EXPECT_FALSE(site.m_removeLinks);
    EXPECT_FALSE(site.m_pageRequisites);
    EXPECT_FALSE(site.m_useServers);
    EXPECT_EQ(site.m_userAgent, "Agent/2.0 (test)");
}

TEST_F(SiteDialogTest, CancelLeavesTheSiteExactlyAsItWas) {
    CSite site("Example");
    FillSite(site);
    site.m_new = true;
    const Settings before = SettingsOf(site);
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        Retype(Address(sheet), QStringLiteral("http://elsewhere.example/"));
        Retype(Child<CSpinEdit>(sheet, "workersEdit"), QStringLiteral("3"));
        ClickTab(sheet, 1); // the new site now seeds the servers list
        QTest::mouseClick(Child<QCheckBox>(sheet, "removeLinksCheckBox"), Qt::LeftButton);
        ClickTab(sheet, 2);
        QTest::mouseClick(Child<QCheckBox>(sheet, "restrictSpaceCheckBox"), Qt::LeftButton);
        Click(sheet, "cancelButton");
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(SettingsOf(site), before);
}

TEST_F(SiteDialogTest, ANewSiteSeedsItsServersOnlyWhenConfirmed) {
    CSite site("Untitled");
    site.m_url = "http://";
    site.m_servers = "old.example=1";
    ASSERT_TRUE(site.m_new);

    // Cancelled: still new, servers as they were.
    RunSheet(site, [&](CSiteDialog* sheet) {
        Retype(Address(sheet), QStringLiteral("alpha.example/docs/"));
        ClickTab(sheet, 1);
        EXPECT_EQ(sheet->LinksPage().m_servers, QStringLiteral("alpha.example=1"));
        Click(sheet, "cancelButton");
    });
    EXPECT_TRUE(site.m_new);
    EXPECT_EQ(site.m_servers, "old.example=1");
    EXPECT_FALSE(site.m_useServers);

    // Confirmed: the host is the only server, switched on, and the site is no longer new.
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        Retype(Address(sheet), QStringLiteral("alpha.example/docs/"));
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(site.m_new);
    EXPECT_TRUE(site.m_useServers);
    EXPECT_EQ(site.m_servers, "alpha.example=1");
    EXPECT_EQ(site.m_url, "http://alpha.example/docs/");
    EXPECT_EQ(site.m_name, "Alphaexample");
    EXPECT_EQ(site.m_contentDirectory, "/data/quarn/Sites/Alphaexample");
}

TEST_F(SiteDialogTest, AChangedHostIsReplacedEverywhereInTheServerList) {
    CSite site("Example");
    site.m_new = false;
    site.m_url = "http://alpha/";
    site.m_servers = "alpha=1,xalpha=0";
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        Retype(Address(sheet), QStringLiteral("http://beta/"));
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(site.m_servers, "beta=1,xbeta=0");
    EXPECT_FALSE(site.m_useServers);
}

TEST_F(SiteDialogTest, TheAddressIsTidiedWhenItsBoxLosesTheFocus) {
    CSite site("Untitled");
    site.m_new = false;
    site.m_contentDirectory = "/kept";
    const struct {
        QString typed;
        QString shown;
    } cases[] = {
        {QString(), QStringLiteral("http://")},
        {QStringLiteral("  www.example.com/a  "), QStringLiteral("http://www.example.com/a")},
        {QStringLiteral("HTTPS://example.com/"), QStringLiteral("HTTPS://example.com/")},
        {QStringLiteral("https://example.com/"), QStringLiteral("https://example.com/")},
        // Only the four spellings count; anything else gets the prefix.
        {QStringLiteral("Http://example.com/"), QStringLiteral("http://Http://example.com/")},
        {QStringLiteral("ftp://example.com/"), QStringLiteral("http://ftp://example.com/")},
    };
    RunSheet(site, [&](CSiteDialog* sheet) {
        for (const auto& c : cases) {
            Retype(Address(sheet), c.typed);
            QTest::keyClick(Address(sheet), Qt::Key_Tab);
            EXPECT_FALSE(Address(sheet)->hasFocus());
            EXPECT_EQ(Address(sheet)->text(), c.shown) << c.typed.toStdString();
        }
    });
}

TEST_F(SiteDialogTest, ALoginInTheAddressMovesToTheLoginBoxes) {
    CSite site("Kept");
    site.m_new = false;
    site.m_id = "old";
    site.m_password = "old";
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        Retype(Address(sheet), QStringLiteral("http://reader:pa55@127.0.0.1:8080/x/"));
        QTest::mouseClick(Name(sheet), Qt::LeftButton);
        EXPECT_EQ(Address(sheet)->text(), QStringLiteral("http://127.0.0.1:8080/x/"));
        EXPECT_EQ(Child<QLineEdit>(sheet, "loginIdEdit")->text(), QStringLiteral("reader"));
        EXPECT_EQ(Child<QLineEdit>(sheet, "passwordEdit")->text(), QStringLiteral("pa55"));
        // A user alone clears the password box too.
        Retype(Address(sheet), QStringLiteral("http://guest@127.0.0.1/"));
        QTest::mouseClick(Name(sheet), Qt::LeftButton);
        EXPECT_EQ(Child<QLineEdit>(sheet, "loginIdEdit")->text(), QStringLiteral("guest"));
        EXPECT_EQ(Child<QLineEdit>(sheet, "passwordEdit")->text(), QString());
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(site.m_url, "http://127.0.0.1/");
    EXPECT_EQ(site.m_id, "guest");
    EXPECT_EQ(site.m_password, "");
    EXPECT_EQ(site.m_name, "Kept");
}

TEST_F(SiteDialogTest, OnlyTheExactNameUntitledFollowsTheAddress) {
    for (const char* name : {"Untitled", "untitled", "Mine"}) {
        CSite site(name);
        site.m_new = false;
        site.m_contentDirectory = "/kept";
        site.m_useContentDirectory = true;
        RunSheet(site, [&](CSiteDialog* sheet) {
            Retype(Address(sheet), QStringLiteral("http://www.example.com/"));
            QTest::keyClick(Address(sheet), Qt::Key_Tab);
            Click(sheet, "okButton");
        });
        const bool follows = std::string(name) == "Untitled";
        EXPECT_EQ(site.m_name, follows ? "Example" : name);
        EXPECT_EQ(site.m_contentDirectory, follows ? "/data/quarn/Sites/Example" : "/kept");
    }
}

TEST_F(SiteDialogTest, LeavingThePageRefusesAnAddressWithoutHostOrOfOurOwnDomain) {
    const struct {
        QString typed;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("message: A valid address must be specified.")},
        {QStringLiteral("http://www.tolvane.com/"),
         QStringLiteral("message: 'www.tolvane.com' cannot be quarned.")},
        {QStringLiteral("http://mirror.tolvane.com.example/"),
         QStringLiteral("message: 'mirror.tolvane.com.example' cannot be quarned.")},
    };
    for (const auto& c : cases) {
        CSite site("Example");
        site.m_url = "http://kept.example/";
        site.m_new = false;
        const int result = RunSheet(site, [&](CSiteDialog* sheet) {
            Retype(Address(sheet), c.typed);
            m_messages.Clear();
            ClickTab(sheet, 1);
            EXPECT_EQ(m_messages.Messages(), QStringList{c.message});
            EXPECT_EQ(ShownPage(sheet), 0);
            EXPECT_TRUE(HoldsFocus(Address(sheet)));
            m_messages.Clear();
            Click(sheet, "okButton");
            EXPECT_EQ(m_messages.Messages(), QStringList{c.message});
            EXPECT_TRUE(sheet->isVisible());
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(site.m_url, "http://kept.example/");
    }
    EXPECT_EQ(RefusedAddressMessage(QStringLiteral("http://X.TOLVANE.COM/")),
              QStringLiteral("'x.tolvane.com' cannot be quarned."));
    EXPECT_EQ(RefusedAddressMessage(QStringLiteral("http://tolvane.co/")), QString());
}

TEST_F(SiteDialogTest, ASuggestedNameIsFreeAndAnEmptyTakenOrFolderlessNameIsRefused) {
    const QStringList others = {QStringLiteral("127001"), QStringLiteral("127001 (2)")};
    const auto taken = [&](const QString& name) { return others.contains(name); };
    CSite site("Untitled");
    site.m_url = "http://";
    const int result = RunSheet(
        site,
        [&](CSiteDialog* sheet) {
            Retype(Address(sheet), QStringLiteral("127.0.0.1:8003/"));
            QTest::keyClick(Address(sheet), Qt::Key_Tab);
            EXPECT_EQ(Name(sheet)->text(), QStringLiteral("127001 (3)"));
            for (const auto& [typed, message] :
                 {std::pair{QString(), QStringLiteral("message: A site name must be specified.")},
                  std::pair{QStringLiteral("127001"),
                            QStringLiteral("message: '127001' is the name of another site.")},
                  // The name is the site's folder: refused now, not when the crawl starts.
                  std::pair{QStringLiteral("a/b"),
                            QStringLiteral("message: Cannot store the site: \"a/b\" cannot be "
                                           "the name of a folder.")},
                  std::pair{QStringLiteral(".."),
                            QStringLiteral("message: Cannot store the site: \"..\" cannot be "
                                           "the name of a folder.")}}) {
                Retype(Name(sheet), typed);
                m_messages.Clear();
                Click(sheet, "okButton");
                EXPECT_EQ(m_messages.Messages(), QStringList{message});
                EXPECT_TRUE(sheet->isVisible());
                EXPECT_TRUE(HoldsFocus(Name(sheet)));
            }
            Retype(Name(sheet), QStringLiteral("Local 8003"));
            Click(sheet, "okButton");
        },
        taken);
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(site.m_name, "Local 8003");
}

TEST_F(SiteDialogTest, WorkersAreAcceptedFromOneTo999) {
    CSite site("Example");
    site.m_url = "http://127.0.0.1/";
    site.m_new = false;
    site.m_workers = 998;
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        auto* workers = Child<CSpinEdit>(sheet, "workersEdit");
        workers->setFocus();
        // The arrows go one past what the page accepts, and stop there.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(workers, Qt::Key_Up);
        EXPECT_EQ(workers->Text(), QStringLiteral("1000"));
        Click(sheet, "okButton");
        EXPECT_EQ(m_messages.Last(),
                  QStringLiteral("warning: Please enter an integer between 1 and 999."));
        EXPECT_TRUE(HoldsFocus(workers));
        Retype(workers, QStringLiteral("many"));
        m_messages.Clear();
        Click(sheet, "okButton");
        EXPECT_EQ(m_messages.Last(), QStringLiteral("warning: Please enter an integer."));
        Retype(workers, QStringLiteral("0"));
        m_messages.Clear();
        ClickTab(sheet, 3);
        EXPECT_EQ(m_messages.Last(),
                  QStringLiteral("warning: Please enter an integer between 1 and 999."));
        EXPECT_EQ(ShownPage(sheet), 0);
        Retype(workers, QStringLiteral("999"));
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(site.m_workers, 999);
}

TEST_F(SiteDialogTest, ALongerNameFromTheFileIsShownWholeAndMustBeShortenedBeforeOk) {
    CSite site(std::string(70, 'n'));
    MakePlain(site);
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        EXPECT_EQ(Name(sheet)->text().size(), 70);
        Click(sheet, "okButton");
        EXPECT_EQ(m_messages.Last(),
                  QStringLiteral("warning: Please enter no more than 64 characters."));
        EXPECT_TRUE(HoldsFocus(Name(sheet)));
        Retype(Name(sheet), QString(64, QLatin1Char('s')));
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(site.m_name, std::string(64, 's'));
}

TEST_F(SiteDialogTest, EverySettingTypedIntoTheSheetSurvivesSavingAndLoadingTheProject) {
    TempDir dir;
    CProject project;
    project.AddGroup(std::make_unique<CSiteGroup>("Sites"));
    auto made = std::make_unique<CSite>("Untitled");
    made->m_url = "http://";
    CSite& site = *made;
    project.AddSite(std::move(made), *project.GetGroups().front());

    const auto tick = [](CSiteDialog* sheet, const char* box) {
        QTest::mouseClick(Child<QAbstractButton>(sheet, box), Qt::LeftButton);
    };
    const int result = RunSheet(site, [&](CSiteDialog* sheet) {
        Retype(Address(sheet), QStringLiteral("reader:pa55@127.0.0.1:8080/start/"));
        QTest::keyClick(Address(sheet), Qt::Key_Tab);
        EXPECT_EQ(Name(sheet)->text(), QStringLiteral("127001"));
        Retype(Name(sheet), QStringLiteral("Mirror"));
        Retype(Child<QLineEdit>(sheet, "directoryEdit"), QStringLiteral("/data/Mirror"));
        Retype(Child<QComboBox>(sheet, "defaultDocumentCombo")->lineEdit(),
               QStringLiteral("home.html"));
        tick(sheet, "onlyChangedCheckBox");
        Retype(Child<CSpinEdit>(sheet, "workersEdit"), QStringLiteral("6"));

        ClickTab(sheet, 1);
        tick(sheet, "serversExcludeRadio");
        EXPECT_TRUE(AddThroughEntryDialog<CAddServerDialog>(sheet, "serversAddButton",
                                                            QStringLiteral("cdn.example")))
            << "serversAddButton";
        tick(sheet, "directoriesRestrictCheckBox");
        EXPECT_TRUE(AddThroughEntryDialog<CAddDirectoryDialog>(sheet, "directoriesAddButton",
                                                               QStringLiteral("docs")))
            << "directoriesAddButton";
        tick(sheet, "filesRestrictCheckBox");
        tick(sheet, "filesExcludeRadio");
        EXPECT_TRUE(
            AddThroughEntryDialog<CAddFileDialog>(sheet, "filesAddButton", QStringLiteral("*.pdf")))
            << "filesAddButton";
        tick(sheet, "restrictLevelsCheckBox");
        Retype(Child<CSpinEdit>(sheet, "levelsEdit"), QStringLiteral("3"));
        tick(sheet, "addressesRestrictCheckBox");
        EXPECT_TRUE(AddThroughEntryDialog<CAddAddressDialog>(sheet, "addressesAddButton",
                                                             QStringLiteral("*action=edit*")))
            << "addressesAddButton";
        tick(sheet, "removeLinksCheckBox");
        tick(sheet, "pageRequisitesCheckBox");
        tick(sheet, "exactNamesCheckBox");

        ClickTab(sheet, 2);
        tick(sheet, "restrictSpaceCheckBox");
        Retype(Child<CSpinEdit>(sheet, "maxSpaceEdit"), QStringLiteral("5000"));
        tick(sheet, "restrictTimeCheckBox");
        Retype(Child<CSpinEdit>(sheet, "maxTimeEdit"), QStringLiteral("30"));
        tick(sheet, "restrictSizesCheckBox");
        Retype(Child<CSpinEdit>(sheet, "minSizeEdit"), QStringLiteral("1"));
        Retype(Child<CSpinEdit>(sheet, "maxSizeEdit"), QStringLiteral("4096"));

        ClickTab(sheet, 3);
        Retype(Child<CSpinEdit>(sheet, "connectionTimeoutEdit"), QStringLiteral("9"));
        Retype(Child<CSpinEdit>(sheet, "requestTimeoutEdit"), QStringLiteral("8"));
        Retype(Child<CSpinEdit>(sheet, "retriesEdit"), QStringLiteral("2"));
        tick(sheet, "headProbeCheckBox");
        tick(sheet, "obeyRobotsCheckBox");
        tick(sheet, "useBrowserCookiesCheckBox");
        tick(sheet, "runScriptsCheckBox");
        tick(sheet, "snapshotPagesCheckBox");
        Retype(Child<CSpinEdit>(sheet, "scriptTimeEdit"), QStringLiteral("45"));
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(m_messages.Messages().isEmpty()) << m_messages.Last().toStdString();

    const Settings edited = SettingsOf(site);
    const Settings expected = {
        {"NAME", "Mirror"},
        {"URL", "http://127.0.0.1:8080/start/"},
        {"ID", "reader"},
        {"PASSWORD", "pa55"},
        {"DEFAULT_DOCUMENT", "home.html"},
        {"CONTENT_DIRECTORY", "/data/Mirror"},
        {"USE_CONTENT_DIRECTORY", "TRUE"},
        {"DOWNLOAD_CHANGES", "FALSE"},
        {"NEW", "FALSE"},
        {"WORKERS", "6"},
        {"CONNECTION_TIMEOUT", "9"},
        {"REQUEST_TIMEOUT", "8"},
        {"RETRIES", "2"},
        {"USE_LEVELS", "TRUE"},
        {"LEVELS", "3"},
        {"USE_SERVERS", "TRUE"},
        {"INCLUDE_SERVERS", "FALSE"},
        {"SERVERS", "127.0.0.1=1,cdn.example=1"},
        {"USE_DIRECTORY", "TRUE"},
        {"INCLUDE_DIRECTORIES", "TRUE"},
        {"DIRECTORIES", "/docs/=1"},
        {"USE_TYPES", "TRUE"},
        {"INCLUDE_FILES", "FALSE"},
        {"FILES", "*.pdf=1"},
        {"USE_URLS", "TRUE"},
        {"URLS", "*action=edit*=1"},
        {"EXACT_NAMES", "TRUE"},
        {"USE_SIZES", "TRUE"},
        {"FILE_MIN", "1024"},
        {"FILE_MAX", std::to_string(4096 * 1024)},
        {"USE_SPACE", "TRUE"},
        {"SPACE_MAX", std::to_string(std::int64_t{5000} << 20)},
        {"USE_TIME", "TRUE"},
        {"TIME_MAX", "30"},
        {"REMOVE_LINKS", "TRUE"},
        {"PAGE_REQUISITES", "TRUE"},
        {"REQUISITES_ANY_SERVER", "TRUE"},
        {"HEAD_PROBE", "TRUE"},
        {"OBEY_ROBOTS", "TRUE"},
        {"USE_BROWSER_COOKIES", "TRUE"},
        {"RUN_SCRIPTS", "TRUE"},
        {"SNAPSHOT_PAGES", "TRUE"},
        {"SCRIPT_TIME", "45"},
        {"USER_AGENT", ""},
    };
    EXPECT_EQ(edited, expected);

    std::string error;
    const auto file = dir.path() / "project.xml";
    ASSERT_TRUE(project.SaveAs(file, error)) << error;
    CProject loaded;
    ASSERT_TRUE(loaded.Open(file, error)) << error;
    ASSERT_EQ(loaded.GetGroups().size(), 1u);
    ASSERT_EQ(loaded.GetGroups().front()->m_sites.size(), 1u);
    EXPECT_EQ(SettingsOf(*loaded.GetGroups().front()->m_sites.front()), edited);
}

TEST_F(SiteDialogTest, AccessKeysTickTheScriptBoxesAndTheTimeIsOpenAndCheckedOnlyWithOne) {
    CSite site("Example");
    MakePlain(site);
    site.m_scriptTime = 7;
    const int result = OnPage(site, 3, [&](CSiteDialog* sheet) {
        auto* run = Child<QCheckBox>(sheet, "runScriptsCheckBox");
        auto* snapshot = Child<QCheckBox>(sheet, "snapshotPagesCheckBox");
        auto* time = Child<CSpinEdit>(sheet, "scriptTimeEdit");
        EXPECT_FALSE(time->isEnabled());
        // A key two controls shared would only move the focus between them.
        for (const auto& [key, box, open] : {std::tuple{Qt::Key_R, run, true},
                                             {Qt::Key_S, snapshot, true},
                                             {Qt::Key_R, run, true},
                                             {Qt::Key_S, snapshot, false},
                                             {Qt::Key_R, run, true}}) {
            const bool was = box->isChecked();
            QTest::keyClick(sheet, key, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->isChecked() != was; }, 5000));
            EXPECT_EQ(time->isEnabled(), open) << run->isChecked() << snapshot->isChecked();
        }
        QTest::keyClick(sheet, Qt::Key_T, Qt::AltModifier);
        EXPECT_TRUE(HoldsFocus(time));
        Retype(time, QStringLiteral("601"));
        Click(sheet, "okButton");
        EXPECT_EQ(m_messages.Last(),
                  QStringLiteral("warning: Please enter an integer between 1 and 600."));
        // Greyed, the box no longer stands in the way, and its bad number is not taken.
        QTest::mouseClick(run, Qt::LeftButton);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(site.RunsScripts());
    EXPECT_EQ(site.m_scriptTime, 7);
}

TEST(SiteDialogContentDirectory, DoubledSeparatorsBecomeOneInASinglePass) {
    EXPECT_EQ(ContentDirectoryFor(QStringLiteral("/data/Sites"), QStringLiteral("Example")),
              QStringLiteral("/data/Sites/Example"));
    EXPECT_EQ(ContentDirectoryFor(QStringLiteral("/data/Sites/"), QStringLiteral("Example")),
              QStringLiteral("/data/Sites/Example"));
    // One pass: three become two.
    EXPECT_EQ(ContentDirectoryFor(QStringLiteral("/data//"), QStringLiteral("Example")),
              QStringLiteral("/data//Example"));
}

namespace {
// The sheet as the window runs it for a site of a project, acting through the Site page.
int RunProjectSheet(CProject& project, CSite& site, const std::function<void(CSiteDialog*)>& act) {
    ModalWatcher<CSiteDialog> watcher([&](CSiteDialog* sheet) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        act(sheet);
    });
    const bool accepted = EditSiteOfProject(project, site, nullptr);
    EXPECT_TRUE(watcher.Seen());
    return accepted ? QDialog::Accepted : QDialog::Rejected;
}

QLineEdit* Directory(CSiteDialog* sheet) {
    return Child<QLineEdit>(sheet, "directoryEdit");
}
} // namespace

TEST_F(SiteDialogTest, TheCopyGoesWhereTheDirectoryBoxSaysAndAFolderThatCannotTakeItIsRefused) {
    namespace fs = std::filesystem;
    TempDir dir;
    SetSitesDir(QString::fromStdString(FromFsPath(dir.path() / "Sites")));
    CProject project;
    project.AddGroup(std::make_unique<CSiteGroup>("G"));
    CSiteGroup& group = *project.GetGroups()[0];
    auto add = [&](const std::string& name) -> CSite& {
        auto site = std::make_unique<CSite>(name);
        MakePlain(*site);
        CSite& added = *site;
        project.AddSite(std::move(site), group);
        return added;
    };
    CSite& alpha = add("Alpha");
    CSite& other = add("Other");
    other.m_useContentDirectory = true;
    other.m_contentDirectory = FromFsPath(dir.path() / "Elsewhere");
    const CUrl page(nullptr, "http://127.0.0.1/a/page.htm", kLinkFollowed);
    const fs::path stored = alpha.GetLocalPath(page);
    ASSERT_EQ(stored, dir.path() / "Sites" / "Alpha" / "127.0.0.1" / "a" / "page.htm");
    fs::create_directories(stored.parent_path());
    std::ofstream(stored) << "copy";
    std::ofstream(dir.path() / "a-file") << "not a folder";
    fs::create_directories(dir.path() / "Full");
    std::ofstream(dir.path() / "Full" / "notes.txt") << "the user's";

    auto q = [](const fs::path& path) { return QString::fromStdString(FromFsPath(path)); };
    const int result = RunProjectSheet(project, alpha, [&](CSiteDialog* sheet) {
        EXPECT_EQ(Directory(sheet)->text(), q(dir.path() / "Sites" / "Alpha"));
        for (const fs::path& refused : {dir.path() / "a-file", dir.path() / "Elsewhere" / "in",
                                        dir.path() / "Full", dir.path()}) {
            Retype(Directory(sheet), q(refused));
            Click(sheet, "okButton");
            EXPECT_TRUE(sheet->isVisible()) << refused;
        }
        Retype(Directory(sheet), q(dir.path() / "Chosen"));
        Click(sheet, "okButton");
    });
    ASSERT_EQ(result, QDialog::Accepted);
    const QStringList expected = {
        QStringLiteral("message: Cannot store the site in %1: it is not a folder.")
            .arg(q(dir.path() / "a-file")),
        QStringLiteral("message: Cannot store the site in %1: the site 'Other' keeps its copy "
                       "in %2.")
            .arg(q(dir.path() / "Elsewhere" / "in"), q(dir.path() / "Elsewhere")),
        QStringLiteral("message: Cannot store the site in %1: it holds other files, which "
                       "erasing the copy would delete.")
            .arg(q(dir.path() / "Full")),
        // The sites directory holds every site's folder.
        QStringLiteral("message: Cannot store the site in %1: the site 'Other' keeps its copy "
                       "in %2.")
            .arg(q(dir.path()), q(dir.path() / "Elsewhere")),
    };
    EXPECT_EQ(m_messages.Messages(), expected);
    // The copy moved with the site, and the site's files go there from now on.
    EXPECT_TRUE(alpha.m_useContentDirectory);
    EXPECT_EQ(alpha.GetSiteFolder(), FromFsPath(dir.path() / "Chosen"));
    EXPECT_FALSE(fs::exists(dir.path() / "Sites" / "Alpha"));
    EXPECT_EQ(fs::path(alpha.GetLocalPath(page)),
              dir.path() / "Chosen" / "127.0.0.1" / "a" / "page.htm");
    EXPECT_TRUE(fs::exists(alpha.GetLocalPath(page)));
    EXPECT_TRUE(fs::exists(dir.path() / "Full" / "notes.txt"));

    // A name the Directory box was made from carries the folder along when it changes.
    m_messages.Clear();
    CSite& beta = add("Beta");
    fs::create_directories(dir.path() / "Sites" / "Beta");
    std::ofstream(dir.path() / "Sites" / "Beta" / "index.htm") << "beta";
    RunProjectSheet(project, beta, [&](CSiteDialog* sheet) {
        Retype(Name(sheet), QStringLiteral("Other"));
        Click(sheet, "okButton"); // taken
        EXPECT_TRUE(sheet->isVisible());
        Retype(Name(sheet), QStringLiteral("Gamma"));
        EXPECT_EQ(Directory(sheet)->text(), q(dir.path() / "Sites" / "Gamma"));
        Click(sheet, "okButton");
    });
    EXPECT_EQ(m_messages.Messages(),
              QStringList{QStringLiteral("message: 'Other' is the name of another site.")});
    EXPECT_EQ(beta.m_name, "Gamma");
    EXPECT_FALSE(beta.m_useContentDirectory);
    EXPECT_TRUE(fs::exists(dir.path() / "Sites" / "Gamma" / "index.htm"));
    EXPECT_FALSE(fs::exists(dir.path() / "Sites" / "Beta"));
}
