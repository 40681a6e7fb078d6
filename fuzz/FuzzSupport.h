// Shared pieces of the fuzz targets: a private per-user folder, scratch files,
// an operator that answers from the input, and a camera link on the
// in-process simulated camera that every run starts from the same state.
#pragma once

#include "base/Operator.h"
#include "link/CameraLink.h"
#include "model/CamDefDocument.h"
#include "sim/SimBank.h"
#include "tests/support/SimLinkClock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tessel::fuzz {

// Points XDG_DATA_HOME at a temporary folder for the whole process (once) and
// returns it; the folder is removed at exit.
const std::string& PrivateHome();
// A path in the private folder.
std::string ScratchPath(const std::string& name);
// Replaces the file with the bytes given.
void WriteScratch(const std::string& path, std::string_view bytes);

// Answers yes/no and button choices from a bit source (the input), never picks
// a file, and drops every message.
class InputOperator final : public Operator {
public:
    using Bits = std::function<bool()>;
    explicit InputOperator(Bits bits = {}) : m_bits(std::move(bits)) {}
    void SetBits(Bits bits) { m_bits = std::move(bits); }
    void Inform(const std::string&, const std::string&, Icon) override {}
    bool Ask(const std::string&, const std::string&) override { return m_bits && m_bits(); }
    int Choose(const std::string&, const std::vector<std::string>& buttons, int cancelIndex,
               const std::string&) override {
        return m_bits && m_bits() && !buttons.empty() ? 0 : cancelIndex;
    }
    std::optional<std::string> ChooseFile(bool, const std::string&, const std::string&,
                                          const std::string&) override {
        return std::nullopt;
    }

private:
    Bits m_bits;
};

// A link on port 0 of the process's simulated camera bank (fake clock),
// identified and holding the catalogue of its camera. Built once per process.
class SimSession {
public:
    static SimSession& Get();
    // Powers the camera up anew, clears its faults and the link's input, so
    // that every run starts from the same camera state.
    void Restart();
    CCameraLink& Link() { return *m_link; }
    InputOperator& Op() { return m_op; }
    sim::SimBank& Bank() { return sim::SimBank::Process(); }
    test::SimLinkClock& Clock() { return *m_clock; }

private:
    SimSession();
    InputOperator m_op;
    std::unique_ptr<test::SimLinkClock> m_clock;
    std::shared_ptr<CamDefDocument> m_doc;
    std::unique_ptr<CCameraLink> m_link;
};

} // namespace tessel::fuzz
