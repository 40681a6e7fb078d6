// The Select Port window over a scripted machine (offscreen): rows while the
// scan runs, preselection, Rescan, OK, double click, Cancel, and a library
// that disappears before OK. Also renders the window for review.
#include "tests/ports/FakeProbe.h"

#include "base/Profile.h"
#include "ports/PortSelector.h"
#include "ports/PortSources.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

using ports::RowKind;

// Each test gets a temporary data home for Profile, a temporary folder holding two empty library
// files, and one scripted device, so rows and remembered choices never carry over from another
// test.
class PortSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateUserFolder();
        // Profile is pointed at the temporary ini, so no SelectedPort is remembered unless a test
        // writes one; the first test relies on that when it expects row 0 to be preselected.
        Profile::SetPath(m_home.IniPath());
        // libclserA.so gets two port entries, and its second has an empty camera name, which the
        // list shows as "none".
        addLibrary("libclserA.so", {0, 2u, {{0, "MONO-CAM", 115200}, {0, "", 57600}}});
        addLibrary("libclserB.so", {0, 1u, {{0, "COLOR-CAM", 38400}}});
        m.devices["/dev/pts/7"] = {0, "TTY-CAM", 9600};
    }

    std::string libPath(const std::string& name) const { return m_libs.path().toStdString() + "/" + name; }
    void addLibrary(const std::string& name, FakeLibrary lib) {
        // The empty file only has to exist, because FindSerialLibraries finds libraries by looking
        // in the folder; everything the library answers comes from the FakeMachine entry stored
        // under the same full path.
        QFile f(QString::fromStdString(libPath(name)));
        // ASSERT_TRUE in a void helper returns only from the helper, so a failed create still
        // leaves the test running, and it then fails on its row checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        m.libraries[libPath(name)] = std::move(lib);
    }

    // A selector that scans the libraries now in the temporary folder and one device.
    std::unique_ptr<CPortSelector> makeSelector() {
        auto s = std::make_unique<CPortSelector>(m.Factory(), m_operator);
        // The preset is "no choice", so Cancel can be checked to leave portIndex at kNoChoice.
        s->SetChoice({"", ports::kNoChoice, 0});
        // The lambda reads the folder and m_comPorts each time it is called, so a library added or
        // m_comPorts changed after the first scan shows up on the next scan.
        s->SetSettingsSource([this] {
            ports::ScanSettings settings;
            settings.libraries = ports::FindSerialLibraries({m_libs.path().toStdString()});
            settings.serialPorts = {"/dev/pts/7"};
            // With m_comPorts at 0 the /dev/pts/7 row is left out, as the Rescan and empty-list
            // tests expect.
            settings.comPorts = m_comPorts;
            return settings;
        });
        return s;
    }
    static QTreeWidget* list(CPortSelector& s) { return s.findChild<QTreeWidget*>("portList"); }
    static QPushButton* button(CPortSelector& s, const char* name) { return s.findChild<QPushButton*>(name); }
    static bool waitForScan(CPortSelector& s) {
        // A QSignalSpy records only the signals emitted after it is created, so waiting on a scan
        // that has already finished would run out the 5 s timeout and fail.
        if (!s.IsScanning()) return true;
        QSignalSpy finished(&s, &CPortSelector::scanFinished);
        return finished.wait(5000);
    }
    // Each row is reduced to its three column texts (port, library file name, camera) so whole
    // lists can be compared at once.
    static std::vector<QStringList> texts(CPortSelector& s) {
        std::vector<QStringList> rows;
        QTreeWidget* l = list(s);
        for (int r = 0; r < l->topLevelItemCount(); ++r)
            rows.push_back(
                {l->topLevelItem(r)->text(0), l->topLevelItem(r)->text(1), l->topLevelItem(r)->text(2)});
        return rows;
    }

    TempDataHome m_home;
    QTemporaryDir m_libs;
    FakeMachine m;
    ScriptedOperator m_operator;
    int m_comPorts = 1;
};

TEST_F(PortSelectorTest, RowsAppearOneByOneWhileTheScanRuns) {
    auto s = makeSelector();
    QTreeWidget* l = list(*s);
    std::vector<std::pair<int, bool>> inserted; // rows in the list, scanning?
    // Each insertion records the row count and whether the scan was still running at that moment.
    QObject::connect(l->model(), &QAbstractItemModel::rowsInserted,
                     [&] { inserted.emplace_back(l->topLevelItemCount(), s->IsScanning()); });
    s->show();
    ASSERT_TRUE(waitForScan(*s));

    // Four separate insertions, each made while scanning, show that rows are added one by one as
    // probes return rather than all at the end.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}, {4, true}}));
    EXPECT_EQ(texts(*s), (std::vector<QStringList>{{"00", "libclserA.so", "MONO-CAM"},
                                                   {"01", "libclserA.so", "none"},
                                                   {"00", "libclserB.so", "COLOR-CAM"},
                                                   {"/dev/pts/7", "", "TTY-CAM"}}));
    ASSERT_EQ(l->columnCount(), 3);
    QTreeWidgetItem* header = l->headerItem();
    EXPECT_EQ(QStringList({header->text(0), header->text(1), header->text(2)}),
              QStringList({"Port", "Interface DLL", "Camera"}));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(l->topLevelItem(0)->textAlignment(c), int(Qt::AlignCenter));
    EXPECT_GE(l->columnWidth(0), 60);
    EXPECT_GE(l->columnWidth(1), 100);
    // Nothing remembered: the first row is selected and OK can be pressed.
    EXPECT_EQ(s->SelectedRow(), 0);
    EXPECT_TRUE(button(*s, "okButton")->isEnabled());
    // Every probe the factory made has been destroyed once the scan ends, so no link is left open.
    EXPECT_EQ(m.probesAlive, 0);
}

TEST_F(PortSelectorTest, TheRowChosenLastTimeIsPreselected) {
    // The stored form is port, then "|", then the library file name; "00|libclserB.so" matches the
    // third row, index 2.
    Profile::WriteString("Communications", "SelectedPort", "00|libclserB.so");
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    EXPECT_EQ(s->SelectedRow(), 2);
}

TEST_F(PortSelectorTest, RescanRebuildsTheRowsAndKeepsThreeColumns) {
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    addLibrary("libclserC.so", {0, 1u, {{0, "SDI-CAM", 115200}}});
    m_comPorts = 0;
    // Two rescans in a row check that rebuilding the list keeps exactly three columns and does not
    // add to them.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(button(*s, "rescanButton"), Qt::LeftButton);
        EXPECT_TRUE(s->IsScanning());
        ASSERT_TRUE(waitForScan(*s));
    }
    EXPECT_EQ(list(*s)->columnCount(), 3);
    // libclserC.so is found in the folder, and the device row is gone because m_comPorts is now 0.
    EXPECT_EQ(texts(*s), (std::vector<QStringList>{{"00", "libclserA.so", "MONO-CAM"},
                                                   {"01", "libclserA.so", "none"},
                                                   {"00", "libclserB.so", "COLOR-CAM"},
                                                   {"00", "libclserC.so", "SDI-CAM"}}));
}

TEST_F(PortSelectorTest, OkTakesTheSelectedLibraryPortAndRemembersIt) {
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    s->SelectRow(1);
    QTest::mouseClick(button(*s, "okButton"), Qt::LeftButton);
    EXPECT_EQ(s->result(), QDialog::Accepted);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->Choice().portName, libPath("libclserA.so"));
    EXPECT_EQ(s->Choice().portIndex, 1);
    // The baud rate comes from libclserA.so's second port entry, 57600, which belongs to the
    // selected row 1.
    EXPECT_EQ(s->Choice().baudRate, 57600);
    EXPECT_EQ(Profile::GetString("Communications", "SelectedPort", ""), "01|libclserA.so");
    // Closing with OK empties the list as well as hiding the window.
    EXPECT_EQ(list(*s)->topLevelItemCount(), 0);
    EXPECT_EQ(m.probesAlive, 0);
}

TEST_F(PortSelectorTest, DoubleClickOnADeviceRowAccepts) {
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    QTreeWidget* l = list(*s);
    const QRect rect = l->visualItemRect(l->topLevelItem(3));
    // A double click as the platform delivers it: a click, then the second press.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(s->result(), QDialog::Accepted);
    EXPECT_EQ(s->Choice().portName, "/dev/pts/7");
    EXPECT_EQ(s->Choice().portIndex, 0);
}

TEST_F(PortSelectorTest, CancelKeepsThePresetAndClearsTheList) {
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    QTest::mouseClick(s->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    EXPECT_EQ(s->result(), QDialog::Rejected);
    EXPECT_EQ(s->Choice().portIndex, ports::kNoChoice);
    EXPECT_FALSE(s->Choice().IsChoice());
    EXPECT_EQ(list(*s)->topLevelItemCount(), 0);
    // Shown for another run, the window scans again.
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    EXPECT_EQ(list(*s)->topLevelItemCount(), 4);
}

// The operator acts between two probes: the action is posted while the first
// camera is identified and runs once that probe has returned.
TEST_F(PortSelectorTest, CancelWhileScanningStopsTheScanAndReleasesTheLink) {
    auto s = makeSelector();
    m.onIdentify = [&] {
        // The hook removes itself, so only the first Identify posts an action.
        m.onIdentify = nullptr;
        QMetaObject::invokeMethod(
            s.get(), [&] { s->reject(); }, Qt::QueuedConnection);
    };
    QSignalSpy rejected(s.get(), &QDialog::rejected);
    s->show();
    ASSERT_TRUE(rejected.wait(5000));
    EXPECT_FALSE(s->IsScanning());
    EXPECT_EQ(m.Count("Identify"), 1u);
    EXPECT_EQ(m.probesAlive, 0);
    const size_t calls = m.calls.size();
    QTest::qWait(20);
    // Waiting 20 ms without any new machine calls shows that no probe began after the reject.
    EXPECT_EQ(m.calls.size(), calls) << "no probe after Cancel";
}

TEST_F(PortSelectorTest, OkWhileScanningTakesTheSelectedRow) {
    auto s = makeSelector();
    m.onIdentify = [&] {
        m.onIdentify = nullptr;
        QMetaObject::invokeMethod(
            s.get(),
            [&] {
                EXPECT_TRUE(s->IsScanning());
                // The row is selected while the scan is still running, so OK takes a row that is
                // already listed and does not wait for the scan to end.
                s->SelectRow(0);
                s->accept();
            },
            Qt::QueuedConnection);
    };
    QSignalSpy accepted(s.get(), &QDialog::accepted);
    s->show();
    ASSERT_TRUE(accepted.wait(5000));
    EXPECT_EQ(s->Choice().portName, libPath("libclserA.so"));
    EXPECT_EQ(s->Choice().portIndex, 0);
    EXPECT_EQ(m.Count("Identify"), 1u);
    EXPECT_EQ(m.probesAlive, 0);
}

// Cancel asked for while a probe blocks (from a message box's own event loop)
// waits until the probe has returned; the scan does not go on.
TEST_F(PortSelectorTest, CancelDuringAProbeTakesEffectWhenTheProbeReturns) {
    auto s = makeSelector();
    bool scanningDuringCancel = false;
    m.onIdentify = [&] {
        m.onIdentify = nullptr;
        // Here reject is called directly from inside the probe; the line after it records whether
        // the window was still open and scanning at that point, which shows that the cancel is
        // held back until the probe returns.
        s->reject();
        scanningDuringCancel = s->isVisible() && s->IsScanning();
    };
    QSignalSpy rejected(s.get(), &QDialog::rejected);
    s->show();
    ASSERT_TRUE(rejected.wait(5000));
    EXPECT_TRUE(scanningDuringCancel);
    EXPECT_EQ(m.Count("Identify"), 1u);
    EXPECT_EQ(m.probesAlive, 0);
    // The deferred cancel still empties the list.
    EXPECT_EQ(list(*s)->topLevelItemCount(), 0);
}

TEST_F(PortSelectorTest, LibraryRemovedBeforeOkIsReportedAndTheListScannedAgain) {
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    s->SelectRow(2); // libclserB.so port 00
    // The library is deleted after the scan, so only the check made at OK can notice that it is
    // gone.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(libPath("libclserB.so"))));
    QTest::mouseClick(button(*s, "okButton"), Qt::LeftButton);
    // A choice that fails at OK keeps the window open, tells the operator once, and starts a new
    // scan whose rows no longer include libclserB.so.
    EXPECT_TRUE(s->isVisible());
    EXPECT_NE(s->result(), QDialog::Accepted);
    EXPECT_EQ(m_operator.Count("is no longer available"), 1u);
    EXPECT_EQ(s->Choice().portIndex, ports::kNoChoice);
    ASSERT_TRUE(waitForScan(*s));
    EXPECT_EQ(texts(*s), (std::vector<QStringList>{{"00", "libclserA.so", "MONO-CAM"},
                                                   {"01", "libclserA.so", "none"},
                                                   {"/dev/pts/7", "", "TTY-CAM"}}));
}

TEST_F(PortSelectorTest, PortInUseAtOkIsReportedAndNothingIsChosen) {
    // The scan sees the port open normally (0); the result is changed to -10003 before OK, so the
    // failure is found only at accept, and the message quotes that code.
    m.libraries[libPath("libclserB.so")].ports[0].openResult = 0;
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    s->SelectRow(2);
    m.libraries[libPath("libclserB.so")].ports[0].openResult = -10003; // taken since the scan
    s->accept();
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(m_operator.Count("cannot be opened (error -10003)"), 1u);
    EXPECT_EQ(s->Choice().portIndex, ports::kNoChoice);
    ASSERT_TRUE(waitForScan(*s));
    // The rescan started after the refusal shows that port as PortInUse.
    EXPECT_EQ(texts(*s)[2], (QStringList{"00", "libclserB.so", "PortInUse"}));
}

TEST_F(PortSelectorTest, EmptyListLeavesOkDisabledAndTheWindowOpen) {
    // Without the library folder and with m_comPorts at 0 there is nothing to scan, so no row
    // exists and SelectedRow reports -1.
    QDir(m_libs.path()).removeRecursively();
    m_comPorts = 0;
    auto s = makeSelector();
    s->show();
    ASSERT_TRUE(waitForScan(*s));
    EXPECT_EQ(list(*s)->topLevelItemCount(), 0);
    EXPECT_EQ(s->SelectedRow(), -1);
    EXPECT_FALSE(button(*s, "okButton")->isEnabled());
    // accept with no row selected is refused: the window stays open and no choice is made.
    s->accept();
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->Choice().portIndex, ports::kNoChoice);
}

} // namespace
} // namespace tessel::test
