// The upgrade dialog on the offscreen platform, driven through its phases against the virtual
// card and the local cloud service.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppPaths.h"
#include "ChildProcess.h"
#include "CloudFixture.h"
#include "DeviceManager.h"
#include "DlgUpgradeFirmware.h"
#include "FrameDefs.h"
#include "HidDeviceBuilder.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "QvAudioProtocol.h"
#include "SessionWatcher.h"

namespace fs = std::filesystem;

// Called once per suite from SetUpTestSuite, before any dialog is built.
void InitProgramResources();  // app/MainApp.cpp

namespace {

using Dialog = CDlgUpgradeFirmware;

// Stands in for a card that can take firmware: 56 bytes at a time, every attempt succeeds.
class InProcessWriter : public firmware::IFirmwareWriter {
  public:
    // Leaves the reason untouched and says yes, so WriteFirmware goes past its writer check into
    // the step loop.
    bool CanWrite(std::string&) override { return true; }
    bool WriteImage(const firmware::FirmwareStep& step, int, const Progress& progress,
                    const std::atomic<bool>&) override {
        // Reports the image size as the range, then positions in steps of 56 clamped to the size:
        // a 130-byte image gives 56, 112, 130; an empty one gives a range of 0 and no position,
        // yet still counts as written.
        const int64_t size = static_cast<int64_t>(step.image.size());
        progress(firmware::kProgressRange, size);
        for (int64_t done = 0; done < size;) {
            done = std::min<int64_t>(done + 56, size);
            progress(firmware::kProgressPosition, done);
        }
        // Counts successful WriteImage calls; since every call succeeds, no step is retried and
        // this equals the number of steps written.
        ++written;
        return true;
    }
    int written = 0;
};

class UpgradeDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitProgramResources(); }
    // The environment is set before the settings file is created, so the virtual cards, the data
    // folder (where the backup is expected) and the package's temporary folder all lie under the
    // test's own folder.
    void SetUp() override {
        LW52_REQUIRE_CLOUD_FIXTURE();
        ASSERT_TRUE(cloud.Start(""));
        setenv("LW52_VHID_DIR", (dir.Path() + "/vhid").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.Path() + "/data").c_str(), 1);
        setenv("TMPDIR", dir.Path().c_str(), 1);
        ASSERT_TRUE(CIniFile::CreateUtf16File(app_paths::SettingsPath()));
        ASSERT_TRUE(builder.Init(&protocol));
        // Each message box is recorded and answered with the current value of answer, so a test
        // sets answer before the click that shows the box.
        msgbox::SetResponder([this](const msgbox::Shown& shown) {
            boxes.push_back(shown);
            return answer;
        });
    }
    void TearDown() override {
        // The dialog goes first, so its worker has ended and its package is removed while the card
        // is still attached.
        dialog.reset();
        builder.GetDeviceManager()->DetachDevice();
        msgbox::SetResponder(nullptr);
        unsetenv("TMPDIR");
    }
    // A card with hardware 1.0 and firmware 1.1 (the package offers 1.2), attached.
    void PlugCard(const char* firmwareVersion = "0x11") {
        // hw 0x10 is shown as 1.0; the firmware argument 0x11 as 1.1, and 0x12 as 1.2.
        ASSERT_TRUE(card.Start(LW52_EMULATOR_PATH, {"--dir", dir.Path() + "/vhid", "--hw", "0x10",
                                                    "--fw", firmwareVersion}));
        // The device search only runs once the emulator reports it is listening; otherwise
        // FindDevices could find nothing.
        ASSERT_NE(card.WaitForLine("listening on", 10000), "");
        ASSERT_EQ(builder.FindDevices(lw52::kProductId61), 1);
        ASSERT_TRUE(builder.OpenFirstFound());
    }
    void Open(std::unique_ptr<firmware::IFirmwareWriter> writer = nullptr) {
        Dialog::Services services;
        // A null writer leaves the dialog's default writer in place.
        services.writer = std::move(writer);
        // Zero start, step and retry pauses keep the write phase quick.
        services.timings = {0, 0, 0};
        // Every hold and release is recorded in order and passed on to holdTo when one is set.
        services.holdSleep = [this](bool on) {
            holds.push_back(on);
            if (holdTo) holdTo(on);
        };
        dialog = std::make_unique<Dialog>(&protocol, std::move(services), nullptr);
        dialog->show();
    }
    // Sends one console command to the first emulator and returns the line it answers; the tests
    // expect "ok".
    std::string Console(const std::string& line) {
        card.WriteLine(line);
        std::string reply;
        card.ReadLine(reply, 10000);
        return reply;
    }
    QLabel* Label(const char* name) { return dialog->findChild<QLabel*>(name); }
    QAbstractButton* Button(const char* name) { return dialog->findChild<QAbstractButton*>(name); }
    std::string Message() { return Label("txt_msg")->text().toStdString(); }
    // An error is recognised by the red component in the message label's style sheet.
    bool Red() { return Label("txt_msg")->styleSheet().contains("200, 0, 0"); }
    // Waits until "重试" or "立即升级" is offered, or the upgrade finished.
    bool WaitForOffer(int ms = 15000) {
        return QTest::qWaitFor(
            [&] {
                // kFinished is included because a completed upgrade shows neither button.
                return Button("btn_retry")->isVisible() || Button("btn_upgrade")->isVisible() ||
                       dialog->CurrentPhase() == Dialog::kFinished;
            },
            ms);
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

    TempDir dir;
    CloudFixture cloud;
    ChildProcess card;
    CQvAudioProtocol protocol;
    CHidDeviceBuilder builder;
    std::unique_ptr<Dialog> dialog;
    // The login manager's stand-in on a bus of our own, and a watcher on it; null (the test
    // goes on without) when dbus-daemon is not installed.
    std::unique_ptr<CSessionWatcher> StartLoginManager(ChildProcess& bus, ChildProcess& logind) {
        const char* daemon = "/usr/bin/dbus-daemon";
        if (access(daemon, X_OK) != 0) return nullptr;
        std::string address;
        EXPECT_TRUE(bus.Start(daemon, {"--session", "--nofork", "--print-address"}) &&
                    bus.ReadLine(address, 10000));
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        EXPECT_TRUE(logind.Start(LW52_LOGIND_STANDIN_PATH, {}) &&
                    !logind.WaitForLine("ready", 10000).empty());
        auto watcher = std::make_unique<CSessionWatcher>();
        watcher->Start();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        EXPECT_TRUE(watcher->OnSystemBus());
        return watcher;
    }

    // OK by default, so a confirmation goes ahead unless a test sets Cancel.
    int answer = msgbox::kIdOk;
    std::function<void(bool)> holdTo;
    std::vector<msgbox::Shown> boxes;
    std::vector<bool> holds;
};

TEST_F(UpgradeDialogTest, ChecksDownloadsOffersAndEndsTheWriteWithTheHonestText) {
    PlugCard();
    Open();
    ASSERT_TRUE(WaitForOffer()) << Message();
    EXPECT_EQ(dialog->CurrentPhase(), Dialog::kPackageReady);
    EXPECT_EQ(
        Message(),
        "当前固件版本：1.1\n当前硬件版本：1.0\n最新固件版本：1.2\n\n点击“立即升级”按钮开始升级");
    EXPECT_FALSE(Red());
    EXPECT_TRUE(Button("btn_upgrade")->isVisible());
    EXPECT_FALSE(Label("txt_currentaction")->isVisible());
    EXPECT_FALSE(dialog->findChild<QProgressBar*>("progress")->isVisible());
    // The package lies in a folder of the dialog's own (0700) in the temporary folder.
    std::string package;
    // The folder name ends in random characters from mkdtemp, so it is found by its prefix.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().starts_with("lw52-firmware-"))
            package = entry.path().string() + "/QvLW52_FirmWare.zip";
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(access(package.c_str(), F_OK), 0);
    struct stat folder {};
    ASSERT_EQ(stat(std::filesystem::path(package).parent_path().c_str(), &folder), 0);
    // Only the owner may enter the folder, so another user cannot place a file where the package
    // goes.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // Cancelling the notes leaves the offer as it was.
    answer = msgbox::kIdCancel;
    Click("btn_upgrade");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "注意事项");
    EXPECT_TRUE(boxes[0].text.startsWith("1.升级固件有损坏设备的风险,请慎重升级。"));
    EXPECT_EQ(dialog->CurrentPhase(), Dialog::kPackageReady);
    EXPECT_TRUE(Button("btn_upgrade")->isVisible());
    EXPECT_TRUE(holds.empty());

    // Confirmed: the settings are kept, the system may not sleep, and the card's writer says
    // that it cannot write.
    answer = msgbox::kIdOk;
    ChildProcess bus, logind;
    std::unique_ptr<CSessionWatcher> watcher = StartLoginManager(bus, logind);
    // With no dbus-daemon installed, only the recorded holds are checked.
    if (watcher) holdTo = [&](bool on) { watcher->HoldForFirmware(on); };
    Click("btn_upgrade");
    ASSERT_TRUE(WaitForOffer()) << Message();
    EXPECT_EQ(Message(), firmware::CCardFirmwareWriter::kCannotWriteText);
    EXPECT_TRUE(Red());
    EXPECT_EQ(dialog->CurrentPhase(), Dialog::kWriting);
    EXPECT_FALSE(dialog->UpgradeCompleted());
    // The lock is taken for the write phase and given back when it fails.
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    if (watcher) {
        EXPECT_NE(logind.WaitForLine("inhibit sleep:shutdown block", 5000), "");
        EXPECT_NE(logind.WaitForLine("released sleep:shutdown", 5000), "");
        EXPECT_FALSE(watcher->FirmwareLockHeld());
        holdTo = nullptr;
    }
    // The settings copy is made in the data folder before the writer is asked anything.
    ASSERT_FALSE(dialog->BackupPath().empty());
    EXPECT_TRUE(fs::exists(dialog->BackupPath()));
    EXPECT_EQ(fs::path(dialog->BackupPath()).parent_path(), fs::path(dir.Path() + "/data/QvLW52"));

    // Retry repeats the write phase, with the same answer, and keeps the one backup.
    Click("btn_retry");
    ASSERT_TRUE(WaitForOffer()) << Message();
    EXPECT_EQ(Message(), firmware::CCardFirmwareWriter::kCannotWriteText);
    // Only files with the backup prefix are counted; a repeated write phase must not add a second
    // copy.
    size_t backups = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path() + "/data/QvLW52"))
        backups += entry.path().filename().string().starts_with("QvH31ConfigData-before-firmware");
    EXPECT_EQ(backups, 1u);

    dialog.reset();
    // Destroying the dialog removes both the package and the folder made for it.
    EXPECT_NE(access(package.c_str(), F_OK), 0) << "the package goes with the dialog";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(package).parent_path()));
}

TEST_F(UpgradeDialogTest, NoCardFirstThenRetryAfterItIsPlugged) {
    Open();
    ASSERT_TRUE(WaitForOffer());
    EXPECT_EQ(Message(), "未连接设备，请先连接设备");
    EXPECT_TRUE(Red());
    // Without a card the dialog stops in the first phase, so Retry checks the card again.
    EXPECT_EQ(dialog->CurrentPhase(), Dialog::kCheckingCard);

    PlugCard();
    Click("btn_retry");
    ASSERT_TRUE(WaitForOffer()) << Message();
    EXPECT_EQ(dialog->CurrentPhase(), Dialog::kPackageReady);
    EXPECT_TRUE(Button("btn_upgrade")->isVisible());
}

TEST_F(UpgradeDialogTest, ACardWithTheNewestFirmwareIsNotOfferedAnUpgrade) {
    PlugCard("0x12");
    Open();
    // With nothing to offer, no button becomes visible and the phase never reaches kFinished, so
    // WaitForOffer would time out; the phase itself is awaited instead.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog->CurrentPhase() == Dialog::kPackageReady; }, 15000));
    EXPECT_EQ(Message(),
              "当前固件版本：1.2                  "
              "当前硬件版本：1.0\n最新固件版本：1.2\n\n固件已经是最新");
    EXPECT_FALSE(Button("btn_upgrade")->isVisible());
    EXPECT_FALSE(Button("btn_retry")->isVisible());
}

TEST_F(UpgradeDialogTest, AFailedPhaseIsRepeatedByRetry) {
    PlugCard();
    const struct {
        const char* fault;
        const char* text;
        int phase;
    } cases[] = {
        {"status500", "获取服务器上的信息失败", Dialog::kAskingServer},
        {"shortpackage", "打开压缩文件失败", Dialog::kUnpacking},
        {"nopackage", "下载固件失败！", Dialog::kDownloading},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault names select how the local cloud service misbehaves; each case opens a fresh
        // dialog and destroys it at the end of the loop.
        ASSERT_TRUE(cloud.SetFault(c.fault));
        Open();
        ASSERT_TRUE(WaitForOffer());
        EXPECT_EQ(Message(), c.text);
        EXPECT_TRUE(Red());
        EXPECT_EQ(dialog->CurrentPhase(), c.phase);
        EXPECT_FALSE(Button("btn_upgrade")->isVisible());

        // The fault is cleared before Retry, so the repeated phase meets a working service.
        ASSERT_TRUE(cloud.SetFault("clear"));
        Click("btn_retry");
        // "nopackage" names the missing package in the answer, which a retry of the download
        // asks for again: it fails the same way until the dialog is opened anew.
        ASSERT_TRUE(WaitForOffer()) << Message();
        if (std::string(c.fault) == "nopackage") {
            EXPECT_EQ(dialog->CurrentPhase(), Dialog::kDownloading);
        } else {
            EXPECT_EQ(dialog->CurrentPhase(), Dialog::kPackageReady) << Message();
            EXPECT_TRUE(Button("btn_upgrade")->isVisible());
        }
        dialog.reset();
    }
}

TEST_F(UpgradeDialogTest, TheWriteChecksTheCardAgainAndAWriterThatCanWriteFinishes) {
    PlugCard();
    auto writer = std::make_unique<InProcessWriter>();
    InProcessWriter* inProcess = writer.get();
    Open(std::move(writer));
    ASSERT_TRUE(WaitForOffer());
    ASSERT_TRUE(Button("btn_upgrade")->isVisible()) << Message();

    // Another card swapped in after the versions were shown.
    ASSERT_EQ(Console("versions 0x10 0x10"), "ok");
    Click("btn_upgrade");
    ASSERT_TRUE(WaitForOffer());
    EXPECT_EQ(Message(),
              "当前设备的版本不同于之前检测到的设备，无法升级。请稍后再重新打开固件升级界面重新升级"
              "。      ");
    // Restoring 1.1 lets the later attempts get past the version check.
    ASSERT_EQ(Console("versions 0x10 0x11"), "ok");

    // A second card on the computer.
    ChildProcess second;
    // A second emulator in the same folder, under its own instance name, makes two cards visible
    // to the card count.
    ASSERT_TRUE(
        second.Start(LW52_EMULATOR_PATH, {"--dir", dir.Path() + "/vhid", "--instance", "emu1"}));
    ASSERT_NE(second.WaitForLine("listening on", 10000), "");
    Click("btn_retry");
    ASSERT_TRUE(WaitForOffer());
    EXPECT_EQ(Message(), firmware::kTwoCardsText);
    // The two-card check comes before the writer, so nothing was written.
    EXPECT_EQ(inProcess->written, 0);
    second.Stop();

    Click("btn_retry");
    ASSERT_TRUE(WaitForOffer());
    EXPECT_EQ(Message(), "升级完成，请拔掉声卡设备的USB，然后重新插上USB，重启声卡设备。");
    EXPECT_FALSE(Red());
    EXPECT_EQ(Label("txt_msg")->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(dialog->CurrentPhase(), Dialog::kFinished);
    EXPECT_TRUE(dialog->UpgradeCompleted());
    // Only one step of the package applies to firmware 1.1, so WriteImage succeeded once.
    EXPECT_EQ(inProcess->written, 1) << "only the step for firmware 1.1";
    EXPECT_FALSE(Button("btn_retry")->isVisible());
    EXPECT_FALSE(Button("btn_upgrade")->isVisible());
}

}  // namespace
