#include "ports/LinkProbe.h"

#include "link/CameraLink.h"
#include "link/WaitIndicator.h"

namespace tessel::ports {

namespace {

// Hands the link's keep-alive calls to the scan's hook; there is no window of its own.
class KeepAliveHook final : public WaitIndicator {
public:
    void Start(const std::string&) override {}
    void Stop() override {}
    void KeepAlive() override {
        if (m_keepAlive) m_keepAlive();
    }
    std::function<void()> m_keepAlive;
};

class LinkProbe final : public PortProbe {
public:
    explicit LinkProbe(const LinkProbeSetup& setup) {
        if (setup.op) m_link.SetOperator(*setup.op);
        m_link.SetWaitIndicator(m_hook);
        m_link.SetErrorCheckingDisabled(setup.errorCheckingDisabled);
        if (setup.document) m_link.LoadCatalogue(setup.document);
    }
    ~LinkProbe() override { m_link.Close(); }

    int Init(const std::string& name) override { return m_link.Init(name); }
    int CheckPort(int portNumber) override { return m_link.CheckPort(portNumber); }
    int CheckConnectedCamera() override { return m_link.CheckConnectedCamera(); }
    int Close() override { return m_link.Close(); }
    bool GetNumSerialPorts(uint32_t& count) override {
        // The link answers kFailed when the library has no such entry.
        return m_link.GetNumSerialPorts(count) != link::kFailed;
    }
    bool HasComHandle() const override { return m_link.HasComHandle(); }
    std::string ModelName() const override { return m_link.ModelName(); }
    int BaudRate() const override { return static_cast<int>(m_link.CurrentBaudRate()); }
    void SetKeepAlive(std::function<void()> keepAlive) override { m_hook.m_keepAlive = std::move(keepAlive); }

private:
    KeepAliveHook m_hook; // outlives the link that points at it
    CCameraLink m_link;
};

} // namespace

ProbeFactory LinkProbeFactory(LinkProbeSetup setup) {
    return [setup]() -> std::unique_ptr<PortProbe> { return std::make_unique<LinkProbe>(setup); };
}

} // namespace tessel::ports
