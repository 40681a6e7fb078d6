// The "Defect Pixel Map" window: reads the dead or hot pixel map back from the
// camera (ReadPixelMap), lists the pixels and saves them as a map file.
#pragma once

#include "base/Operator.h"
#include "link/CameraLink.h"
#include "transfer/FlashAccess.h"
#include "transfer/PixelMapReader.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace tessel {

class CDlgDPM : public QDialog {
    Q_OBJECT
public:
    CDlgDPM(CCameraLink& link, Operator& op, QWidget* parent = nullptr);

    void SetHooks(flash::Hooks hooks) { m_hooks = std::move(hooks); }
    // Reads the map of the selected kind (dead pixels at first) and lists it.
    void OnInitDialog();

    // The radio buttons and "Save To File" (also what tests press).
    void SelectKind(PixelMapKind kind);
    void OnSaveToFile();

    PixelMapKind Kind() const { return m_kind; }
    const PixelMapRead& LastRead() const { return m_read; }
    QTreeWidget* List() const { return m_list; }
    QRadioButton* DeadButton() const { return m_dead; }
    QRadioButton* HotButton() const { return m_hot; }
    QPushButton* SaveButton() const { return m_save; }
    QLabel* StatusLabel() const { return m_status; }

private:
    void readMap();
    void refresh();

    CCameraLink& m_link;
    Operator& m_op;
    flash::Hooks m_hooks;
    PixelMapKind m_kind = PixelMapKind::Dead;
    PixelMapRead m_read;

    QRadioButton* m_dead = nullptr;
    QRadioButton* m_hot = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace tessel
