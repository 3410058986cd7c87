// The cloud effect tree on the offscreen platform, with its workers talking to the local
// stand-in for the cloud service and reporting through the Qt notification centre.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "CloudEffectFiles.h"
#include "CloudEffectListDownloader.h"
#include "CloudEffectListTreeViewAdapter.h"
#include "CloudFixture.h"
#include "IniFile.h"
#include "ItemLook.h"
#include "NotifyCenter.h"
#include "QtNotifyCenter.h"
#include "TipWindow.h"
#include "WorkSpace.h"

namespace fs = std::filesystem;

namespace {

// Logs each apply, store and refetch call as one line in calls, so tests can compare the exact
// sequence. result is returned by both apply and store, so setting it to 0 makes the host refuse.
// CurrentEffectPath is empty, so no effect starts out marked.
struct FakeHost : ICloudEffectHost {
    int ApplyEffectFile(const QString& name, const QString& path) override {
        calls << QStringLiteral("apply %1 %2").arg(name, path);
        return result;
    }
    int StoreEffectFileInSlot(int slot, const QString& name, const QString& path) override {
        calls << QStringLiteral("store %1 %2 %3").arg(slot).arg(name, path);
        return result;
    }
    void SetTipAnchor(int x, int y) override { anchor = QPoint(x, y); }
    QString CurrentEffectPath() const override { return {}; }
    void RefetchCloudList() override { calls << QStringLiteral("refetch"); }

    QStringList calls;
    QPoint anchor{-1, -1};
    int result = 1;
};

// The parent folders are created first, and the file is opened in binary mode so the bytes land
// unchanged.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CloudTreeTest : public ::testing::Test {
  protected:
    // The service holds two categories whose names differ only in letter case: "R&B" with a and b,
    // and "r&b" with c. According to the tests, names.txt gives a.dteff the shown name "A&B",
    // while b keeps its file name. The window is shown and exposed before any test runs, so row
    // geometry and viewport grabs are valid.
    void SetUp() override {
        LW52_REQUIRE_CLOUD_FIXTURE();
        Write(fs::path(service.Path()) / "effects/R&B/a.dteff", "aaaa");
        Write(fs::path(service.Path()) / "effects/R&B/names.txt", "a.dteff=A&B\n");
        Write(fs::path(service.Path()) / "effects/R&B/b.dteff", "bbbb");
        Write(fs::path(service.Path()) / "effects/r&b/c.dteff", "cccc");
        ASSERT_TRUE(fixture.Start(service.Path()));
        settings = user.Path() + "/QvH31ConfigData.db";
        ASSERT_TRUE(CIniFile::CreateUtf16File(settings));
        CWorkSpace::Context context;
        context.settingsPath = settings;
        workspace = std::make_unique<CWorkSpace>(context);
        window.resize(420, 300);
        tree = new QTreeWidget(&window);
        tree->setGeometry(4, 4, 400, 280);
        adapter = std::make_unique<CCloudEffectListTreeViewAdapter>(host, tree, &window, *workspace,
                                                                    center, user.Path());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // The adapter is destroyed before every other member, including the tree and the
        // notification centre it refers to, and a tip left by a test is hidden.
        adapter.reset();
        CTipWindow::Hide();
    }

    // Fetches the list as the effects page does and shows it.
    void FetchAndFill() {
        // The callback records whether it ran on the UI thread, keeps the records and stops the
        // worker that sent them.
        bool onUiThread = false;
        std::shared_ptr<const std::vector<lw52::CloudEffectRecord>> records;
        const int token =
            center.Subscribe(EventThreadCloudEffectFinishEvent::kId,
                             EventThreadCloudEffectFinishEvent::kName, [&](EventArgs& e) {
                                 auto& finish = static_cast<EventThreadCloudEffectFinishEvent&>(e);
                                 onUiThread = QThread::currentThread() == qApp->thread();
                                 records = finish.records;
                                 finish.worker->Stop(100);
                             });
        auto worker = std::make_shared<CCloudEffectListDownloader>(
            std::make_shared<CNotifyGate>(center), settings);
        worker->Start(worker);
        // qWaitFor keeps processing events while it waits, which lets the queued finish event be
        // delivered; it gives up after 15 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return records != nullptr; }, 15000));
        center.Unsubscribe(token);
        EXPECT_TRUE(onUiThread);
        // Fill reads from the workspace, so the records are stored there first.
        workspace->SetCloudEffects(*records);
        adapter->Fill(CCloudEffectListTreeViewAdapter::kSourceCloud);
    }

    CTreeData* Category(size_t i) const { return adapter->Root().Children().at(i); }
    CTreeData* Leaf(size_t c, size_t i) const { return Category(c)->Children().at(i); }
    QString Text(const CTreeData* node) const { return adapter->ItemOf(node)->text(0); }
    QString Colour(const CTreeData* node) const {
        return adapter->ItemOf(node)->foreground(0).color().name();
    }
    // The row of a node and a point on its name, in the viewport's coordinates.
    QRect Row(const CTreeData* node) const { return tree->visualItemRect(adapter->ItemOf(node)); }
    QPoint OnName(const CTreeData* node) const {
        // The point is 5 pixels below the row's top, 10 pixels in for a leaf and 40 for a
        // category. It is in viewport coordinates, as NodeAt and the viewport mouse events expect.
        return Row(node).topLeft() + QPoint(node->IsLeaf() ? 10 : 40, 5);
    }
    QPoint At(const CTreeData* node) const { return tree->viewport()->mapToGlobal(OnName(node)); }
    // What the tree shows at rect of its viewport (as LookOf does for a control).
    ItemLook LookAt(const QRect& rect) const {
        const QImage shown =
            tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The bottom-right pixel is taken as the background. A pixel is inked when its summed RGB
        // distance from the background exceeds 60; for example, (30,30,30) on (0,0,0) sums to 90.
        // A pixel is white when every channel is at least 200.
        const QColor background = shown.pixelColor(shown.width() - 2, shown.height() - 2);
        ItemLook look;
        look.image = shown.copy(rect);
        for (int y = 0; y < look.image.height(); ++y)
            for (int x = 0; x < look.image.width(); ++x) {
                const QColor c = look.image.pixelColor(x, y);
                ++look.total;
                if (std::min({c.red(), c.green(), c.blue()}) >= 200) ++look.white;
                if (std::abs(c.red() - background.red()) +
                        std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    60)
                    ++look.inked;
            }
        return look;
    }
    bool WaitDownloads() {
        // Done once the adapter's map of running downloads is empty. Finish events arrive only
        // while qWaitFor runs the event loop.
        return QTest::qWaitFor([&] { return adapter->RunningDownloads() == 0; }, 15000);
    }
    // The commands of a menu in order; a submenu contributes its own.
    static std::vector<int> Commands(QMenu& menu) {
        // Each action's data holds its command number, and a submenu's actions follow its own
        // item, so the save entry yields 102, 200, 201, 202.
        std::vector<int> out;
        for (QAction* a : menu.actions()) {
            out.push_back(a->data().toInt());
            if (a->menu())
                for (QAction* sub : a->menu()->actions()) out.push_back(sub->data().toInt());
        }
        return out;
    }

    TempDir service;
    TempDir user;
    CloudFixture fixture;
    std::string settings;
    CQtNotifyCenter center;
    std::unique_ptr<CWorkSpace> workspace;
    FakeHost host;
    QWidget window;
    QTreeWidget* tree = nullptr;
    std::unique_ptr<CCloudEffectListTreeViewAdapter> adapter;
};

}  // namespace

TEST_F(CloudTreeTest, ShowsCategoriesByExactNameWithAmpersandsVisible) {
    FetchAndFill();
    ASSERT_EQ(tree->topLevelItemCount(), 2);  // "R&B" and "r&b" differ in letter case
    EXPECT_EQ(Text(Category(0)), QStringLiteral("R&B [2]"));
    EXPECT_EQ(Text(Category(1)), QStringLiteral("r&b [1]"));
    EXPECT_EQ(Text(Leaf(0, 0)), QStringLiteral("A&B"));
    EXPECT_EQ(Leaf(0, 0)->GetName(), u"A&&B");  // doubled in storage
    EXPECT_TRUE(adapter->ItemOf(Category(0))->isExpanded());
    EXPECT_FALSE(adapter->ToggleRect(Category(1)).isEmpty());
    EXPECT_TRUE(adapter->ToggleRect(Leaf(0, 0)).isEmpty());
    // A leaf that is not downloaded is white.
    EXPECT_EQ(Colour(Leaf(0, 0)), QStringLiteral("#ffffff"));
    // NodeAt takes viewport coordinates, which OnName supplies directly.
    EXPECT_EQ(adapter->NodeAt(OnName(Leaf(0, 1))), Leaf(0, 1));

    // Filling again adds to the existing categories; the same name lands in the same node.
    adapter->Fill(CCloudEffectListTreeViewAdapter::kSourceCloud);
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    // Each fill adds R&B's two effects again: 2 + 2 = 4.
    EXPECT_EQ(Text(Category(0)), QStringLiteral("R&B [4]"));
}

// Under the program's theme a category shows a folder, open while it is unfolded and closed
// while it is folded, by its toggle or a double-click; never a plain white square.
TEST_F(CloudTreeTest, CategoriesShowAFolderThatFollowsTheirFolding) {
    ASSERT_TRUE(ApplyProgramTheme(window));
    FetchAndFill();
    CTreeData* rb = Category(0);
    const auto look = [&](const CTreeData* category) {
        return LookAt(adapter->ToggleRect(category));
    };

    const ItemLook open = look(rb);
    // A click at the centre of the toggle folds the category, and its leaves then have empty rows.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, adapter->ToggleRect(rb).center());
    ASSERT_FALSE(adapter->ItemOf(rb)->isExpanded());
    EXPECT_TRUE(Row(Leaf(0, 0)).isEmpty());  // folded away
    const ItemLook closed = look(rb);
    EXPECT_TRUE(open.ShowsAPicture()) << open.inked << " inked, " << open.white << " white";
    EXPECT_TRUE(closed.ShowsAPicture()) << closed.inked << " inked, " << closed.white << " white";
    // Both states must show a picture, and the two pictures must differ.
    EXPECT_NE(open.image, closed.image);

    // A double-click on a category toggles it just as its toggle does; the second one folds it
    // again.
    adapter->OnDoubleClick(rb, At(rb));
    ASSERT_TRUE(adapter->ItemOf(rb)->isExpanded());
    EXPECT_EQ(look(rb).image, open.image);
    adapter->OnDoubleClick(rb, At(rb));
    EXPECT_EQ(look(rb).image, closed.image);
}

TEST_F(CloudTreeTest, DoubleClickDownloadsThenUsesAndADeletedFileTurnsWhiteAgain) {
    FetchAndFill();
    CTreeData* a = Leaf(0, 0);
    const std::string local = adapter->LocalPath(a);
    bool onUiThread = false;
    const int token = center.Subscribe(
        EventCommonThreadFinishEvent::kId, EventCommonThreadFinishEvent::kName,
        [&](EventArgs&) { onUiThread = QThread::currentThread() == qApp->thread(); });
    // A double-click on a leaf that is not downloaded starts exactly one download.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, OnName(a));
    EXPECT_EQ(adapter->RunningDownloads(), 1u);
    EXPECT_TRUE(host.calls.isEmpty());  // nothing is used before the file is there
    ASSERT_TRUE(WaitDownloads());
    center.Unsubscribe(token);
    EXPECT_TRUE(onUiThread);
    ASSERT_EQ(host.calls,
              QStringList{QStringLiteral("apply A&B %1").arg(QString::fromStdString(local))});
    // The host's tip anchor x equals half the row's width.
    EXPECT_EQ(host.anchor.x(), Row(a).width() / 2);
    EXPECT_TRUE(fs::exists(local));
    // Downloaded and not the current effect, so it is grey.
    EXPECT_EQ(Colour(a), QStringLiteral("#808080"));
    ASSERT_EQ(workspace->DownloadedEffects().size(), 1u);
    // One download is recorded both in the workspace list and in the settings count, and the
    // record's URL field holds the local path.
    EXPECT_EQ(CIniFile(settings).GetInt("DownloadEffect", "count", 0), 1);
    EXPECT_EQ(cloud_effect::Url(workspace->DownloadedEffects()[0]),
              QString::fromStdString(local).toStdU16String());

    // Used again at once, without a download.
    host.calls.clear();
    adapter->OnDoubleClick(a, At(a));
    EXPECT_EQ(adapter->RunningDownloads(), 0u);
    EXPECT_EQ(host.calls.size(), 1);

    // Redraw drops the cached disk states, so the deleted file reads as not downloaded and the row
    // turns white.
    fs::remove(local);
    adapter->Redraw();
    EXPECT_EQ(Colour(a), QStringLiteral("#ffffff"));
    host.calls.clear();
    adapter->OnDoubleClick(a, At(a));
    EXPECT_EQ(adapter->RunningDownloads(), 1u);
    ASSERT_TRUE(WaitDownloads());
    EXPECT_EQ(host.calls.size(), 1);
    EXPECT_TRUE(fs::exists(local));

    // A refused use names the effect.
    host.result = 0;
    adapter->OnDoubleClick(a, At(a));
    // The tip text starts with the effect's shown name, "A&B", not the stored "A&&B".
    EXPECT_EQ(CTipWindow::CurrentText(), QStringLiteral("A&B音效使用失败!"));
}

TEST_F(CloudTreeTest, FailedDownloadKeepsThePendingSlotForTheNextDownload) {
    FetchAndFill();
    CTreeData* a = Leaf(0, 0);
    CTreeData* b = Leaf(0, 1);
    ASSERT_TRUE(fixture.SetFault("status404"));
    // kCmdSlot1 + 1 is 201, so the pending slot becomes 2.
    adapter->RunCommand(a, CCloudEffectListTreeViewAdapter::kCmdSlot1 + 1);  // "自定义Ⅱ"
    ASSERT_TRUE(WaitDownloads());
    EXPECT_EQ(CTipWindow::CurrentText(), QStringLiteral("A&B音效下载失败"));
    EXPECT_TRUE(host.calls.isEmpty());
    // The failed download leaves slot 2 pending; no file is written and nothing is stored.
    EXPECT_EQ(adapter->PendingSlot(), 2);
    EXPECT_FALSE(fs::exists(adapter->LocalPath(a)));
    EXPECT_TRUE(workspace->DownloadedEffects().empty());

    ASSERT_TRUE(fixture.SetFault("clear"));
    // Once b's download succeeds, the still pending slot 2 is applied to b (a store, not an
    // apply), and the pending slot is cleared.
    adapter->OnDoubleClick(b, At(b));
    ASSERT_TRUE(WaitDownloads());
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_TRUE(host.calls[0].startsWith(QStringLiteral("store 2 b ")))
        << host.calls[0].toStdString();
    EXPECT_EQ(adapter->PendingSlot(), -1);

    // A download that is not the pending one ends silently.
    host.calls.clear();
    adapter->RunCommand(a, CCloudEffectListTreeViewAdapter::kCmdDownload);
    // The category becomes the leaf last acted on, so a's download completes with its file on disk
    // but no call to the host.
    adapter->OnDoubleClick(Category(1), At(Category(1)));  // the pending leaf moves on
    ASSERT_TRUE(WaitDownloads());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(adapter->IsDownloaded(a));
}

TEST_F(CloudTreeTest, MenusAndRefresh) {
    FetchAndFill();
    CTreeData* a = Leaf(0, 0);
    using A = CCloudEffectListTreeViewAdapter;
    // A right-click on a row opens that row's menu.
    std::vector<int> shown;
    adapter->SetMenuRunner([&](QMenu& menu, const QPoint&) {
        shown = Commands(menu);
        return 0;
    });
    // The event carries both the viewport position and the global position, as a real right-click
    // does.
    QContextMenuEvent click(QContextMenuEvent::Mouse, OnName(a), At(a));
    QApplication::sendEvent(tree->viewport(), &click);
    EXPECT_EQ(shown, Commands(*adapter->BuildMenu(a)));

    auto menu = adapter->BuildMenu(a);
    EXPECT_EQ(Commands(*menu), (std::vector<int>{A::kCmdRefresh, A::kCmdDownload, A::kCmdSaveToCard,
                                                 200, 201, 202}));
    EXPECT_EQ(menu->actions()[0]->property("hoverTextColor").toString(), QStringLiteral("#ffffff"));
    // A category and empty space both get only Refresh.
    EXPECT_EQ(Commands(*adapter->BuildMenu(Category(0))), std::vector<int>{A::kCmdRefresh});
    EXPECT_EQ(Commands(*adapter->BuildMenu(nullptr)), std::vector<int>{A::kCmdRefresh});

    adapter->RunCommand(a, A::kCmdSlot1);  // downloads, then stores into slot 1
    ASSERT_TRUE(WaitDownloads());
    ASSERT_EQ(host.calls.size(), 1);
    EXPECT_TRUE(host.calls[0].startsWith(QStringLiteral("store 1 A&B ")));
    // Once the effect is downloaded, the download command drops out of its menu.
    EXPECT_EQ(Commands(*adapter->BuildMenu(a)),
              (std::vector<int>{A::kCmdRefresh, A::kCmdSaveToCard, 200, 201, 202}));

    // Refresh while a download runs: the tree empties, the page fetches again, and the
    // download's end finds its leaf gone without harm.
    host.calls.clear();
    adapter->SetMenuRunner([](QMenu&, const QPoint&) { return A::kCmdRefresh; });
    adapter->RunCommand(Leaf(1, 0), A::kCmdDownload);
    adapter->OnContextMenu(nullptr, QPoint(5, 5));
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(adapter->Root().Children().empty());
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("refetch")});
    ASSERT_TRUE(WaitDownloads());
    EXPECT_EQ(workspace->DownloadedEffects().size(), 2u);  // still remembered

    // The downloaded list stands in when the service cannot be reached.
    adapter->Fill(A::kSourceDownloaded);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(Colour(Leaf(0, 0)), QStringLiteral("#808080"));
    // The path is upper-cased to show that matching ignores letter case.
    adapter->MarkCurrent(QString::fromStdString(adapter->LocalPath(Leaf(1, 0))).toUpper());
    EXPECT_EQ(Leaf(1, 0)->marked, 1);
    EXPECT_EQ(Colour(Leaf(1, 0)), QStringLiteral("#ffffff"));  // marked: not grey
    const QRect current = Row(Leaf(1, 0));
    EXPECT_EQ(tree->viewport()->grab().toImage().pixelColor(current.right() - 2, current.top() + 2),
              QColor(0x21, 0xb8, 0xbc));  // its row lit in the accent colour
    host.calls.clear();
    adapter->OnDoubleClick(Leaf(1, 0), At(Leaf(1, 0)));  // the current effect: nothing
    EXPECT_TRUE(host.calls.isEmpty());
}
