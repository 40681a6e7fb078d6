// The Select Port window on real links over simulated cameras (offscreen): the
// rows it shows for the simulated camera's library, a broken library and a
// camera on a pseudo-terminal, then OK. The window is saved as
// <build>/screenshots/port_selector.png for review.
#include "tests/ports/SimPorts.h"

#include "ports/LinkProbe.h"
#include "ports/PortSelector.h"
#include "ports/PortSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

TEST(PortSelectorOnSimulatedCameras, ListsAndTakesTheRealPortsAndIsRendered) {
    SimPorts sim;
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    ASSERT_TRUE(sim.AddLibrary("libclsersim.so", "ports = 4\nin-use = 3"));
    ASSERT_TRUE(sim.AddBrokenLibrary("libclserbroken.so"));
    const std::string pty = sim.StartTtyCamera({"--model", "color"});
    ASSERT_FALSE(pty.empty()) << sim.Error();

    CPortSelector selector(ports::LinkProbeFactory({sim.Document(), true, &sim.Op()}), sim.Op());
    selector.SetSettingsSource([&] {
        ports::ScanSettings s;
        s.libraries = ports::FindSerialLibraries({sim.LibraryFolder()});
        s.serialPorts = {pty};
        return s;
    });
    QSignalSpy finished(&selector, &CPortSelector::scanFinished);
    selector.show();
    ASSERT_TRUE(finished.wait(60000));

    auto* list = selector.findChild<QTreeWidget*>("portList");
    ASSERT_EQ(list->topLevelItemCount(), 6);
    const auto text = [&](int row, int column) {
        return list->topLevelItem(row)->text(column).toStdString();
    };
    EXPECT_EQ(text(0, 0), "-51"); // libclserbroken.so comes first by name
    EXPECT_EQ(text(0, 2), "Error");
    EXPECT_EQ(text(4, 0), "03");
    EXPECT_EQ(text(4, 2), "PortInUse");
    EXPECT_EQ(text(5, 0), pty);
    for (int row : {1, 2, 3, 5}) EXPECT_FALSE(text(row, 2).empty()) << row;

    const QString folder = QDir::cleanPath(QString::fromStdString(BinDir()) + "/../screenshots");
    QDir().mkpath(folder);
    QCoreApplication::processEvents(); // the lay-out that follows the last status text
    EXPECT_TRUE(selector.grab().save(folder + "/port_selector.png"));

    selector.SelectRow(2);
    selector.accept();
    EXPECT_EQ(selector.result(), QDialog::Accepted);
    EXPECT_EQ(selector.Choice().portName, sim.LibraryFolder() + "/libclsersim.so");
    EXPECT_EQ(selector.Choice().portIndex, 1);
}

} // namespace
} // namespace tessel::test
