// The "Select Port" window: lists the ports of every serial library and serial
// device with the camera found on each, while the scan runs, and hands the
// operator's choice to the caller. The scan itself is ports::PortScanner; this
// window steps it from a zero timer (one probe per step, so rows appear as they
// are found and the window stays responsive), shows them and forwards OK.
#pragma once

#include "ports/PortScan.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessel {

class Operator;

class CPortSelector : public QDialog {
    Q_OBJECT
public:
    using SettingsSource = std::function<ports::ScanSettings()>;

    // `factory` makes the temporary links the scan and OK probe with; `op`
    // receives the window's own messages.
    CPortSelector(ports::ProbeFactory factory, Operator& op, QWidget* parent = nullptr);
    ~CPortSelector() override;

    // The caller presets the result (port index kNoChoice); after OK it holds the choice.
    void SetChoice(const ports::PortChoice& preset) { m_choice = preset; }
    const ports::PortChoice& Choice() const { return m_choice; }

    // Where each scan takes its settings from (ports::CurrentScanSettings by default).
    void SetSettingsSource(SettingsSource source) { m_settingsSource = std::move(source); }

    // Starts a new scan; one starts by itself each time the window is shown for a run.
    void Rescan();
    bool IsScanning() const { return static_cast<bool>(m_scanner); }
    // The rows listed so far, in list order.
    const std::vector<ports::PortRow>& Rows() const { return m_rows; }
    // The selected row's number, or -1.
    int SelectedRow() const;
    void SelectRow(int row);

signals:
    void scanFinished();

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Pending { None, Accept, Reject, Rescan };

    void startScan();
    void scanStep();
    void endScan();
    void stopScan();
    void addRow(const ports::PortRow& row);
    void clearRows();
    void fitColumns();
    void updateButtons();
    void advanceBar();
    void keepAlive();
    bool deferred(Pending action);

    ports::ProbeFactory m_factory;
    Operator& m_operator;
    SettingsSource m_settingsSource;
    ports::PortChoice m_choice;

    QTreeWidget* m_list;
    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_rescan;
    QPushButton* m_ok;

    std::vector<ports::PortRow> m_rows;
    std::unique_ptr<ports::PortScanner> m_scanner;
    QTimer m_stepTimer;
    QElapsedTimer m_lastPaint;
    int m_barStep = 4;
    int m_verbosity = 0;
    bool m_started = false;
    bool m_inStep = false;
    Pending m_pending = Pending::None;
};

} // namespace tessel
