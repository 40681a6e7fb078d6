/*
 * Holds the option-dialog table. Each of its eleven rows gives a dialog's catalogue id, caption,
 * icon, profile keys, button and View command ids, and whether the SDI series also gets it. A row
 * also gives the wait text shown while the dialog is refreshed, and a factory that builds the
 * dialog class from a DialogEnv and a parent. The main window keeps pointers to these rows in its
 * slots and walks them in this order to create dialogs and to match buttons and menu items. It
 * calls a row's factory only when that dialog does not exist yet.
 */
#include "app/DialogTable.h"
#include "dialogs/DlgAOI_W_sl_2.h"
#include "dialogs/DlgColor.h"
#include "dialogs/DlgExposure_W.h"
#include "dialogs/DlgIO_2.h"
#include "dialogs/DlgImageEnhancement2.h"
#include "dialogs/DlgPattern.h"
#include "dialogs/DlgPulse.h"
#include "dialogs/DlgSettings.h"
#include "dialogs/DlgStrobeCtrl.h"
#include "dialogs/DlgTrigger.h"
#include "dialogs/DlgVidAmpl2.h"

namespace tessel {

std::span<const OptionDialogRow> OptionDialogRows() {
    // A function-local static, built on the first call and alive until the program ends, so the
    // row pointers the main window keeps stay valid.
    static const OptionDialogRow rows[] = {
        {DialogId::Settings, "Settings", ":/icons/settings.svg", "Settings", "SettingsPos", 1005, 32807, true,
         "Initializing Settings Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgSettings>(env, parent); }},
        {DialogId::Dsp, "Processing", ":/icons/dsp.svg", "DSP", "DSP_Pos", 1008, 32809, true,
         "Initializing DSP Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) {
             return std::make_unique<CDlgImageEnhancement2>(env, parent);
         }},
        {DialogId::Color, "Color", ":/icons/color.svg", "Color", "Color_Pos", 1010, 32810, true,
         "Initializing Color Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgColor>(env, parent); }},
        {DialogId::VidAmp, "Video Amplifier", ":/icons/vidamp.svg", "VidAmp", "VidAmpPos", 1001, 32800, true,
         "Initializing VidAmp Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgVidAmpl2>(env, parent); }},
        {DialogId::IO, "Input/Output", ":/icons/io.svg", "IO", "IOPos", 1007, 32801, false,
         "Initializing I/O Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgIO_2>(env, parent); }},
        {DialogId::Trigger, "Trigger", ":/icons/trigger.svg", "Trigger", "TriggerPos", 1002, 32802, false,
         "Initializing Trigger Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgTrigger>(env, parent); }},
        {DialogId::Pulse, "Pulse Generator", ":/icons/pulse.svg", "Pulse", "PulsePos", 1003, 32803, false,
         "Initializing Pulse Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgPulse>(env, parent); }},
        {DialogId::Exposure, "Exposure", ":/icons/exposure.svg", "Exposure", "ExposurePos", 1004, 32804, true,
         "Initializing Exposure Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgExposure_W>(env, parent); }},
        {DialogId::Aoi, "AOI", ":/icons/aoi.svg", "AOI", "AOIPos", 1000, 32805, true,
         "Initializing AOI Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgAOI_W_sl_2>(env, parent); }},
        {DialogId::Test, "Test", ":/icons/test.svg", "Test", "TestPos", 1006, 32806, true,
         "Initializing Test Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgPattern>(env, parent); }},
        {DialogId::Strobe, "Strobe Control", ":/icons/strobe.svg", "Strobe", "StrobePos", 1009, 32808, true,
         "Initializing Strobe Control Dialog. Wait please",
         [](const DialogEnv& env, QWidget* parent) { return std::make_unique<CDlgStrobeCtrl>(env, parent); }},
    };
    // The array converts to a span over its eleven rows.
    return rows;
}

} // namespace tessel
