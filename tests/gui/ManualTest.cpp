// The HTML manual beside the program: it names every command of the main
// window's menus, and every picture it shows was drawn by the renderer.
#include "app/Tessel_5Dlg.h"
#include "sim/SimBank.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

QString manualFolder() {
    return QString::fromStdString(test::BinDir()) + "/help";
}

QString manualText() {
    QFile file(manualFolder() + "/Tessel.html");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

// "&File" -> "File", "Load From..." -> "Load From", "Input/Output" stays; '&' as the manual writes it.
QString asInManual(QString text) {
    text.remove('&');
    text.remove("...");
    return text.trimmed();
}

void collect(const QMenu* menu, QStringList& out) {
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        out << asInManual(a->text());
        if (a->menu()) collect(a->menu(), out);
    }
}

} // namespace

TEST(Manual, NamesEveryMenuCommand) {
    test::TempDataHome home;
    test::ScriptedOperator op;
    sim::SimBank::Process().Reset();
    CTessel_5Dlg w;
    w.SetOperator(&op);
    w.SetPortChooser([](CTessel_5Dlg&) { return test::SimulatedPort(0); });
    ASSERT_TRUE(w.OnInitDialog());
    QStringList commands;
    for (const QAction* a : w.menuBar()->actions())
        if (a->menu()) collect(a->menu(), commands);
    ASSERT_FALSE(commands.isEmpty());

    const QString manual = manualText();
    static const QRegularExpression baudRate("^[0-9]+$"); // the rates are given as a range
    for (const QString& command : commands) {
        if (baudRate.match(command).hasMatch()) continue;
        EXPECT_TRUE(manual.contains(command))
            << "the manual does not name the menu command " << command.toStdString();
    }
}

TEST(Manual, EveryPictureExists) {
    const QString manual = manualText();
    static const QRegularExpression picture("<img src=\"([^\"]+)\"");
    int pictures = 0;
    for (auto it = picture.globalMatch(manual); it.hasNext(); ++pictures) {
        const QString path = manualFolder() + '/' + it.next().captured(1);
        EXPECT_TRUE(QFileInfo::exists(path))
            << "the manual shows a picture the renderer did not draw: " << path.toStdString();
    }
    EXPECT_GT(pictures, 0);
}
