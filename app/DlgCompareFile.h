// The Compare With File window: the parameters whose camera value differs
// from a register file's, with the file's value written back for the chosen
// rows or for all. The comparison is the link's (the command line's verify
// uses the same), the writes go through each parameter's own write path.
#pragma once

#include "link/RegisterCompare.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tessel {

class CCameraLink;

class CDlgCompareFile : public QDialog {
    Q_OBJECT
public:
    CDlgCompareFile(CCameraLink& link, std::string path, QWidget* parent = nullptr);

    // Reads the file and the camera again and fills the table; false when
    // either could not be read (the status line says why).
    bool Refresh();
    // Writes the file's value of the rows (table order) and compares again.
    void ApplyRows(const std::vector<int>& rows);
    void ApplySelected();
    void ApplyAll();

    const std::vector<ParamDifference>& Differences() const { return m_differences; }
    QTableWidget& Table() { return *m_table; }
    QString StatusText() const;
    static constexpr int kNameColumn = 0;
    static constexpr int kCameraColumn = 1;
    static constexpr int kFileColumn = 2;

private:
    void fill();
    void updateButtons();

    CCameraLink& m_link;
    std::string m_path;
    std::vector<ParamDifference> m_differences;
    QString m_failure; // why the last refresh or apply fell short
    QLabel* m_status;
    QTableWidget* m_table;
    QPushButton* m_applySelected;
    QPushButton* m_applyAll;
};

} // namespace tessel
