// The port selector's inputs from the profile: an "ExtraPorts" list from the
// input, then the whole profile file from the input, read as the scan, the
// selector and the link read it.
#include "base/Profile.h"
#include "fuzz/FuzzSupport.h"
#include "ports/PortScan.h"
#include "ports/PortSources.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>

using namespace tessel;
using namespace tessel::ports;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    for (const std::string& port : ParseExtraPorts(in.ConsumeRandomLengthString(1024)))
        if (port.empty() || port.front() != '/') __builtin_trap(); // always a device path

    // A few of the keys as the program reads them (each read opens the file's
    // settings again: all of them every run would make the target slow).
    size_t keys[4];
    for (size_t& k : keys) k = in.ConsumeIntegralInRange<size_t>(0, kProfileKeyCount - 1);

    // The settings reader keeps a file it has read by name and reads it again
    // when its size or time stamp changed: every run gets a time stamp of its own.
    static int64_t run = 0;
    static const std::string path = fuzz::ScratchPath("Tessel.ini");
    fuzz::WriteScratch(path, in.ConsumeRemainingBytesAsString());
    std::filesystem::last_write_time(path, std::filesystem::file_time_type(std::chrono::seconds(++run)));
    Profile::SetPath(path);

    for (size_t k : keys) {
        const ProfileKey& key = kProfileKeys[k];
        if (key.isText)
            Profile::GetString(key.section, key.key);
        else
            Profile::GetInt(key.section, key.key);
    }
    // The scan's settings as the selector takes them. The whole of them lists
    // the library folders and the serial devices, which does not depend on the
    // input and would cost more than the rest of the run: every 256th run.
    Profile::GetInt(ini::Communications, key::LastPort, kDefaultLastPort);
    Profile::GetInt(ini::Communications, key::ComPorts, 1);
    for (const std::string& port :
         ParseExtraPorts(Profile::GetString(ini::Communications, key::ExtraPorts, {})))
        if (port.empty() || port.front() != '/') __builtin_trap();
    if (run % 256 == 1) {
        const ScanSettings settings = CurrentScanSettings();
        for (const std::string& port : settings.serialPorts)
            if (port.empty() || port.front() != '/') __builtin_trap();
    }

    std::vector<PortRow> rows(2);
    rows[0].port = "00";
    rows[0].library = "libclsersim.so";
    rows[1].kind = RowKind::SerialDevice;
    rows[1].port = "/dev/ttyS0";
    rows[1].portIndex = kSerialDeviceIndex;
    const int row = PreselectedRow(rows, RememberedSelection());
    if (row < 0 || row >= static_cast<int>(rows.size())) __builtin_trap();
    return 0;
}
