// The sites tree view: the tree built from the project, the command enable rules and what the
// commands do, in-place renaming, drag and drop of sites and addresses, and crawls started,
// blinked and stopped against a real controller and a site on 127.0.0.1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/controller.h"
#include "engine/http_session.h"
#include "engine/messages.h"
#include "model/file_path.h"
#include "model/project.h"
#include "model/site.h"
#include "model/site_group.h"
#include "model/xml_document.h"
#include "model/xml_element.h"
#include "support/recording_ui.h"
#include "support/site_fixture.h"
#include "support/site_server.h"
#include "ui/app_globals.h"
#include "ui/controls/label_ctrl.h"
#include "ui/controls/tree_ctrl_ex.h"
#include "ui/sites_view.h"

namespace fs = std::filesystem;

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

std::string SettingsText(const CSite& site) {
    std::ostringstream text;
    CXMLDocument::WriteXML(*site.WriteSettings(), text);
    return text.str();
}

class SitesView : public ::testing::Test {
protected:
    SitesView() {
        g_pProject = &project;
        project.onRefreshSitesTree = [this] { view->RebuildTree(); };
        view = std::make_unique<CSitesView>();
        view->onShowSite = [this](CSite* site) { shown.push_back(site); };
        view->onSiteChanged = [this](CSite* site) { changed.push_back(site); };
        view->editSite = [this](CSite& site) {
            edited.push_back(&site);
            return editAnswer;
        };
        view->askDelete = [this](const QString& text, bool hasFiles) {
            deleteQuestions.push_back({text, hasFiles});
            return deleteAnswer;
        };
        view->tell = [this](const QString& text) { told.push_back(text); };
        view->resize(300, 500);
        view->show();
    }
    ~SitesView() override {
        view.reset();
        project.onRefreshSitesTree = nullptr;
        g_pProject = nullptr;
    }

    // Records added as a loaded project holds them: without counting as a change.
    CSiteGroup& Group(const std::string& name, bool expanded = true) {
        project.GetGroups().push_back(std::make_unique<CSiteGroup>(name));
        project.GetGroups().back()->m_expanded = expanded;
        return *project.GetGroups().back();
    }
    CSite& Site(CSiteGroup& group, const std::string& name,
                const std::string& url = "http://www.example.com/") {
        auto site = std::make_unique<CSite>(name);
        site->m_url = url;
        site->m_group = &group;
        group.m_sites.push_back(std::move(site));
        return *group.m_sites.back();
    }

    CTreeCtrlEx& Tree() const { return *view->Tree(); }
    QTreeWidgetItem* Item(const CSiteItem& record) const { return view->FindItem(&record); }
    QPoint At(const CSiteItem& record) const {
        return Tree().visualItemRect(Item(record)).center();
    }
    void Select(std::initializer_list<const CSiteItem*> records) {
        Tree().ClearSelection();
        for (const CSiteItem* record : records)
            Tree().SetItemState(view->FindItem(record), CTreeCtrlEx::kStateSelected,
                                CTreeCtrlEx::kStateSelected);
    }
    bool Enabled(int id) {
        CCommandState state;
        EXPECT_TRUE(view->UpdateCommand(id, state)) << id;
        return state.enabled;
    }
    // The open label editor; a closed one may linger hidden until it is deleted.
    QLineEdit* Editor() const {
        for (QLineEdit* editor : Tree().viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    // A drag of data arriving at pos: enter, move, then the drop when asked for.
    Qt::DropAction DragOver(const QMimeData& data, QPoint pos, Qt::DropActions actions,
                            Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(Tree().viewport(), &enter);
        QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(Tree().viewport(), &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction Drop(const QMimeData& data, QPoint pos,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                        Qt::KeyboardModifiers keys = Qt::NoModifier) {
        DragOver(data, pos, actions, keys);
        QDropEvent drop(pos, actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(Tree().viewport(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    SitesDirScope sitesDir;
    CProject project;
    std::unique_ptr<CSitesView> view;
    std::vector<CSite*> shown;
    std::vector<CSite*> changed;
    std::vector<CSite*> edited;
    bool editAnswer = false;
    std::vector<std::pair<QString, bool>> deleteQuestions;
    CSitesView::DeleteChoice deleteAnswer = CSitesView::DeleteChoice::KeepFiles;
    std::vector<QString> told;
};

QStringList TopLevelNames(const CTreeCtrlEx& tree) {
    QStringList names;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        names << tree.topLevelItem(i)->text(0);
    return names;
}

QStringList ChildNames(const QTreeWidgetItem* item) {
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names << item->child(i)->text(0);
    return names;
}

} // namespace

TEST_F(SitesView, AProjectWithoutGroupsGetsSitesWithoutBeingModified) {
    view->OnInitialUpdate();
    ASSERT_EQ(project.GetGroups().size(), 1u);
    EXPECT_EQ(project.GetGroups()[0]->m_name, "Sites");
    EXPECT_FALSE(project.IsModified());
    EXPECT_EQ(TopLevelNames(Tree()), QStringList{QStringLiteral("Sites")});
    EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
    EXPECT_TRUE(Tree().topLevelItem(0)->isSelected());
    EXPECT_EQ(view->Caption()->text(), QStringLiteral("Sites"));

    view->OnInitialUpdate();
    EXPECT_EQ(project.GetGroups().size(), 1u);
}

TEST_F(SitesView, TreeShowsTheProjectSortedWithGroupsOpenAsSaved) {
    CSiteGroup& beta = Group("beta", false);
    CSiteGroup& alpha = Group("Alpha");
    Site(alpha, "zeta");
    Site(alpha, "Beta");
    Site(alpha, "alpha");
    Site(beta, "b");
    view->RebuildTree();

    EXPECT_EQ(TopLevelNames(Tree()),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(ChildNames(Item(alpha)), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"),
                                                    QStringLiteral("zeta")}));
    EXPECT_TRUE(Item(alpha)->isExpanded());
    EXPECT_FALSE(Item(beta)->isExpanded());
    EXPECT_EQ(Tree().GetSelectedList(), QList<QTreeWidgetItem*>{Item(alpha)});

    // Opening and closing a group is remembered but is not a change to save.
    Tree().expandItem(Item(beta));
    EXPECT_TRUE(beta.m_expanded);
    Tree().collapseItem(Item(alpha));
    EXPECT_FALSE(alpha.m_expanded);
    EXPECT_FALSE(project.IsModified());
}

TEST_F(SitesView, EnableRulesFollowTheSelectionAndBusySites) {
    CSiteGroup& group = Group("G");
    CSite& idle = Site(group, "idle");
    CSite& queued = Site(group, "queued");
    CSiteGroup& other = Group("H");
    CSite& crawling = Site(other, "crawling");
    queued.m_state = kSiteQueued;
    crawling.m_state = kSiteQuarning;
    view->RebuildTree();

    Select({});
    for (int id : {cmd::SelectAll, cmd::GroupNew, cmd::SiteNew})
        EXPECT_TRUE(Enabled(id)) << id;
    for (int id : {cmd::GroupRename, cmd::GroupDelete, cmd::SiteEdit, cmd::SiteRename,
                   cmd::SiteDelete, cmd::ViewWeb, cmd::Errors, cmd::Quarn, cmd::Pause, cmd::Stop})
        EXPECT_FALSE(Enabled(id)) << id;

    // A group with a queued site: it can start (one site is idle) and stop, not be deleted.
    Select({&group});
    EXPECT_TRUE(Enabled(cmd::GroupRename));
    EXPECT_FALSE(Enabled(cmd::GroupDelete));
    EXPECT_TRUE(Enabled(cmd::Quarn));
    EXPECT_TRUE(Enabled(cmd::Stop));
    EXPECT_FALSE(Enabled(cmd::SiteEdit));
    EXPECT_FALSE(Enabled(cmd::SiteDelete));
    queued.m_state = kSiteReady;
    EXPECT_TRUE(Enabled(cmd::GroupDelete));
    EXPECT_FALSE(Enabled(cmd::Stop));
    queued.m_state = kSiteQueued;

    // One busy site: viewable, not editable, renamable or deletable; it can only stop.
    Select({&crawling});
    for (int id :
         {cmd::ViewWeb, cmd::ViewQuarned, cmd::DeleteQuarned, cmd::Errors, cmd::Log, cmd::Stop})
        EXPECT_TRUE(Enabled(id)) << id;
    for (int id : {cmd::SiteEdit, cmd::SiteRename, cmd::SiteDelete, cmd::Quarn, cmd::GroupRename,
                   cmd::GroupDelete})
        EXPECT_FALSE(Enabled(id)) << id;

    Select({&idle});
    EXPECT_TRUE(Enabled(cmd::SiteEdit));
    EXPECT_TRUE(Enabled(cmd::SiteDelete));
    EXPECT_TRUE(Enabled(cmd::Quarn));
    EXPECT_FALSE(Enabled(cmd::Stop));

    // Two items: nothing that needs exactly one; deletion needs every selected site idle.
    Select({&idle, &crawling});
    for (int id : {cmd::SiteEdit, cmd::ViewWeb, cmd::Log, cmd::SiteDelete})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(cmd::Quarn));
    EXPECT_TRUE(Enabled(cmd::Stop));
    Select({&idle, &other});
    EXPECT_TRUE(Enabled(cmd::SiteDelete));
    EXPECT_FALSE(Enabled(cmd::GroupDelete));

    // The browser's commands belong to the browser view.
    for (int id : {cmd::FilePrint, cmd::BrowserStatusBar, cmd::BrowserBack, cmd::FileSave}) {
        CCommandState state;
        EXPECT_FALSE(view->UpdateCommand(id, state)) << id;
        EXPECT_FALSE(view->OnCommand(id)) << id;
    }
}

TEST_F(SitesView, DeleteCommandsRemoveOnlyWhatIsAllowed) {
    CSiteGroup& group = Group("G");
    CSite& a = Site(group, "a");
    CSite& b = Site(group, "b");
    CSite& c = Site(group, "c");
    CSiteGroup& other = Group("H");
    Site(other, "d");
    view->RebuildTree();

    Select({&a, &b});
    view->OnCommand(cmd::SiteDelete);
    ASSERT_EQ(group.m_sites.size(), 1u);
    EXPECT_EQ(group.m_sites[0].get(), &c);
    EXPECT_TRUE(project.IsModified());
    EXPECT_EQ(ChildNames(Item(group)), QStringList{QStringLiteral("c")});

    c.m_state = kSiteQuarning;
    Select({&c});
    view->OnCommand(cmd::SiteDelete);
    EXPECT_EQ(group.m_sites.size(), 1u);
    Select({&group, &other});
    EXPECT_TRUE(view->OnCommand(cmd::GroupDelete));
    EXPECT_EQ(project.GetGroups().size(), 2u);

    c.m_state = kSiteDone;
    Select({&group, &other});
    view->OnCommand(cmd::GroupDelete);
    EXPECT_TRUE(project.GetGroups().empty());
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
}

TEST_F(SitesView, DeletingAsksOnceAndTheFilesStayOrGoAsTheUserChose) {
    using Choice = CSitesView::DeleteChoice;
    CSiteGroup& group = Group("G");
    CSite& stored = Site(group, "Stored");
    CSite& empty = Site(group, "Empty");
    CSite& single = Site(group, "Single");
    view->RebuildTree();
    const fs::path folder = sitesDir.path() / "Stored";
    for (int i = 0; i < 1234; ++i) {
        const fs::path dir = folder / "host" / std::to_string(i % 7);
        fs::create_directories(dir);
        std::ofstream(dir / (std::to_string(i) + ".htm")) << "page";
    }
    // The program's own records are not stored files.
    std::ofstream(folder / ".quarn-records") << "records";
    fs::create_directories(sitesDir.path() / "Empty");
    std::ofstream(sitesDir.path() / "Empty" / ".quarn-records") << "records";
    const fs::path singleFolder = sitesDir.path() / "Single";
    fs::create_directories(singleFolder / "host");
    std::ofstream(singleFolder / "host" / "index.htm") << "page";

    // A site without a copy is asked about too, without the choice about files.
    deleteAnswer = Choice::Cancel;
    Select({&empty});
    view->OnCommand(cmd::SiteDelete);
    ASSERT_EQ(deleteQuestions.size(), 1u);
    EXPECT_EQ(deleteQuestions[0], std::make_pair(QStringLiteral("Delete Empty?"), false));
    Select({&stored, &single});
    view->OnCommand(cmd::SiteDelete);
    ASSERT_EQ(deleteQuestions.size(), 2u);
    EXPECT_EQ(deleteQuestions[1].first,
              QStringLiteral("Delete 2 sites?\n\n1,235 stored files in their folders can stay on "
                             "disk or be deleted too."));
    EXPECT_TRUE(deleteQuestions[1].second);
    EXPECT_EQ(group.m_sites.size(), 3u); // cancelled: nothing went

    deleteAnswer = Choice::KeepFiles;
    Select({&stored});
    view->OnCommand(cmd::SiteDelete);
    EXPECT_EQ(deleteQuestions.back().first,
              QStringLiteral("Delete Stored?\n\n1,234 stored files in %1 can stay on disk or be "
                             "deleted too.")
                  .arg(QString::fromStdString(FromFsPath(folder))));
    EXPECT_TRUE(fs::exists(folder / "host" / "0" / "0.htm"));

    deleteAnswer = Choice::DeleteFiles;
    Select({&single});
    view->OnCommand(cmd::SiteDelete);
    EXPECT_FALSE(fs::exists(singleFolder));
    EXPECT_EQ(ChildNames(Item(group)), QStringList{QStringLiteral("Empty")});
    EXPECT_TRUE(fs::exists(folder / "host" / "0" / "0.htm")); // another site's copy is kept
}

TEST_F(SitesView, NewSiteGoesToTheSelectedGroupAndOpensItsProperties) {
    CSiteGroup& first = Group("A");
    CSiteGroup& second = Group("B");
    CSite& member = Site(second, "member");
    view->RebuildTree();

    Select({&member});
    view->OnCommand(cmd::SiteNew);
    ASSERT_EQ(second.m_sites.size(), 2u);
    CSite& added = *second.m_sites.back();
    EXPECT_EQ(added.m_name, "Untitled");
    EXPECT_EQ(added.m_url, "http://");
    EXPECT_TRUE(added.m_pageRequisites);
    EXPECT_EQ(edited, std::vector<CSite*>{&added});
    EXPECT_TRUE(first.m_sites.empty());
    // It is the current site at once: F4 and F10 act on it, the status pane shows it.
    EXPECT_EQ(Tree().currentItem(), Item(added));
    EXPECT_EQ(Tree().GetFirstSelectedItem(), Item(added));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), &added);
    // Cancelled properties keep the site; the status pane hears of it either way.
    EXPECT_EQ(changed, std::vector<CSite*>{&added});

    // Nothing selected: a new group "Untitled" takes it.
    project.SetModified(false);
    editAnswer = true;
    Select({});
    view->OnCommand(cmd::SiteNew);
    ASSERT_EQ(project.GetGroups().size(), 3u);
    EXPECT_EQ(project.GetGroups().back()->m_name, "Untitled");
    EXPECT_EQ(project.GetGroups().back()->m_sites.size(), 1u);
    EXPECT_TRUE(project.IsModified());

    // Edit Site works on the caret and leaves busy sites alone.
    edited.clear();
    member.m_state = kSiteQueued;
    Tree().SetItemState(Item(member), CTreeCtrlEx::kStateCaret, CTreeCtrlEx::kStateCaret);
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, At(member));
    EXPECT_TRUE(edited.empty());
    member.m_state = kSiteReady;
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, At(member));
    EXPECT_EQ(edited, std::vector<CSite*>{&member});
}

TEST_F(SitesView, RenamingToAnEmptyTextKeepsTheName) {
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "Old name");
    view->RebuildTree();

    Select({&site});
    view->OnCommand(cmd::SiteRename);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 64);
    EXPECT_TRUE(project.IsModified()); // counted from the start, even if cancelled
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit is queued; once the editor has closed nothing has changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Editor(); }));
    EXPECT_EQ(site.m_name, "Old name");
    EXPECT_EQ(Item(site)->text(0), QStringLiteral("Old name"));

    Select({&site});
    view->OnCommand(cmd::SiteRename);
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("A new name"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit is committed, the tree rebuilt, and the renamed site becomes the only
    // selected item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }));
    EXPECT_EQ(site.m_name, "A new name");
    EXPECT_EQ(Item(site)->text(0), QStringLiteral("A new name"));
    EXPECT_EQ(changed, std::vector<CSite*>{&site});
    EXPECT_EQ(Tree().GetSelectedList(), QList<QTreeWidgetItem*>{Item(site)});
    EXPECT_EQ(Tree().currentItem(), Item(site));
}

TEST_F(SitesView, ARenamedSiteTakesItsCopyAlongAndATakenNameOrFolderIsRefused) {
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "Docs");
    Site(group, "Python Docs");
    view->RebuildTree();
    const fs::path sites = sitesDir.path();
    fs::create_directories(sites / "Docs" / "host");
    std::ofstream(sites / "Docs" / "host" / "index.htm") << "copy";
    fs::create_directories(sites / "Stray" / "host");
    std::ofstream(sites / "Stray" / "host" / "index.htm") << "someone else's";

    auto rename = [&](const QString& name) {
        Select({&site});
        view->OnCommand(cmd::SiteRename);
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->setText(name);
        changed.clear();
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.empty(); }));
    };
    rename(QStringLiteral("python docs")); // letter case does not tell folders apart
    rename(QStringLiteral("Stray"));
    rename(QStringLiteral("a/b"));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], QStringLiteral("'python docs' is the name of another site."));
    EXPECT_EQ(told[1].toStdString(), "Cannot store the site in " + FromFsPath(sites / "Stray") +
                                         ": it holds other files, which erasing the copy would "
                                         "delete.");
    EXPECT_TRUE(told[2].startsWith(QStringLiteral("Cannot store the site: ")))
        << told[2].toStdString();
    EXPECT_EQ(site.m_name, "Docs");
    EXPECT_EQ(Item(site)->text(0), QStringLiteral("Docs"));
    EXPECT_EQ(fs::file_size(sites / "Stray" / "host" / "index.htm"), 14u);

    rename(QStringLiteral("Library"));
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(site.m_name, "Library");
    EXPECT_TRUE(fs::exists(sites / "Library" / "host" / "index.htm"));
    EXPECT_FALSE(fs::exists(sites / "Docs"));
    EXPECT_EQ(site.GetSiteFolder(), FromFsPath(sites / "Library"));
}

TEST_F(SitesView, AClickOnTheSelectedSitesLabelRenamesItButNotOneOnItsIconOrBesideIt) {
    const std::vector<QPixmap> saved = g_imageList;
    g_imageList.assign(21, QPixmap(16, 16));
    for (QPixmap& image : g_imageList)
        image.fill(Qt::darkGreen);
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "Site");
    view->RebuildTree();
    Select({&site});

    const QRect row = Tree().visualItemRect(Item(site));
    const QRect label = Tree().LabelRect(Item(site));
    EXPECT_GE(label.left(), row.left() + 16); // the icon lies before it
    const QPoint onIcon(row.left() + 10, row.center().y());
    const QPoint besideLabel(label.right() + 20, row.center().y());
    ASSERT_LT(besideLabel.x(), row.right());
    // Apart in time, so that no two clicks make a double click.
    const auto click = [&](QPoint at) {
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    };
    for (const QPoint at : {onIcon, besideLabel}) {
        click(at);
        EXPECT_EQ(Editor(), nullptr) << at.x();
        EXPECT_TRUE(Item(site)->isSelected());
    }
    click(label.center());
    EXPECT_NE(Editor(), nullptr);
    EXPECT_TRUE(edited.empty());
    g_imageList = saved;
}

TEST_F(SitesView, NewGroupStartsEditingItsName) {
    Group("G");
    view->RebuildTree();
    project.SetModified(false);
    view->OnCommand(cmd::GroupNew);
    ASSERT_EQ(project.GetGroups().size(), 2u);
    EXPECT_TRUE(project.IsModified());
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Untitled"));
    EXPECT_EQ(editor->maxLength(), 127);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(project.GetGroups().back()->m_name, "Untitled");
}

TEST_F(SitesView, ClicksAndTheContextMenuTellWhichSiteIsMeant) {
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "s");
    view->RebuildTree();
    std::vector<int> popups;
    view->onContextMenu = [&](int popup, QPoint) { popups.push_back(popup); };

    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, At(site));
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, At(group));
    const QPoint nowhere = At(site) + QPoint(0, 100);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, nowhere);
    EXPECT_EQ(shown, (std::vector<CSite*>{&site, nullptr, nullptr}));

    for (QPoint pos : {At(site), At(group), nowhere}) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, Tree().viewport()->mapToGlobal(pos));
        QApplication::sendEvent(Tree().viewport(), &menu);
    }
    EXPECT_EQ(popups, (std::vector<int>{CSitesView::kSitePopup, CSitesView::kGroupPopup,
                                        CSitesView::kGroupPopup}));
    EXPECT_EQ(shown.at(3), &site);
}

TEST_F(SitesView, ViewCommandsNavigateToTheLiveSiteAndItsStoredCopy) {
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "Example", "http://www.example.com/dir/");
    site.m_id = "me";
    site.m_password = "secret";
    view->RebuildTree();
    std::vector<QString> addresses;
    view->navigate = [&](const QString& address) { addresses.push_back(address); };

    Select({&site});
    Tree().SetItemState(Item(site), CTreeCtrlEx::kStateCaret, CTreeCtrlEx::kStateCaret);
    view->OnCommand(cmd::ViewWeb);
    view->OnCommand(cmd::ViewQuarned);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], QStringLiteral("http://me:secret@www.example.com/dir/"));
    const fs::path stored = sitesDir.path() / "Example" / "www.example.com" / "dir" / "index.htm";
    EXPECT_EQ(fs::path(addresses[1].toStdString()), stored);
}

TEST_F(SitesView, EraseContentAsksBeforeDeletingTheStoredCopy) {
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "Stored");
    view->RebuildTree();
    const fs::path folder = sitesDir.path() / "Stored";
    fs::create_directories(folder / "host");
    std::ofstream(folder / "host" / "index.htm") << "page";
    std::vector<QString> questions;
    bool answer = false;
    view->askQuestion = [&](const QString& text) {
        questions.push_back(text);
        return answer;
    };

    Select({&site});
    Tree().SetItemState(Item(site), CTreeCtrlEx::kStateCaret, CTreeCtrlEx::kStateCaret);
    view->OnCommand(cmd::DeleteQuarned);
    EXPECT_TRUE(fs::exists(folder / "host" / "index.htm"));
    answer = true;
    view->OnCommand(cmd::DeleteQuarned);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(questions, std::vector<QString>(2, QStringLiteral("Erase content for \"Stored\"?")));
}

TEST_F(SitesView, DroppedSiteDataBecomesANewSiteWithTheSameSettings) {
    CSiteGroup& from = Group("From");
    CSiteGroup& to = Group("To");
    CSite& original = Site(from, "Original", "http://127.0.0.1/start.htm");
    original.m_workers = 4;
    original.m_useLevels = true;
    original.m_levels = 3;
    original.m_servers = "127.0.0.1=1";
    original.m_contentDirectory = "/somewhere/Original";
    original.m_filesTotal = 12;
    view->RebuildTree();

    // The data is the site's element as the project file writes it, zero-filled to a
    // multiple of 4096 bytes.
    const auto data = CSitesView::CreateSiteData(original);
    const QByteArray block = data->data(CSitesView::kSiteMimeType);
    const std::string text = SettingsText(original);
    EXPECT_EQ(block.size() % 4096, 0);
    EXPECT_EQ(block.left(static_cast<qsizetype>(text.size())).toStdString(), text);
    EXPECT_EQ(block.mid(static_cast<qsizetype>(text.size())).count('\0'),
              block.size() - static_cast<qsizetype>(text.size()));

    EXPECT_EQ(Drop(*data, At(to)), Qt::MoveAction);
    ASSERT_EQ(to.m_sites.size(), 1u);
    const CSite& copy = *to.m_sites[0];
    EXPECT_EQ(SettingsText(copy), text);
    EXPECT_NE(copy.m_key, original.m_key);
    EXPECT_EQ(copy.m_filesTotal.load(), 0);
    EXPECT_EQ(copy.m_group, &to);
    // Removing the original is the source's part, once the move is reported.
    EXPECT_EQ(from.m_sites.size(), 1u);
    EXPECT_EQ(ChildNames(Item(to)), QStringList{QStringLiteral("Original")});

    // With Ctrl it is a copy; over a site it is refused.
    EXPECT_EQ(Drop(*data, At(to), Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier),
              Qt::CopyAction);
    EXPECT_EQ(to.m_sites.size(), 2u);
    EXPECT_EQ(Drop(*data, At(original)), Qt::IgnoreAction);
    EXPECT_EQ(from.m_sites.size(), 1u);
}

TEST_F(SitesView, ABusySiteIsOfferedForCopyingOnly) {
    CSiteGroup& from = Group("From");
    CSiteGroup& to = Group("To");
    CSite& site = Site(from, "Busy");
    view->RebuildTree();

    EXPECT_EQ(CSitesView::DragActions(site), Qt::CopyAction | Qt::MoveAction);
    site.m_state = kSiteQueued;
    EXPECT_EQ(CSitesView::DragActions(site), Qt::DropActions(Qt::CopyAction));
    site.m_state = kSiteQuarning;
    const Qt::DropActions offered = CSitesView::DragActions(site);
    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));

    // Over a group without Ctrl the target would move; it copies what is offered.
    const auto data = CSitesView::CreateSiteData(site);
    EXPECT_EQ(DragOver(*data, At(to), offered), Qt::CopyAction);
    EXPECT_EQ(Tree().GetDropHighlight(), Item(to));
    EXPECT_EQ(DragOver(*data, At(site), offered), Qt::IgnoreAction);
    EXPECT_EQ(Tree().GetDropHighlight(), nullptr);

    // A drag that leaves the tree takes its highlight with it.
    DragOver(*data, At(to), offered);
    QDragLeaveEvent leave;
    QApplication::sendEvent(Tree().viewport(), &leave);
    EXPECT_EQ(Tree().GetDropHighlight(), nullptr);
}

TEST_F(SitesView, ADroppedAddressBecomesASiteNamedAfterItWithoutADialog) {
    CSiteGroup& group = Group("G");
    CSite& existing = Site(group, "existing");
    view->RebuildTree();
    QMimeData address;
    address.setText(QStringLiteral("http://www.example.com/x/"));

    EXPECT_EQ(Drop(address, At(group), Qt::CopyAction), Qt::CopyAction);
    ASSERT_EQ(group.m_sites.size(), 2u);
    EXPECT_EQ(group.m_sites[1]->m_name, "Example");
    EXPECT_EQ(group.m_sites[1]->m_url, "http://www.example.com/x/");
    EXPECT_TRUE(group.m_sites[1]->m_pageRequisites);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(Tree().currentItem(), Item(*group.m_sites[1]));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), group.m_sites[1].get());

    EXPECT_EQ(Drop(address, At(existing), Qt::CopyAction), Qt::IgnoreAction);
    QMimeData neither;
    neither.setData(QStringLiteral("application/octet-stream"), "x");
    EXPECT_EQ(Drop(neither, At(group)), Qt::IgnoreAction);
    EXPECT_EQ(group.m_sites.size(), 2u);
}

TEST_F(SitesView, ADroppedLinkGivesItsAddressNotItsCaptionAndTextIsTrimmed) {
    CSiteGroup& group = Group("G");
    view->RebuildTree();
    // What a browser offers for a dragged link: the address, and the caption as text.
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("http://www.example.com/docs/tutorial.htm"))});
    link.setText(QStringLiteral("Tutorial"));
    QMimeData text;
    text.setText(QStringLiteral("  \thttp://www.example.com/padded/\r\n"));
    QMimeData blank;
    blank.setText(QStringLiteral(" \r\n "));

    EXPECT_EQ(Drop(link, At(group), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(Drop(text, At(group), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(Drop(blank, At(group), Qt::CopyAction), Qt::IgnoreAction);
    ASSERT_EQ(group.m_sites.size(), 2u);
    EXPECT_EQ(group.m_sites[0]->m_url, "http://www.example.com/docs/tutorial.htm");
    EXPECT_EQ(group.m_sites[1]->m_url, "http://www.example.com/padded/");
}

TEST_F(SitesView, ShowSiteMessageSelectsOnlyThatSite) {
    CSiteGroup& group = Group("G");
    CSite& a = Site(group, "a");
    CSite& b = Site(group, "b");
    view->RebuildTree();
    Select({&group, &a});

    view->OnViewMessage(WM_SHOW_SITE, &b);
    EXPECT_EQ(Tree().GetSelectedList(), QList<QTreeWidgetItem*>{Item(b)});
    // A site that is no longer in the tree is only looked for, never touched.
    CSite gone("gone");
    view->OnViewMessage(WM_SHOW_SITE, &gone);
    EXPECT_TRUE(Tree().GetSelectedList().isEmpty());

    view->OnViewMessage(WM_SITE_STARTED, &a);
    EXPECT_TRUE(view->IsBlinking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Item(a)->isSelected(); }));
    view->OnViewMessage(WM_SITE_FINISHED, &a);
    EXPECT_FALSE(view->IsBlinking());
}

namespace {

// Hands the controller's messages for the sites tree to the view, as the window does.
class ForwardingUi : public RecordingUi {
public:
    void PostToSitesView(unsigned message, CSite* site) override {
        RecordingUi::PostToSitesView(message, site);
        PostViewMessage(view, message, site);
    }
    CSitesView* view = nullptr;
};

class SitesViewCrawl : public SitesView {
protected:
    void SetUp() override {
        ASSERT_TRUE(CInternetSession::Initialise());
        server.Add("/index.htm", SiteServer::Page{"<html>held</html>"});
        server.Hold("/index.htm");
        server.Start();
        ui.view = view.get();
        controller = std::make_unique<CController>(ui);
        controller->Start();
        g_pController = controller.get();
    }
    void TearDown() override {
        server.OpenAll();
        g_pController = nullptr;
        controller.reset();
    }

    SiteServer server;
    ForwardingUi ui;
    std::unique_ptr<CController> controller;
};

} // namespace

TEST_F(SitesViewCrawl, QuarnStartsEverySiteOfASelectedGroupAndStopStopsThemAll) {
    CSiteGroup& group = Group("G");
    CSite& first = Site(group, "First", server.Url("/index.htm"));
    CSite& second = Site(group, "Second", server.Url("/index.htm"));
    view->RebuildTree();
    EXPECT_FALSE(Enabled(cmd::Pause));

    Select({&group});
    ASSERT_TRUE(view->OnCommand(cmd::Quarn));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first.m_state == kSiteQuarning && second.m_state == kSiteQueued; }));
    ASSERT_TRUE(server.WaitFor("GET /index.htm"));
    EXPECT_TRUE(Enabled(cmd::Pause));
    EXPECT_FALSE(Enabled(cmd::Quarn));
    EXPECT_FALSE(Enabled(cmd::GroupDelete));

    // The crawled site's icon blinks while the controller runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->IsBlinking(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.m_image == 9; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.m_image == 8; }));

    // Nothing selected while the controller runs: every site of the project stops.
    Select({});
    ASSERT_TRUE(Enabled(cmd::Stop));
    view->OnCommand(cmd::Stop);
    ASSERT_TRUE(ui.WaitForRunsEnded(1));
    EXPECT_EQ(first.m_state.load(), kSiteAborted);
    EXPECT_FALSE(CSitesView::IsBusy(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->IsBlinking(); }));
    EXPECT_FALSE(Enabled(cmd::Stop));
}

TEST_F(SitesViewCrawl, FetchMissingStartsAnIdleSiteAndAsksOnlyForWhatTheCopyLacks) {
    SitesDirScope dir;
    CSiteGroup& group = Group("G");
    CSite& site = Site(group, "Alpha", server.Url("/index.htm"));
    view->RebuildTree();
    Select({});
    EXPECT_FALSE(Enabled(cmd::FetchMissing));
    Select({&site});
    server.Open("/index.htm");
    ASSERT_TRUE(view->OnCommand(cmd::Quarn));
    ASSERT_TRUE(ui.WaitForRunsEnded(1));
    const fs::path stored = dir.path() / "Alpha" / "127.0.0.1" / "index.htm";
    ASSERT_TRUE(fs::exists(stored));

    ASSERT_TRUE(Enabled(cmd::FetchMissing));
    ASSERT_TRUE(view->OnCommand(cmd::FetchMissing));
    ASSERT_TRUE(ui.WaitForRunsEnded(2));
    EXPECT_EQ(server.Count("GET /index.htm"), 1);

    fs::remove(stored);
    ASSERT_TRUE(view->OnCommand(cmd::FetchMissing));
    ASSERT_TRUE(ui.WaitForRunsEnded(3));
    EXPECT_EQ(server.Count("GET /index.htm"), 2);
    EXPECT_TRUE(fs::exists(stored));

    site.m_state = kSiteQuarning;
    EXPECT_FALSE(Enabled(cmd::FetchMissing));
    site.m_state = kSiteDone;
}

TEST_F(SitesView, StartingHandsASiteThePanesCookiesOnlyWhenItAsksAndLeavesHeldSitesAlone) {
    CSiteGroup& group = Group("G");
    CSite& asks = Site(group, "Asks");
    asks.m_useBrowserCookies = true;
    CSite& declines = Site(group, "Declines");
    declines.SetStartCookies("stale\n");
    CSite& held = Site(group, "Held");
    held.m_useBrowserCookies = true;
    held.SetStartCookies("queued with\n");
    held.m_state = kSiteQueued;
    view->RebuildTree();
    int round = 0;
    view->browserCookies = [&](const CSite& site) {
        return site.m_name + " " + std::to_string(round) + "\n";
    };

    Select({&group});
    ASSERT_TRUE(view->OnCommand(cmd::Quarn));
    EXPECT_EQ(asks.StartCookies(), "Asks 0\n");
    EXPECT_EQ(declines.StartCookies(), "") << "an earlier start's cookies are never sent";
    EXPECT_EQ(held.StartCookies(), "queued with\n") << "the controller may be reading them";

    // Fetch Missing takes the pane's cookies as they are now.
    round = 1;
    Select({&asks});
    ASSERT_TRUE(view->OnCommand(cmd::FetchMissing));
    EXPECT_EQ(asks.StartCookies(), "Asks 1\n");
    held.m_state = kSiteReady;
}
