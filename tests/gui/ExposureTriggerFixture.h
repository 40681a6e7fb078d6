// The main window on a simulated camera, for the Exposure and Trigger dialog
// tests: the camera's register fields by name, camera-side changes that the
// program then reads, and a record of the register writes that went over the
// wire, in order.
#pragma once

#include "app/Tessel_5Dlg.h"
#include "sim/SimBank.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QSlider;

namespace tessel {
class VuSpinEdit;
}

namespace tessel::test {

struct WireWrite {
    uint16_t address;
    uint32_t value;
    bool operator==(const WireWrite&) const = default;
};

class DialogOnCamera : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static sim::SimBank& bank() { return sim::SimBank::Process(); }
    // The main window on simulated port `port` (0 mono, 2 SDI).
    void start(int port = 0);
    sim::SimCamera& camera() { return bank().Camera(static_cast<size_t>(m_port)); }
    template <class D>
    D& dialog(DialogId id) {
        auto* d = dynamic_cast<D*>(w->Dialog(id));
        if (!d) throw std::runtime_error("the dialog does not exist");
        return *d;
    }

    // The operator types a value and leaves the field; picks a list item.
    static void type(VuSpinEdit* edit, const QString& text);
    static void choose(QComboBox* combo, const QString& text);
    // The operator moves sliders one after the other; each stores its value in a field.
    struct SliderMove {
        QSlider* slider;
        int position;
        const char* path;
        int64_t stored;
    };
    void moveSliders(std::initializer_list<SliderMove> moves);
    // The operator picks list items one after the other; each stores its value
    // in a field and stays shown.
    struct ListChoice {
        QComboBox* combo;
        const char* text; // UTF-8
        const char* path;
        int64_t stored;
    };
    void chooseEach(std::initializer_list<ListChoice> choices);

    // A register field of the camera by its path in the definition ("Exposure/Duration").
    int64_t field(std::string_view path);
    uint16_t address(std::string_view path);
    // The camera changes a field by itself; the program hears of it when it
    // next reads `param` (as its status polling or a refresh would).
    void cameraSets(std::string_view path, int64_t value, const char* param);
    void setField(std::string_view path, int64_t value);
    // Camera changes one after the other, each with what the controls show then.
    struct CameraChange {
        const char* path;
        int64_t value;
        const char* param;
        std::function<bool()> shows;
    };
    void expectShown(const std::vector<CameraChange>& changes);

    // Register writes that went over the wire since the last Forget(), to `addresses`.
    std::vector<WireWrite> Writes(std::initializer_list<uint16_t> addresses) const;
    void Forget();

    TempDataHome home;
    ScriptedOperator op;
    // A folder with the program's CamDef.xml (empty: the built-in documents).
    std::string definitionFolder;
    std::unique_ptr<CTessel_5Dlg> w;

private:
    int m_port = 0;
};

} // namespace tessel::test
