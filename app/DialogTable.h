// The option dialogs of the main window, in creation order. A dialog whose
// `create` is empty is not built yet and stays absent.
#pragma once

#include "dialogs/OptionDialog.h"
#include "model/Catalogue.h"

#include <functional>
#include <memory>
#include <span>

namespace tessel {

using DialogFactory = std::function<std::unique_ptr<COptionDialog>(const DialogEnv&, QWidget* parent)>;

struct OptionDialogRow {
    DialogId id;          // listener slot in the catalogue
    const char* caption;  // button caption and view item
    const char* iconFile; // button icon
    const char* shownKey; // "LastConfig" key: shown flag
    const char* posKey;   // "LastConfig" key: placement "attached left top"
    int buttonId;         // main window button
    int viewCommand;      // View menu command
    bool sdi;             // also created for the SDI series
    const char* initText; // wait indicator text while it is refreshed
    DialogFactory create;
};

// The table; each dialog adds its factory here.
std::span<const OptionDialogRow> OptionDialogRows();

} // namespace tessel
